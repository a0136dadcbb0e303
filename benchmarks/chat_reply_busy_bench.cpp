// The main thread's longest busy stretch while the chat page takes in a huge reply or an oversized history
// page, or the tone bar a huge translation or rewrite, from the test service server (on a thread of its own,
// so serving costs the main thread nothing). Measured from the request until the bubbles (the panel) are
// laid out and painted, on the offscreen platform: the longest gap between the ticks of a 1 ms timer on the
// main thread. counters: busy_ms, total_ms. The "ToThePage" cases hand the decoded reply to the page
// directly: the page's share without the client's.
//
// A watchdog ends the run when the main thread stays busy longer than PARLIVO_BENCH_BUSY_LIMIT_S seconds
// (default 120) and prints "longest busy stretch > N s".
#include "chat/ChatAIController.h"
#include "chat/ChatAIView.h"
#include "chat/ChatBubbleView.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "llm/LLMInferenceEngine.h"
#include "llm/LocalLLMService.h"
#include "service/NetworkService.h"
#include "service/ServerModels.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "support/TestUtil.h"
#include "tonebar/RephraseExpandedView.h"
#include "tonebar/ToneBarButtons.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarServerRequests.h"
#include "tonebar/ToneBarView.h"
#include "tonebar/TranslationExpandedView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Ticks every millisecond on the main thread; the longest gap between two ticks is the longest stretch
// the main thread could not answer.
class BusyMeter
{
public:
    BusyMeter()
    {
        m_clock.start();
        m_lastTick = 0;
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        const qint64 limitMs = qEnvironmentVariableIntValue("PARLIVO_BENCH_BUSY_LIMIT_S") > 0
                                   ? qEnvironmentVariableIntValue("PARLIVO_BENCH_BUSY_LIMIT_S") * 1000LL
                                   : 120'000;
        m_watchdog = std::thread([this, limitMs] {
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (m_clock.elapsed() - m_lastTick > limitMs) {
                    std::printf("longest busy stretch > %lld s\n", limitMs / 1000);
                    std::fflush(nullptr);
                    _exit(2);
                }
            }
        });
    }
    ~BusyMeter()
    {
        m_stop = true;
        m_watchdog.join();
    }
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_lastTick);
        m_lastTick = now;
    }
    qint64 longestMs()
    {
        tick();
        return m_longest;
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::atomic<qint64> m_lastTick;
    qint64 m_longest = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_watchdog;
};

class ServerThread
{
public:
    ServerThread()
    {
        m_thread.start();
        m_server = new testserver::TestServiceServer;
        m_server->moveToThread(&m_thread);
        bool listening = false;
        QMetaObject::invokeMethod(m_server, [&] { listening = m_server->listen(); }, Qt::BlockingQueuedConnection);
        if (!listening) {
            std::fprintf(stderr, "the test server can't listen\n");
            _exit(1);
        }
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString baseAddress() const { return m_server->baseAddress(); }
    void setReply(const QString &endpoint, const testserver::Reply &reply)
    {
        QMetaObject::invokeMethod(m_server, [&] { m_server->setReply(endpoint, reply); },
                                  Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    testserver::TestServiceServer *m_server = nullptr;
};

struct Page
{
    explicit Page(ServerThread &server) : network(server.baseAddress())
    {
        QSettings(dir.path() + "/session.ini", QSettings::IniFormat).setValue("userId", "42");
        session = std::make_unique<UserSession>(
            std::make_unique<QSettings>(dir.path() + "/session.ini", QSettings::IniFormat), network);
        view = std::make_unique<ChatAIView>(*session, settings, network, llm);
        view->resize(900, 700);
    }
    // Runs the event loop until `done` holds and the page has been laid out and painted after it.
    static bool runUntil(const std::function<bool()> &done)
    {
        if (!testutil::waitUntil(done, 4 * 3600 * 1000))
            return false;
        testutil::spin(300);
        return true;
    }

    testutil::LogCapture quiet;
    QTemporaryDir dir;
    NetworkService network;
    SettingsManager settings{std::make_unique<QSettings>(dir.path() + "/settings.ini", QSettings::IniFormat)};
    LLMInferenceEngine engine;
    LocalLLMService llm{engine, parlivo::ModelLocations::fixed(dir.path() + "/none", dir.path() + "/none")};
    std::unique_ptr<UserSession> session;
    std::unique_ptr<ChatAIView> view;
};

void report(benchmark::State &state, BusyMeter &meter)
{
    state.counters["busy_ms"] = double(meter.longestMs());
    state.counters["total_ms"] = double(meter.elapsedMs());
}

QByteArray replyWords(qsizetype bytes)
{
    const QByteArray words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ";
    QByteArray text;
    while (text.size() < bytes)
        text += words;
    text.truncate(bytes);
    return text;
}

// range(0) KB of text: range(1) 0 = one unbroken run of letters, 1 = ordinary words, 2 = one letter under
// combining accents, 3 = one letter followed by zero-width joiners, 4 = letters under 31 accents each.
QByteArray replyText(const benchmark::State &state)
{
    const qsizetype bytes = state.range(0) * 1000;
    switch (state.range(1)) {
    case 0: return QByteArray(bytes, 'a');
    case 1: return replyWords(bytes);
    case 2: return "a" + QByteArray("\xcc\x81").repeated(bytes / 2);
    case 3: return "a" + QByteArray("\xe2\x80\x8d").repeated(bytes / 3);
    default: return ("a" + QByteArray("\xcc\x81").repeated(31)).repeated(bytes / 63);
    }
}

// A reply from the server: the request, the client's decoding and the page.
void BM_ChatReply(benchmark::State &state)
{
    ServerThread server;
    const QByteArray text = replyText(state);
    server.setReply("chat_qwen.php", testserver::Reply::json(R"({"success":true,"reply":")" + text + R"("})"));
    for (auto _ : state) {
        Page page(server);
        page.view->show();
        Page::runUntil([&] { return !page.view->controller().isLoadingHistory(); });
        BusyMeter meter;
        page.view->controller().setInputText("Tell me everything");
        page.view->controller().sendMessage();
        if (!Page::runUntil([&] { return page.view->bubbles().size() == 2; }))
            state.SkipWithError("no reply");
        report(state, meter);
    }
}
BENCHMARK(BM_ChatReply)
    ->Args({100, 0})
    ->Args({3900, 0})
    ->Args({3900, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The page alone: the decoded reply handed to the page.
void BM_ChatReplyToThePage(benchmark::State &state)
{
    ServerThread server;
    parlivo::ChatResponse response;
    response.success = true;
    response.reply = QString::fromLatin1(replyText(state));
    for (auto _ : state) {
        Page page(server);
        page.view->show();
        Page::runUntil([&] { return !page.view->controller().isLoadingHistory(); });
        BusyMeter meter;
        page.view->controller().handleServerReply(response);
        Page::runUntil([&] { return page.view->bubbles().size() == 1; });
        report(state, meter);
    }
}
BENCHMARK(BM_ChatReplyToThePage)
    ->Args({100, 0})
    ->Args({3900, 0})
    ->Args({3900, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// `count` messages of about 160 bytes each, or of `messageChars` ordinary words.
QByteArray historyBody(int count, int messageChars = 0)
{
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        messages.append(QJsonObject{{"id", QString::number(i)},
                                    {"record_id", i},
                                    {"message", messageChars > 0 ? QString::fromLatin1(replyWords(messageChars))
                                                                 : QString("Stored message %1 with a few words to wrap.").arg(i)},
                                    {"is_user", i % 2 == 0},
                                    {"timestamp", "2024-03-05 15:07:00"},
                                    {"formatted_time", "3:07 PM"}});
    }
    const QJsonObject data{{"messages", messages},
                           {"total_records", count},
                           {"limit", 50},
                           {"offset", 0},
                           {"has_more", false}};
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// A history page of range(0) messages where 50 were asked for: about 160 bytes each, or range(1) KB each.
void BM_HistoryPage(benchmark::State &state)
{
    ServerThread server;
    const QByteArray body = historyBody(int(state.range(0)), int(state.range(1) * 1000));
    state.counters["body_kb"] = double(body.size()) / 1000;
    server.setReply("get_chat_ai_history.php", testserver::Reply::json(body));
    for (auto _ : state) {
        Page page(server);
        BusyMeter meter;
        page.view->show();
        if (!Page::runUntil([&] { return !page.view->bubbles().isEmpty(); }))
            state.SkipWithError("no history");
        report(state, meter);
        state.counters["bubbles"] = double(page.view->bubbles().size());
    }
}
BENCHMARK(BM_HistoryPage)->Args({20000, 0})->Args({50, 80})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page alone: the decoded history page handed to the page.
void BM_HistoryPageToThePage(benchmark::State &state)
{
    ServerThread server;
    const auto decoded =
        parlivo::decodeChatHistoryResponse(historyBody(int(state.range(0)), int(state.range(1) * 1000)));
    if (!decoded.ok() || !decoded.value().data) {
        state.SkipWithError("the page does not decode");
        return;
    }
    for (auto _ : state) {
        Page page(server);
        page.view->show();
        Page::runUntil([&] { return !page.view->controller().isLoadingHistory(); });
        BusyMeter meter;
        page.view->controller().handleHistoryResponse(*decoded.value().data);
        Page::runUntil([&] { return !page.view->bubbles().isEmpty(); });
        report(state, meter);
    }
}
BENCHMARK(BM_HistoryPageToThePage)->Args({20000, 0})->Args({50, 80})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tone bar after a dictation, its answers from the server.
struct ToneBar
{
    explicit ToneBar(ServerThread &server)
    {
        ToneBarManager::Dependencies deps;
        deps.useCloudAI = [] { return true; };
        deps.userId = [] { return QStringLiteral("42"); };
        deps.server = std::make_unique<ToneBarServerRequests>(server.baseAddress());
        deps.copyToClipboard = [](const QString &) {};
        manager = std::make_unique<ToneBarManager>(std::move(deps));
        manager->showToneBar("Hello world", QPointF(400, 300), false);
        Page::runUntil([&] { return manager->hostingView() != nullptr; });
    }
    ToneBarView *view() const { return manager->hostingView(); }

    testutil::LogCapture quiet;
    std::unique_ptr<ToneBarManager> manager;
};

// The tone bar answered with range(0) KB of text (range(1) as for the chat reply) in `member` of
// `endpoint`, from the click on the button that `open` returns until `shown` holds. counters besides:
// peak_rss_mb, the process's peak resident size meanwhile.
void measureToneBarReply(benchmark::State &state, const QString &endpoint, const QByteArray &member,
                         const std::function<QAbstractButton *(ToneBarView &)> &open,
                         const std::function<bool(ToneBarView &)> &shown)
{
    ServerThread server;
    server.setReply(endpoint,
                    testserver::Reply::json(R"({"success":true,")" + member + R"(":")" + replyText(state) + R"("})"));
    for (auto _ : state) {
        ToneBar bar(server);
        QAbstractButton *ask = open(*bar.view());
        testutil::resetPeakMemory();
        BusyMeter meter;
        ask->click();
        if (!Page::runUntil([&] { return shown(*bar.view()); }))
            state.SkipWithError("no reply shown");
        report(state, meter);
        state.counters["peak_rss_mb"] = double(testutil::statusKb("VmHWM")) / 1024;
    }
}

// 300 KB and 1 MB without a space, 3.9 MB of words, and characters of unusual length.
void toneBarReplySizes(benchmark::internal::Benchmark *b)
{
    b->Args({300, 0})->Args({1000, 0})->Args({3900, 1})->Args({600, 2})->Args({900, 3})->Args({600, 4});
    b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Translate in the tone bar: the translation box.
void BM_TranslationBox(benchmark::State &state)
{
    auto panel = [](ToneBarView &view) { return qobject_cast<TranslationExpandedView *>(view.expandedView()); };
    measureToneBarReply(
        state, "translate.php", "translated_text",
        [&](ToneBarView &view) -> QAbstractButton * {
            view.translateButton()->click();
            return panel(view)->translateButton();
        },
        [&](ToneBarView &view) { return panel(view)->resultBox()->isVisible(); });
}
BENCHMARK(BM_TranslationBox)->Apply(toneBarReplySizes);

// A tone in the tone bar: the rewrite card.
void BM_RewriteCard(benchmark::State &state)
{
    auto panel = [](ToneBarView &view) { return qobject_cast<RephraseExpandedView *>(view.expandedView()); };
    measureToneBarReply(
        state, "get_mobile_answer.php", "grammar",
        [&](ToneBarView &view) -> QAbstractButton * {
            view.rephraseButton()->click();
            return panel(view)->toneButton(ToneOption::grammar);
        },
        [&](ToneBarView &view) { return panel(view)->expandedCard()->isVisible(); });
}
BENCHMARK(BM_RewriteCard)->Apply(toneBarReplySizes);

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
