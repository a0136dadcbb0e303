#pragma once

#include "pages/NavigationItem.h"

#include <QHash>
#include <QWidget>

class QListWidget;
class QStackedWidget;

// The root view of the main window: the sidebar and the page of the selected item.
class MainView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSidebarMinWidth = 220;
    static constexpr int kSidebarIdealWidth = 240;
    static constexpr int kSidebarMaxWidth = 280;

    explicit MainView(QWidget *parent = nullptr);

    NavigationItem selectedItem() const { return m_selectedItem; }
    void setSelectedItem(NavigationItem item);
    QWidget *currentPage() const;
    QWidget *sidebar() const;

signals:
    void selectedItemChanged(NavigationItem item);

private:
    QWidget *buildPage(NavigationItem item);

    NavigationItem m_selectedItem = NavigationItem::recordings;
    QListWidget *m_sidebar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QHash<NavigationItem, QWidget *> m_pageWidgets;
};
