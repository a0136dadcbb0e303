#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

#include <functional>

class QWidget;

// The window frame's margins of top-level `window` where the platform knows them already (none before the
// window manager framed it: on X11 they are 0 until then, and no signal tells when that happened).
QMargins knownFrameMargins(const QWidget *window);

// The top-left corner of the frame, of `frame` margins, around top-level `window`, and moving the window so that
// it lies at `corner`. Before the window manager has framed the window that is its position (the window manager
// puts the frame's corner there); once framed it is counted from the window itself, as Qt's widget learns a new
// frame only with its next move.
QPoint frameCorner(const QWidget *window, const QMargins &frame);
void moveFrameTo(QWidget *window, const QPoint &corner, const QMargins &frame);

// How a frame arrived: the first one of a showing (the user can't have moved or resized a window the window
// manager hasn't framed yet), or a change of it later on (new extents, a move after reparenting, a new screen).
enum class FrameArrival { First, Changed };

// Follows the frame the window manager puts around top-level `window`, for as long as the window lives: calls
// `framed` with the frame's margins once they are known in each showing, and again whenever they change or the
// window moves to another screen. However late the window manager frames the window (a busy desktop), it is
// followed: the frame is watched in the window manager's own events (_NET_FRAME_EXTENTS, reparenting, moves),
// never given up on after a time. Without a window manager it is simply never called.
void followFrame(QWidget *window, std::function<void(const QMargins &frame, FrameArrival arrival)> framed);

// Where the app last put a top-level window: its frame's top-left, the frame it counted then and its size.
// A window found elsewhere or at another size was moved or resized through the window manager, by the user:
// it is left where the user put it.
struct WindowPlacement
{
    QPoint at;
    QMargins frame;
    QSize size;

    // Whether `window` is still where it was put: the window manager may have kept the frame's corner there,
    // the window's own corner, or the window's corner inside the frame counted then.
    bool holds(const QWidget *window) const;
};
