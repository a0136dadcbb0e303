#pragma once

#include "platform/X11Connection.h"

namespace testutil {

// Stands in for a compositing manager on the test display: owns the _NET_WM_CM_S<screen> selection, as a
// compositor does, while it lives.
class FakeCompositor
{
public:
    FakeCompositor();
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor &) = delete;
    FakeCompositor &operator=(const FakeCompositor &) = delete;

    bool owns() const;

private:
    X11Connection m_connection;
    unsigned long m_window = 0;
    unsigned long m_selection = 0;
};

}  // namespace testutil
