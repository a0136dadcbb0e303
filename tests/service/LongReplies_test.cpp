// Long reply bodies are read on a worker thread: what the caller gets, in which order, and that nothing is
// delivered once the client is gone.
#include "ServiceTestSupport.h"

#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <thread>

using namespace parlivo;
using testserver::Reply;

namespace {

// The client's transport with a reading step of the test's own.
class ProbeService : public NetworkService
{
public:
    using NetworkService::NetworkService;
    using Read = std::function<QByteArray(const QByteArray &body, QStringList &log)>;

    void get(const QString &endpoint, Read read, std::function<void(QByteArray)> deliver)
    {
        send(endpointUrl(endpoint), {}, {}, kRequestTimeoutMs,
             job<QByteArray>({[read](const Reply &reply, QStringList &log) { return read(reply.body, log); },
                              std::move(deliver)}));
    }
};

// A JSON body a little longer than what is read on the main thread.
QByteArray longBody()
{
    return R"({"text":")" + QByteArray(NetworkService::kReadAtOnceBytes, 'x') + R"("})";
}

// Holds a read on the worker until released; released at the latest when it goes, so that a failed test
// never leaves the client's destructor waiting.
struct Gate
{
    QSemaphore semaphore;
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    ~Gate() { release(); }
    void release()
    {
        if (semaphore.available() == 0)
            semaphore.release();
    }
    ProbeService::Read reader(const QByteArray &value)
    {
        return [this, value](const QByteArray &, QStringList &) {
            entered = true;
            semaphore.acquire();
            left = true;
            return value;
        };
    }
};

class LongReplyTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        server.setReply("long.php", Reply::json(longBody()));
        server.setReply("short.php", Reply::json(QByteArray(R"({"text":"short"})")));
        probe = std::make_unique<ProbeService>(server.baseAddress());
    }

    std::unique_ptr<ProbeService> probe;
};

TEST_F(LongReplyTest, LongBodiesAreReadOffTheMainThreadAndDeliveredInTheOrderTheyCameIn)
{
    QThread *const main = QThread::currentThread();
    struct Event
    {
        QString what;
        QThread *thread;
    };
    QList<Event> events;
    setLogObserver([&](const QString &line) {
        if (line.startsWith("read "))
            events.append({line, QThread::currentThread()});
    });
    auto deliver = [&](QByteArray value) { events.append({"delivered " + value, QThread::currentThread()}); };

    Gate gate;
    QThread *longReader = nullptr;
    QThread *shortReader = nullptr;
    auto held = gate.reader("long");
    probe->get("long.php",
               [&, held](const QByteArray &body, QStringList &log) {
                   longReader = QThread::currentThread();
                   EXPECT_EQ(body, longBody());
                   log.append("read long");
                   return held(body, log);
               },
               deliver);
    ASSERT_TRUE(testutil::waitUntil([&] { return gate.entered.load(); }));

    // The short reply comes in while the long one is still being read: it waits for it.
    probe->get("short.php",
               [&](const QByteArray &body, QStringList &log) {
                   shortReader = QThread::currentThread();
                   log.append("read short");
                   return body;
               },
               deliver);
    ASSERT_TRUE(testutil::waitUntil([&] { return shortReader != nullptr; }));
    testutil::spin(100);
    EXPECT_TRUE(events.isEmpty());

    gate.release();
    ASSERT_TRUE(testutil::waitUntil([&] { return events.size() == 4; }));
    setLogObserver({});
    EXPECT_NE(longReader, main);
    EXPECT_EQ(shortReader, main);
    const QStringList expected = {"read long", "delivered long", "read short", "delivered " R"({"text":"short"})"};
    for (qsizetype i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].what, expected[i]);
        EXPECT_EQ(events[i].thread, main) << events[i].what.toStdString();
    }

    // With nothing left to wait for, a short reply is delivered as soon as it comes in.
    int calls = 0;
    probe->get("short.php", [](const QByteArray &body, QStringList &) { return body; }, [&](QByteArray) { ++calls; });
    ASSERT_TRUE(testutil::waitUntil([&] { return calls == 1; }));
}

TEST_F(LongReplyTest, NothingIsDeliveredOnceTheClientIsDestroyed)
{
    // The read still running when the client goes, and the read done with its delivery not yet run.
    for (const bool readDoneFirst : {false, true}) {
        SCOPED_TRACE(readDoneFirst ? "read done" : "read running");
        auto client = std::make_unique<ProbeService>(server.baseAddress());
        Gate gate;
        int delivered = 0;
        client->get("long.php", gate.reader("long"), [&](QByteArray) { ++delivered; });
        ASSERT_TRUE(testutil::waitUntil([&] { return gate.entered.load(); }));
        std::thread releaser;
        if (readDoneFirst) {
            gate.release();
            while (!gate.left)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            releaser = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                gate.release();
            });
        }
        client.reset();
        if (releaser.joinable())
            releaser.join();
        EXPECT_TRUE(gate.left);
        testutil::spin(100);
        EXPECT_EQ(delivered, 0);
    }
}

QByteArray historyPage(int count)
{
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        messages.append(QJsonObject{{"id", QString::number(i)},
                                    {"record_id", i},
                                    {"message", QString("Stored message %1 with a few words.").arg(i)},
                                    {"is_user", i % 2 == 0},
                                    {"timestamp", "2024-03-05 15:07:00"},
                                    {"formatted_time", "3:07 PM"}});
    }
    const QJsonObject data{{"messages", messages}, {"total_records", count}, {"limit", 50}, {"offset", 0},
                           {"has_more", false}};
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// The operations read a long body as they read a short one: values, lenient readings and decoder errors.
TEST_F(ServiceTest, LongBodiesGiveWhatShortOnesGive)
{
    const QByteArray page = historyPage(3000);
    ASSERT_GT(page.size(), NetworkService::kReadAtOnceBytes);
    server.setReply("get_chat_ai_history.php", Reply::json(page));
    Outcome<ChatHistoryData> history;
    service->fetchChatHistory("7", 50, 0, history.completion());
    ASSERT_TRUE(history.wait());
    ASSERT_TRUE(history.ok()) << history.errorText().toStdString();
    EXPECT_EQ(history.thread, QThread::currentThread());
    ASSERT_EQ(history.value().messages.size(), 3000);
    EXPECT_EQ(history.value().messages.last().message, "Stored message 2999 with a few words.");

    // Not a page: the decoder's own error.
    const QByteArray notAPage = R"({"success":true,"data":{"messages":")" + QByteArray(300'000, 'x') + R"("}})";
    const Decoded<ChatHistoryResponse> expected = decodeChatHistoryResponse(notAPage);
    ASSERT_FALSE(expected.ok());
    server.setReply("get_chat_ai_history.php", Reply::json(notAPage));
    Outcome<ChatHistoryData> broken;
    service->fetchChatHistory("7", 50, 0, broken.completion());
    ASSERT_TRUE(broken.wait());
    EXPECT_EQ(broken.errorText(), ServiceError(expected.error()).localizedDescription());

    // A chat body that does not decode strictly but carries a reply text gives that text, whole, and says
    // why on the console.
    const QString text = QString(300'000, QChar(u'é'));
    server.setReply("chat_qwen.php", Reply::json(QJsonObject{{"success", "yes"}, {"reply", text}}));
    QStringList lines;
    setLogObserver([&](const QString &line) { lines.append(line); });
    Outcome<ChatResponse> chat;
    service->sendChatMessage("7", "hi", chat.completion());
    ASSERT_TRUE(chat.wait());
    setLogObserver({});
    ASSERT_TRUE(chat.ok()) << chat.errorText().toStdString();
    EXPECT_EQ(chat.value().reply, text);
    EXPECT_TRUE(lines.filter("❌ Chat decode error: ").size() == 1) << lines.join('\n').left(2000).toStdString();
}

}  // namespace
