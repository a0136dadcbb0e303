#include "app/MainView.h"

#include "app/AccessibilityPermissionView.h"
#include "app/SharedServices.h"
#include "dictation/PermissionHelper.h"
#include "settings/SettingsManager.h"

#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

MainViewServices sharedServices()
{
    SharedServices &shared = SharedServices::shared();
    return {{&shared.audioRecorder(), &shared.whisperTranscriber(), &shared.keyboardMonitor(), &SettingsManager::shared()},
            &PermissionHelper::shared(),
            shared.dictationHooks()};
}

}  // namespace

MainView::MainView(QWidget *parent) : MainView(sharedServices(), parent) {}

MainView::MainView(const MainViewServices &services, QWidget *parent)
    : QWidget(parent),
      m_loop(new DictationLoop(services.dictation, services.hooks, this)),
      m_permissions(services.permissions)
{
    buildLayout();
}

void MainView::buildLayout()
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
