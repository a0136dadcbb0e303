#pragma once

namespace recordings {

// The library list's rows are painted by its delegate, so Qt's own list interface offers a nameless item
// per row and nothing for its buttons. Installed once, this gives RecordingListView an interface of its own
// (see there). Main thread.
void installListAccessibility();

}  // namespace recordings
