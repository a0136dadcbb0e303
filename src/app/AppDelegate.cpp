#include "app/AppDelegate.h"

#include "app/MainView.h"
#include "app/TrayIconImage.h"
#include "llm/LocalLLMService.h"
#include "service/UserSession.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWindow>

AppDelegate::AppDelegate(QObject *parent) : QObject(parent) {}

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
    QAction *quit = m_menu->addAction(tr("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutVisibleInContextMenu(true);
    connect(quit, &QAction::triggered, this, &AppDelegate::quitApp);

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
    window->setCentralWidget(new MainView(window));
    // The window opens at its size, or as large as the screen's free area where that is smaller (a small
    // or scaled screen), its frame centred on that area. Its minimum never exceeds the area either. The
    // frame is counted where the platform knows it before the window is shown.
    QSize size(kWindowWidth, kWindowHeight);
    QSize minimum(kMinWidth, kMinHeight);
    QScreen *screen = QApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QMargins frame;
    if (area.isValid()) {
        window->winId();
        if (QWindow *handle = window->windowHandle())
            frame = handle->frameMargins();
        const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
        size = size.boundedTo(room);
        minimum = minimum.boundedTo(room);
    }
    window->setMinimumSize(minimum);
    window->resize(size);
    if (area.isValid()) {
        const QSize outer = size.grownBy(frame);
        window->move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
    }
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
