#pragma once

#include <QString>

#include <functional>

namespace parlivo {

// Writes one console line (stdout, flushed). Lines open with a symbol that marks their kind ("✅", "❌", ...).
// Thread-safe.
void logLine(const QString &line);

// Tests observe the lines the app writes; an empty function removes the observer.
void setLogObserver(std::function<void(const QString &)> observer);

}  // namespace parlivo
