#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;
class QAction;
class MainView;

// Owns the tray icon with its menu and the single main window.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWindowWidth = 1200;
    static constexpr int kWindowHeight = 750;
    static constexpr int kMinWidth = 1100;
    static constexpr int kMinHeight = 650;

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Launch setup: the tray icon and its menu; with no system tray the main window opens at once so the
    // app stays reachable.
    void applicationDidFinishLaunching();

    // Brings the main window forward, restoring it when minimised; builds it when there is none.
    void showClient();
    void togglePopover() { showClient(); }
    void quitApp();

    QMainWindow *window() const { return m_window; }
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    QMenu *menu() const { return m_menu; }
    // "Quit" (Ctrl+Q), in the menu and in the main window.
    QAction *quitAction() const { return m_quitAction; }

signals:
    void windowCreated(QMainWindow *window);

private:
    void buildStatusItem();

    QSystemTrayIcon *m_statusItem = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_quitAction;
    QPointer<QMainWindow> m_window;
};
