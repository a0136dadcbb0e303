#pragma once

#include "app/DictationLoop.h"
#include "pages/NavigationItem.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class AccessibilityPermissionView;
class PermissionHelper;
class QListWidget;
class QStackedWidget;

// What the root view runs on.
struct MainViewServices
{
    DictationLoop::Services dictation;
    PermissionHelper *permissions = nullptr;
    DictationHooks hooks;
};

// The root view of the main window: the sidebar and the page of the selected item. When first shown it arms
// the hotkey (the dictation loop) and, when typing into other applications is not possible, shows the
// accessibility permission sheet half a second later.
class MainView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSidebarMinWidth = 220;
    static constexpr int kSidebarIdealWidth = 240;
    static constexpr int kSidebarMaxWidth = 280;

    static constexpr int kPermissionSheetDelayMs = 500;

    // Runs on SharedServices and PermissionHelper::shared().
    explicit MainView(QWidget *parent = nullptr);
    MainView(const MainViewServices &services, QWidget *parent = nullptr);

    NavigationItem selectedItem() const { return m_selectedItem; }
    void setSelectedItem(NavigationItem item);
    QWidget *currentPage() const;
    QWidget *sidebar() const;

    DictationLoop &dictationLoop() { return *m_loop; }
    void setupKeyboardMonitor();
    void checkAccessibilityPermission();
    bool showAccessibilityPermission() const { return m_showAccessibilityPermission; }
    AccessibilityPermissionView *accessibilityPermissionView() const;

signals:
    void selectedItemChanged(NavigationItem item);
    void showAccessibilityPermissionChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    QWidget *buildPage(NavigationItem item);
    void setShowAccessibilityPermission(bool show);

    NavigationItem m_selectedItem = NavigationItem::recordings;
    QListWidget *m_sidebar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QHash<NavigationItem, QWidget *> m_pageWidgets;
    DictationLoop *m_loop = nullptr;
    PermissionHelper *m_permissions = nullptr;
    bool m_appeared = false;
    bool m_showAccessibilityPermission = false;
    QPointer<AccessibilityPermissionView> m_permissionView;
};
