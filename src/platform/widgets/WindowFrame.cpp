#include "platform/widgets/WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>
#include <vector>

namespace {

class FrameFollower;

// The X events after which a window's frame may have changed, passed to the followers of that window. They are
// Qt's own events on its own connection: a frame comes with a property change (_NET_FRAME_EXTENTS), the
// reparenting, a map or a configure notification.
class FrameEvents : public QAbstractNativeEventFilter
{
public:
    static void add(FrameFollower *follower);
    static void remove(FrameFollower *follower);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
    static FrameEvents &instance();

    std::vector<FrameFollower *> m_followers;
    QPointer<QCoreApplication> m_installedOn;
};

class FrameFollower : public QObject
{
public:
    FrameFollower(QWidget *window, std::function<void(const QMargins &, FrameArrival)> framed)
        : QObject(window), m_window(window), m_framed(std::move(framed))
    {
        window->installEventFilter(this);
        FrameEvents::add(this);
        if (window->isVisible()) {
            watchScreen();
            scheduleCheck();
        }
    }
    ~FrameFollower() override { FrameEvents::remove(this); }

    WId windowId() const { return m_window->internalWinId(); }

    // Looks once the event at hand has been handled: Qt takes the new frame from it.
    void scheduleCheck()
    {
        if (m_checkPending)
            return;
        m_checkPending = true;
        QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            watchScreen();
            scheduleCheck();
            break;
        case QEvent::Hide:
            // Unmapped, the window loses its frame: the next showing is framed anew.
            m_delivered = false;
            break;
        case QEvent::Move:
        case QEvent::Resize:
            scheduleCheck();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watchScreen()
    {
        QWindow *handle = m_window->windowHandle();
        if (!handle || handle == m_watchedHandle)
            return;
        m_watchedHandle = handle;
        connect(handle, &QWindow::screenChanged, this, [this] {
            // Another screen may have another free area and scale: the frame counts anew there.
            m_screenChanged = true;
            scheduleCheck();
        });
    }

    void check()
    {
        m_checkPending = false;
        if (!m_window->isVisible())
            return;
        const QMargins frame = knownFrameMargins(m_window);
        if (frame.isNull())
            return;
        const bool first = !m_delivered;
        if (!first && frame == m_deliveredFrame && !m_screenChanged)
            return;
        m_delivered = true;
        m_deliveredFrame = frame;
        m_screenChanged = false;
        m_framed(frame, first ? FrameArrival::First : FrameArrival::Changed);
    }

    QWidget *m_window;
    std::function<void(const QMargins &, FrameArrival)> m_framed;
    QPointer<QWindow> m_watchedHandle;
    QMargins m_deliveredFrame;
    bool m_delivered = false;
    bool m_screenChanged = false;
    bool m_checkPending = false;
};

FrameEvents &FrameEvents::instance()
{
    // Outlives every follower; removes itself from the application when destroyed.
    static FrameEvents events;
    return events;
}

void FrameEvents::add(FrameFollower *follower)
{
    FrameEvents &events = instance();
    events.m_followers.push_back(follower);
    QCoreApplication *app = QCoreApplication::instance();
    if (app && events.m_installedOn != app && QGuiApplication::platformName() == QLatin1String("xcb")) {
        app->installNativeEventFilter(&events);
        events.m_installedOn = app;
    }
}

void FrameEvents::remove(FrameFollower *follower)
{
    auto &followers = instance().m_followers;
    followers.erase(std::remove(followers.begin(), followers.end(), follower), followers.end());
}

bool FrameEvents::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_followers.empty() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    xcb_window_t window = XCB_WINDOW_NONE;
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY:
        window = reinterpret_cast<const xcb_property_notify_event_t *>(event)->window;
        break;
    case XCB_CONFIGURE_NOTIFY:
        window = reinterpret_cast<const xcb_configure_notify_event_t *>(event)->window;
        break;
    case XCB_REPARENT_NOTIFY:
        window = reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window;
        break;
    case XCB_MAP_NOTIFY:
        window = reinterpret_cast<const xcb_map_notify_event_t *>(event)->window;
        break;
    default:
        return false;
    }
    for (FrameFollower *follower : m_followers)
        if (follower->windowId() == window)
            follower->scheduleCheck();
    return false;
}

}  // namespace

QMargins knownFrameMargins(const QWidget *window)
{
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    // Measured while the window manager is still reparenting, the margins can come out negative.
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return {};
    return frame;
}

void followFrame(QWidget *window, std::function<void(const QMargins &, FrameArrival)> framed)
{
    new FrameFollower(window, std::move(framed));
}

QPoint frameCorner(const QWidget *window, const QMargins &frame)
{
    if (knownFrameMargins(window).isNull())
        return window->pos();
    return window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void moveFrameTo(QWidget *window, const QPoint &corner, const QMargins &frame)
{
    if (knownFrameMargins(window).isNull()) {
        window->move(corner);
        return;
    }
    // QWidget::move places the window inside the frame Qt's widget counts, which may still be an older one.
    const QPoint counted = window->geometry().topLeft() - window->pos();
    window->move(corner + QPoint(frame.left(), frame.top()) - counted);
}

bool WindowPlacement::holds(const QWidget *window) const
{
    if (window->size() != size)
        return false;
    const QMargins now = knownFrameMargins(window);
    const QPoint corner = window->geometry().topLeft();
    return corner - QPoint(now.left(), now.top()) == at || corner == at
        || corner == at + QPoint(frame.left(), frame.top());
}
