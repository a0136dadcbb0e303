#pragma once

#include <functional>

namespace parlivo {

// Queues task to run on the main thread's event loop, after everything queued there before it (runs it at
// once when no application object exists).
void postToMainThread(std::function<void()> task);

}  // namespace parlivo
