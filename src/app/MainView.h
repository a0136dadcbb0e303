#pragma once

#include "app/DictationLoop.h"
#include "pages/NavigationItem.h"

#include <functional>
#include <memory>
#include <QPointer>
#include <QWidget>

class AccessibilityPermissionView;
class PermissionHelper;

// Builds the sidebar and the pages of the main window. Without one, the root view shows a plain list and
// placeholder pages (tests of the loop and the layout).
class MainViewPages
{
public:
    virtual ~MainViewPages() = default;
    // A sidebar that shows the selected page and reports the user's choice through onSelect.
    virtual QWidget *buildSidebar(QWidget *parent, std::function<void(NavigationItem)> onSelect) = 0;
    virtual void setSidebarSelection(QWidget *sidebar, NavigationItem item) = 0;
    // A new page each time its item is chosen.
    virtual QWidget *buildPage(NavigationItem item, QWidget *parent) = 0;
};

// What the root view runs on.
struct MainViewServices
{
    DictationLoop::Services dictation;
    PermissionHelper *permissions = nullptr;
    DictationHooks hooks;
    std::shared_ptr<MainViewPages> pages;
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
    QWidget *buildPlaceholderPage(NavigationItem item);
    void showPage(NavigationItem item);
    void setShowAccessibilityPermission(bool show);

    NavigationItem m_selectedItem = NavigationItem::recordings;
    QWidget *m_sidebar = nullptr;
    QWidget *m_pageHolder = nullptr;
    QPointer<QWidget> m_page;
    DictationLoop *m_loop = nullptr;
    PermissionHelper *m_permissions = nullptr;
    std::shared_ptr<MainViewPages> m_pageFactory;
    bool m_appeared = false;
    bool m_showAccessibilityPermission = false;
    QPointer<AccessibilityPermissionView> m_permissionView;
};
