#include "app/MainView.h"

#include "app/AccessibilityPermissionView.h"
#include "app/MainWindowPages.h"
#include "app/SharedServices.h"
#include "dictation/PermissionHelper.h"
#include "settings/SettingsManager.h"

#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

MainViewServices sharedServices()
{
    SharedServices &shared = SharedServices::shared();
    return {{&shared.audioRecorder(), &shared.whisperTranscriber(), &shared.keyboardMonitor(), &SettingsManager::shared(),
             &shared.desktopNotifier()},
            &PermissionHelper::shared(),
            shared.dictationHooks(),
            std::make_shared<MainWindowPages>()};
}

}  // namespace

MainView::MainView(QWidget *parent) : MainView(sharedServices(), parent) {}

MainView::MainView(const MainViewServices &services, QWidget *parent)
    : QWidget(parent),
      m_loop(new DictationLoop(services.dictation, services.hooks, this)),
      m_permissions(services.permissions),
      m_pageFactory(services.pages)
{
    buildLayout();
}

void MainView::buildLayout()
{
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);

    if (m_pageFactory) {
        m_sidebar = m_pageFactory->buildSidebar(split, [this](NavigationItem item) { setSelectedItem(item); });
    } else {
        auto *list = new QListWidget(split);
        for (NavigationItem item : allNavigationItems())
            list->addItem(rawValue(item));
        connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0 && row < allNavigationItems().size())
                setSelectedItem(allNavigationItems().at(row));
        });
        m_sidebar = list;
    }
    m_sidebar->setObjectName("sidebar");
    m_sidebar->setMinimumWidth(kSidebarMinWidth);
    m_sidebar->setMaximumWidth(kSidebarMaxWidth);

    m_pageHolder = new QWidget(split);
    auto *holderLayout = new QVBoxLayout(m_pageHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);

    split->addWidget(m_sidebar);
    split->addWidget(m_pageHolder);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({kSidebarIdealWidth, 1200 - kSidebarIdealWidth});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    showPage(m_selectedItem);
}

QWidget *MainView::buildPlaceholderPage(NavigationItem item)
{
    auto *page = new QWidget;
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

void MainView::showPage(NavigationItem item)
{
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = m_pageFactory ? m_pageFactory->buildPage(item, m_pageHolder) : buildPlaceholderPage(item);
    m_page->setParent(m_pageHolder);
    m_page->setObjectName(rawValue(item));
    m_pageHolder->layout()->addWidget(m_page);
    m_page->show();
}

void MainView::setSelectedItem(NavigationItem item)
{
    if (item == m_selectedItem && m_page)
        return;
    m_selectedItem = item;
    showPage(item);
    if (m_pageFactory) {
        m_pageFactory->setSidebarSelection(m_sidebar, item);
    } else if (auto *list = qobject_cast<QListWidget *>(m_sidebar)) {
        const int row = int(allNavigationItems().indexOf(item));
        if (list->currentRow() != row)
            list->setCurrentRow(row);
    }
    emit selectedItemChanged(item);
}

QWidget *MainView::currentPage() const
{
    return m_page;
}

QWidget *MainView::sidebar() const
{
    return m_sidebar;
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    setupKeyboardMonitor();
    checkAccessibilityPermission();
}

void MainView::setupKeyboardMonitor()
{
    m_loop->setupKeyboardMonitor();
}

void MainView::checkAccessibilityPermission()
{
    if (!m_permissions || m_permissions->isAccessibilityTrusted())
        return;
    QTimer::singleShot(kPermissionSheetDelayMs, this, [this] { setShowAccessibilityPermission(true); });
}

AccessibilityPermissionView *MainView::accessibilityPermissionView() const
{
    return m_permissionView.data();
}

void MainView::setShowAccessibilityPermission(bool show)
{
    if (show == m_showAccessibilityPermission)
        return;
    m_showAccessibilityPermission = show;
    if (show && !m_permissionView) {
        m_permissionView = new AccessibilityPermissionView(*m_permissions, window());
        m_permissionView->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_permissionView, &QDialog::finished, this, [this] { setShowAccessibilityPermission(false); });
        m_permissionView->open();
    }
    emit showAccessibilityPermissionChanged();
}
