#include "app/MainView.h"

#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

MainView::MainView(QWidget *parent) : QWidget(parent)
{
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);

    m_sidebar = new QListWidget(split);
    m_sidebar->setObjectName("sidebar");
    m_sidebar->setMinimumWidth(kSidebarMinWidth);
    m_sidebar->setMaximumWidth(kSidebarMaxWidth);
    for (NavigationItem item : allNavigationItems())
        m_sidebar->addItem(rawValue(item));

    m_pages = new QStackedWidget(split);
    for (NavigationItem item : allNavigationItems()) {
        QWidget *page = buildPage(item);
        m_pageWidgets.insert(item, page);
        m_pages->addWidget(page);
    }

    split->addWidget(m_sidebar);
    split->addWidget(m_pages);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({kSidebarIdealWidth, 1200 - kSidebarIdealWidth});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < allNavigationItems().size())
            setSelectedItem(allNavigationItems().at(row));
    });
    m_sidebar->setCurrentRow(0);
}

QWidget *MainView::buildPage(NavigationItem item)
{
    // Pages not built yet show their name.
    auto *page = new QWidget;
    page->setObjectName(rawValue(item));
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(rawValue(item), page);
    title->setObjectName("pageTitle");
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addStretch();
    return page;
}

void MainView::setSelectedItem(NavigationItem item)
{
    if (item == m_selectedItem && m_pages->currentWidget() == m_pageWidgets.value(item))
        return;
    m_selectedItem = item;
    m_pages->setCurrentWidget(m_pageWidgets.value(item));
    const int row = int(allNavigationItems().indexOf(item));
    if (m_sidebar->currentRow() != row)
        m_sidebar->setCurrentRow(row);
    emit selectedItemChanged(item);
}

QWidget *MainView::currentPage() const
{
    return m_pages->currentWidget();
}

QWidget *MainView::sidebar() const
{
    return m_sidebar;
}
