#include "app/AppDelegate.h"

#include "app/MainView.h"
#include "app/TrayIconImage.h"
#include "platform/widgets/WindowFrame.h"
#include "llm/LocalLLMService.h"
#include "service/UserSession.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QScrollArea>
#include <QSystemTrayIcon>

namespace {

// The window opens at its size, or as large as the screen's free area `area` allows where that is smaller (a
// small or scaled screen), its frame (of `frame` margins) centred on the area. Its minimum never exceeds the
// area either. Returns where it was put.
WindowPlacement placeInArea(QMainWindow *window, const QRect &area, const QMargins &frame)
{
    QSize size(AppDelegate::kWindowWidth, AppDelegate::kWindowHeight);
    QSize minimum(AppDelegate::kMinWidth, AppDelegate::kMinHeight);
    if (area.isValid()) {
        const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
        size = size.boundedTo(room);
        minimum = minimum.boundedTo(room);
    }
    window->setMinimumSize(minimum);
    window->resize(size);
    QPoint at = frameCorner(window, frame);
    if (area.isValid()) {
        const QSize outer = size.grownBy(frame);
        at = QPoint(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
        moveFrameTo(window, at, frame);
    }
    return {at, frame, size};
}

// Whenever the window manager frames the window (however late) or changes its frame: when the framed window
// no longer fits its screen's free area, places it again with the frame counted, unless the user has resized
// it, or moved it since it was framed.
void refitWhenFramed(QMainWindow *window, const WindowPlacement &first)
{
    followFrame(window, [window, placed = first](const QMargins &frame, FrameArrival arrival) mutable {
        QScreen *screen = window->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        if (!area.isValid() || window->size() != placed.size)
            return;
        if (arrival == FrameArrival::Changed && !placed.holds(window))
            return;
        if (!area.contains(window->geometry().marginsAdded(frame)))
            placed = placeInArea(window, area, frame);
    });
}

}  // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent), m_quitAction(new QAction(tr("Quit"), this))
{
    // The menu's Quit, and Ctrl+Q in the main window: where no tray shows the menu, that is the way out.
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutVisibleInContextMenu(true);
    connect(m_quitAction, &QAction::triggered, this, &AppDelegate::quitApp);
}

AppDelegate::~AppDelegate()
{
    delete m_window.data();
    delete m_menu;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Loads on the model's own thread when its files are present; launch doesn't wait for it.
    LocalLLMService::shared().loadModelIfNeeded();
    buildStatusItem();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        showClient();
}

void AppDelegate::buildStatusItem()
{
    m_menu = new QMenu;
    QAction *show = m_menu->addAction(tr("Show Client"));
    connect(show, &QAction::triggered, this, &AppDelegate::showClient);
    m_menu->addSeparator();
    m_menu->addAction(m_quitAction);

    m_statusItem = new QSystemTrayIcon(microphoneIcon(), this);
    m_statusItem->setToolTip("Parlivo");
    m_statusItem->setContextMenu(m_menu);
    // A left click opens the same menu.
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    m_statusItem->show();
}

void AppDelegate::showClient()
{
    if (m_window) {
        if (m_window->isMinimized())
            m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        if (!m_window->isVisible())
            m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }

    // The views of the window observe the session; its first use loads it and makes sure a user id exists.
    UserSession::shared();

    auto *window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("Parlivo");
    window->addAction(m_quitAction);
    // On a screen smaller than the content needs (a small or scaled screen), the window fits the screen and
    // its content scrolls instead of being squeezed below what its layouts need.
    auto *scroll = new QScrollArea(window);
    scroll->setObjectName("mainScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the pages' controls keep the tab order they had
    scroll->setWidgetResizable(true);
    scroll->setWidget(new MainView);
    window->setCentralWidget(scroll);
    // The frame is counted where the platform knows it before the window is shown; where it learns it only
    // from the window manager afterwards, the window is fitted again once it is known, and when it changes.
    QScreen *screen = QApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QMargins frame;
    if (area.isValid()) {
        window->winId();
        frame = knownFrameMargins(window);
    }
    refitWhenFramed(window, placeInArea(window, area, frame));
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
    emit windowCreated(window);
}

void AppDelegate::quitApp()
{
    QApplication::quit();
}
