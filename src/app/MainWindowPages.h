#pragma once

#include "app/MainView.h"

// The real sidebar and pages, on the process's shared services.
class MainWindowPages : public MainViewPages
{
public:
    QWidget *buildSidebar(QWidget *parent, std::function<void(NavigationItem)> onSelect) override;
    void setSidebarSelection(QWidget *sidebar, NavigationItem item) override;
    QWidget *buildPage(NavigationItem item, QWidget *parent) override;
};
