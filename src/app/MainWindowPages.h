#pragma once

#include "app/MainView.h"
#include "chat/ChatAIController.h"
#include "pages/recordings/RecordingLibrary.h"

#include <memory>
#include <optional>

// The real sidebar and pages, on the process's shared services. One per root view.
class MainWindowPages : public MainViewPages
{
public:
    QWidget *buildSidebar(QWidget *parent, std::function<void(NavigationItem)> onSelect) override;
    void setSidebarSelection(QWidget *sidebar, NavigationItem item) override;
    QWidget *buildPage(NavigationItem item, QWidget *parent) override;

private:
    // The recording selected in the library: root-view state that outlives the page.
    std::optional<EnhancedRecording> m_selectedRecording;
    // The Chat AI conversation, from the first visit on: each new page starts from it.
    std::unique_ptr<ChatAIController> m_chat;
};
