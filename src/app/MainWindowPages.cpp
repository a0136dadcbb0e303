#include "app/MainWindowPages.h"

#include "account/AccountView.h"
#include "app/SharedServices.h"
#include "chat/ChatAIView.h"
#include "dictation/PermissionHelper.h"
#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "pages/recordings/RecordingsView.h"
#include "pages/settings/SettingsView.h"
#include "pages/sidebar/SidebarView.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"

QWidget *MainWindowPages::buildSidebar(QWidget *parent, std::function<void(NavigationItem)> onSelect)
{
    SharedServices &shared = SharedServices::shared();
    auto *sidebar = new SidebarView(shared.audioRecorder(), shared.whisperTranscriber(), UserSession::shared(),
                                    NetworkService::shared(), shared.clipboard(), shared.urlOpener(), parent);
    QObject::connect(sidebar, &SidebarView::selectedItemChanged, sidebar, std::move(onSelect));
    return sidebar;
}

void MainWindowPages::setSidebarSelection(QWidget *sidebar, NavigationItem item)
{
    if (auto *view = qobject_cast<SidebarView *>(sidebar))
        view->setSelectedItem(item);
}

QWidget *MainWindowPages::buildPage(NavigationItem item, QWidget *parent)
{
    SharedServices &shared = SharedServices::shared();
    switch (item) {
    case NavigationItem::recordings:
        return new RecordingsView({&shared.audioRecorder(), &shared.whisperTranscriber(), &SettingsManager::shared(),
                                   &UserSession::shared(), &NetworkService::shared(), &shared.audioOutput(),
                                   &shared.desktopNotifier()},
                                  {[this] { return m_selectedRecording; },
                                   [this](const std::optional<EnhancedRecording> &r) { m_selectedRecording = r; }},
                                  parent);
    case NavigationItem::chatAI:
        if (!m_chat)
            m_chat = std::make_unique<ChatAIController>(UserSession::shared(), SettingsManager::shared(),
                                                        NetworkService::shared(), LocalLLMService::shared());
        return new ChatAIView(*m_chat, parent);
    case NavigationItem::settings:
        return new SettingsView(SettingsManager::shared(), PermissionHelper::shared(), ModelDownloadManager::shared(),
                                LocalLLMService::shared(), parent);
    case NavigationItem::account:
        return new AccountView(shared.audioRecorder(), UserSession::shared(), false, parlivo::accountLinks(),
                               nullptr, parent);
    }
    return new QWidget(parent);
}
