#pragma once

struct _XDisplay;

// One Xlib connection of our own to the X server named by $DISPLAY. Protocol errors are counted, never fatal
// (a window can vanish while we look at it).
class X11Connection
{
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    _XDisplay *display() const { return m_display; }
    bool isOpen() const { return m_display != nullptr; }

    // Protocol errors seen on any of our connections so far.
    static unsigned long errorCount();

private:
    _XDisplay *m_display = nullptr;
};
