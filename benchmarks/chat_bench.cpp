// How the chat page copes with long conversations: appending one reply, replacing the list with a history
// page, and resizing, each measured with the layout done (offscreen platform, no network).
#include "chat/ChatAIController.h"
#include "chat/ChatAIView.h"
#include "llm/LLMInferenceEngine.h"
#include "llm/LocalLLMService.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

struct Page
{
    Page()
    {
        QSettings(dir.path() + "/session.ini", QSettings::IniFormat).setValue("userId", "42");
        session = std::make_unique<UserSession>(
            std::make_unique<QSettings>(dir.path() + "/session.ini", QSettings::IniFormat), network);
        view = std::make_unique<ChatAIView>(*session, settings, network, llm);
        view->resize(900, 700);
        view->show();
        settle();
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    void reply(int i)
    {
        parlivo::ChatResponse response;
        response.success = true;
        response.reply = QString("Reply number %1 with a few words to wrap. ").arg(i).repeated(1 + i % 5);
        view->controller().handleServerReply(response);
    }
    static parlivo::ChatHistoryData historyPage(int count)
    {
        parlivo::ChatHistoryData page;
        for (int i = 0; i < count; ++i)
            page.messages.append({QString::number(i), i, QString("Stored message %1 ").arg(i).repeated(1 + i % 4),
                                  i % 2 == 0, "2024-03-05 15:07:00", "3:07 PM"});
        return page;
    }

    QTemporaryDir dir;
    NetworkService network{"http://127.0.0.1:9"};
    SettingsManager settings{std::make_unique<QSettings>(dir.path() + "/settings.ini", QSettings::IniFormat)};
    LLMInferenceEngine engine;
    LocalLLMService llm{engine, parlivo::ModelLocations::fixed(dir.path() + "/none", dir.path() + "/none")};
    std::unique_ptr<UserSession> session;
    std::unique_ptr<ChatAIView> view;
};

void BM_AppendReply(benchmark::State &state)
{
    Page page;
    for (int i = 0; i < state.range(0); ++i)
        page.reply(i);
    Page::settle();
    int i = 0;
    for (auto _ : state) {
        page.reply(i++);
        Page::settle();
    }
}
BENCHMARK(BM_AppendReply)->Arg(0)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ReplaceWithHistoryPage(benchmark::State &state)
{
    Page page;
    const parlivo::ChatHistoryData history = Page::historyPage(int(state.range(0)));
    for (auto _ : state) {
        page.view->controller().handleHistoryResponse(history);
        Page::settle();
    }
}
BENCHMARK(BM_ReplaceWithHistoryPage)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ResizeConversation(benchmark::State &state)
{
    Page page;
    for (int i = 0; i < state.range(0); ++i)
        page.reply(i);
    Page::settle();
    int step = 0;
    for (auto _ : state) {
        page.view->resize(800 + (step++ % 2) * 200, 700);
        Page::settle();
    }
}
BENCHMARK(BM_ResizeConversation)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fflush(nullptr);
    _exit(0);
}
