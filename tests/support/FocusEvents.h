#pragma once

#include <QSet>

struct _AtspiEventListener;

namespace testutil {

// Notes which processes the accessibility bus said took the keyboard focus while it lives. A focus event
// reaches every listener of this process in one go: once it shows here, the app's focus source has had it too.
class FocusEvents
{
public:
    FocusEvents();
    ~FocusEvents();
    FocusEvents(const FocusEvents &) = delete;
    FocusEvents &operator=(const FocusEvents &) = delete;

    bool seenFrom(qint64 pid) const { return m_pids.contains(pid); }

    // For the C callback.
    void add(qint64 pid) { m_pids.insert(pid); }

private:
    _AtspiEventListener *m_listener = nullptr;
    QSet<qint64> m_pids;
};

}  // namespace testutil
