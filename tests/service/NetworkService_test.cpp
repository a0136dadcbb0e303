/*
 * Checks the network service client against a local test server. Each account operation runs over
 * one table of reply bodies and statuses, which shows how the success envelope, the HTTP status
 * and decoder errors turn into a ServiceError and its text. Other tests cover the JSON each
 * request sends, completions that run once on the main thread, transport failures, timeouts, the
 * reply size bound, redirect loops and which addresses may be contacted. Most tests share the
 * fixture's `server` and `service`, and an `Outcome` records what a completion delivered, how
 * often and on which thread.
 */
#include "ServiceTestSupport.h"

#include "service/ServiceAddress.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <atomic>

using namespace parlivo;
using testserver::Reply;

namespace {

using AccountCall = std::function<void(NetworkService &, Outcome<QString> &)>;

// Runs one account operation and reduces its outcome to the user id it delivered.
template<class T>
NetworkService::Completion<T> idOf(Outcome<QString> &out)
{
    // The lambda holds `out` by reference, so the Outcome must outlive the request. Counting the
    // calls and recording the thread lets tests check that delivery happens exactly once and on
    // the main thread.
    return [&out](Result<T> r) {
        ++out.calls;
        out.thread = QThread::currentThread();
        if (r.ok())
            out.result.emplace(r.value().user_id);
        else
            out.result.emplace(r.error());
    };
}

// One row per account endpoint: the endpoint the server answers for it, the text a failure carries
// when the reply gives no message, and how to start the call with its completion.
struct AccountOperation
{
    const char *endpoint;
    QString defaultText;
    AccountCall call;
};

// All four operations follow the same envelope rule, so each test that uses this table loops over
// every row with the same cases.
const AccountOperation kAccountOperations[] = {
    {"open_app.php", "Failed to get user_id", [](NetworkService &s, Outcome<QString> &o) { s.openApp(idOf<OpenAppData>(o)); }},
    {"signup.php", "Signup failed",
     [](NetworkService &s, Outcome<QString> &o) { s.signup("N", "e@x", "p", idOf<SignupData>(o)); }},
    {"email_login.php", "Login failed",
     [](NetworkService &s, Outcome<QString> &o) { s.emailLogin("e@x", "p", idOf<AuthData>(o)); }},
    {"verify_email.php", "Verification failed",
     [](NetworkService &s, Outcome<QString> &o) { s.verifyEmail("e@x", "1", idOf<AuthData>(o)); }},
};

// Shows that the envelope decides, not the status. Success with data succeeds even at HTTP 500.
// Success without data, or with null data, fails with the operation's default text. A false
// success uses "message" when present, even when data is also present, and "error" is never used
// as the text.
TEST_F(ServiceTest, AccountEnvelopeRuleAndDefaultTexts)
{
    struct Case
    {
        const char *body;
        int status;
        std::optional<QString> failure;  // null: success with user id "42"
    };
    const Case cases[] = {
        {R"({"success":true,"data":{"user_id":"42","email":"e@x"}})", 200, std::nullopt},
        {R"({"success":true,"message":"ok","data":{"user_id":"42","email":"e@x"}})", 500, std::nullopt},
        {R"({"success":true})", 200, "<default>"},
        {R"({"success":true,"data":null})", 200, "<default>"},
        {R"({"success":false,"message":"Device blocked"})", 200, "Device blocked"},
        {R"({"success":false,"message":"Wrong password","data":{"user_id":"42","email":"e@x"}})", 200, "Wrong password"},
        {R"({"success":false,"error":"ignored"})", 200, "<default>"},
        {R"({"success":false,"message":"Server down"})", 503, "Server down"},
    };
    // The reply is set again before each call, so every call sees exactly one case.
    for (const AccountOperation &op : kAccountOperations) {
        for (const Case &c : cases) {
            server.setReply(op.endpoint, Reply::json(QByteArray(c.body), c.status));
            Outcome<QString> out;
            op.call(*service, out);
            ASSERT_TRUE(out.wait()) << op.endpoint << " " << c.body;
            const std::string where = std::string(op.endpoint) + " " + c.body;
            if (!c.failure) {
                ASSERT_TRUE(out.ok()) << where << ": " << out.errorText().toStdString();
                EXPECT_EQ(out.value(), "42") << where;
            } else {
                ASSERT_FALSE(out.ok()) << where;
                const ServiceError &e = out.result->error();
                // An envelope failure is a Network error of case ApiError, even at 503, because
                // the body still decoded.
                EXPECT_EQ(e.kind(), ServiceError::Kind::Network) << where;
                EXPECT_EQ(e.networkError()->which(), NetworkError::Case::ApiError);
                // "<default>" marks the cases that expect the row's defaultText, for example
                // "Signup failed" for signup.php.
                EXPECT_EQ(e.localizedDescription(), *c.failure == "<default>" ? op.defaultText : *c.failure) << where;
            }
        }
    }
}

// A body that does not decode fails in one of two ways. At a status of 400 or more the error is
// HttpStatus, for example an empty body at 500 reads "The server answered HTTP 500". Below 400 it
// is the decoder's error, as for a string "true" in place of a bool or a top-level array.
TEST_F(ServiceTest, BodiesThatDoNotDecodeGiveTheDecoderErrorOrTheErrorStatus)
{
    const Reply replies[] = {Reply::empty(), Reply::empty(500), Reply::html("<html><body>Error</body></html>", 502),
                             Reply::json(QByteArray(R"({"success":"true"})")), Reply::json(QByteArray("[1,2]"))};
    for (const AccountOperation &op : kAccountOperations) {
        for (const Reply &reply : replies) {
            server.setReply(op.endpoint, reply);
            Outcome<QString> out;
            op.call(*service, out);
            ASSERT_TRUE(out.wait());
            ASSERT_FALSE(out.ok()) << op.endpoint << " " << reply.body.constData();
            // The test picks the expected kind from the reply's status alone, whatever the body
            // holds.
            if (reply.status >= 400) {
                EXPECT_EQ(out.result->error().kind(), ServiceError::Kind::HttpStatus) << reply.body.constData();
                EXPECT_EQ(out.errorText(), QString("The server answered HTTP %1").arg(reply.status));
            } else {
                EXPECT_EQ(out.result->error().kind(), ServiceError::Kind::Decoding) << reply.body.constData();
                EXPECT_TRUE(out.errorText().startsWith("The server's reply could not be read: "));
            }
        }
    }
    EXPECT_EQ(NetworkError::noData().errorDescription(), "No data received from server");
}

// Checks the exact JSON each account request sends, including when "user_id" is added.
TEST_F(ServiceTest, AccountRequestBodies)
{
    QString sessionId;
    // The provider is called at each request, so changing `sessionId` between calls changes only
    // the later bodies.
    service->setUserIdProvider([&] { return sessionId; });
    Outcome<QString> out;
    const auto run = [&](const AccountCall &call) {
        // `out` is reset before every call, so wait() reports on this call alone.
        out = {};
        call(*service, out);
        EXPECT_TRUE(out.wait());
        // Once the completion has run, the last request the server recorded is the one this call
        // sent.
        return server.requests().last();
    };

    const auto open = run([](NetworkService &s, Outcome<QString> &o) { s.openApp(idOf<OpenAppData>(o)); });
    EXPECT_EQ(open.method, "POST");
    EXPECT_EQ(open.path, "/Brindlecove/php/open_app.php");
    EXPECT_EQ(open.header("Content-Type"), "application/json");
    EXPECT_EQ(open.json(), (QJsonObject{{"version", "0.50.1"}, {"device", "Linux"}}));

    // E-mail addresses are lower-cased (full Unicode mapping); everything else goes as typed.
    const auto signup = run([](NetworkService &s, Outcome<QString> &o) {
        // Spaces and case in the name and password show that they are sent untouched, while only
        // the e-mail changes.
        s.signup(" Jane DOE ", "ÄNNE.Smith@Example.COM", " Pa ss WORD ", idOf<SignupData>(o));
    });
    EXPECT_EQ(signup.path, "/Brindlecove/php/signup.php");
    EXPECT_EQ(signup.json(), (QJsonObject{{"full_name", " Jane DOE "},
                                          {"email", "änne.smith@example.com"},
                                          {"password", " Pa ss WORD "}}));  // no "user_id" while it is empty
    // With a non-empty id from the provider, signup adds it as "user_id".
    sessionId = "9123456";
    const auto signupWithId = run([](NetworkService &s, Outcome<QString> &o) {
        s.signup("J", "J@X.IO", "p", idOf<SignupData>(o));
    });
    EXPECT_EQ(signupWithId.json().value("user_id"), "9123456");
    EXPECT_EQ(signupWithId.json().value("email"), "j@x.io");

    const auto login = run([](NetworkService &s, Outcome<QString> &o) {
        s.emailLogin("Demo@Parlivo.TEST", "Secret X", idOf<AuthData>(o));
    });
    EXPECT_EQ(login.json(), (QJsonObject{{"email", "demo@parlivo.test"}, {"password", "Secret X"}}));
    const auto verify = run([](NetworkService &s, Outcome<QString> &o) {
        s.verifyEmail("A@B.C", " 12 AB ", idOf<AuthData>(o));
    });
    EXPECT_EQ(verify.json(), (QJsonObject{{"email", "a@b.c"}, {"verification_code", " 12 AB "}}));
    EXPECT_EQ(verify.header("Content-Type"), "application/json");
}

// A request started on another thread still completes on the main thread. Failures known before
// sending also complete later, once each.
TEST_F(ServiceTest, CompletionsRunOnTheMainThreadExactlyOnce)
{
    Outcome<OpenAppData> fromWorker;
    // `QThread::create` runs the lambda on a new thread, so openApp is called from there.
    QThread *worker = QThread::create([&] { service->openApp(fromWorker.completion()); });
    worker->start();
    ASSERT_TRUE(fromWorker.wait());
    // The worker is joined before it is deleted, which needs the completion to have run already.
    worker->wait();
    delete worker;
    EXPECT_EQ(fromWorker.thread, QThread::currentThread());
    EXPECT_TRUE(fromWorker.ok());

    // Failures before any byte arrives are delivered later too, never inside the call.
    NetworkService refused(QString("http://127.0.0.1:%1").arg(closedPort()));
    NetworkService insecure("http://example.com");
    Outcome<OpenAppData> a, b;
    refused.openApp(a.completion());
    insecure.openApp(b.completion());
    // Checked straight after both calls return: zero calls shows that neither failure was
    // delivered inside the call.
    EXPECT_EQ(a.calls + b.calls, 0);
    ASSERT_TRUE(a.wait() && b.wait());
    // Spinning for longer would expose a second delivery, which the counts below then catch.
    testutil::spin(100);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(a.thread, QThread::currentThread());
    EXPECT_EQ(b.thread, QThread::currentThread());
    EXPECT_EQ(fromWorker.calls, 1);
}

// A refused connection gives a Transport error that carries Qt's ConnectionRefusedError code and a
// non-empty text. A connection the server drops mid-reply is also Transport.
TEST_F(ServiceTest, TransportFailures)
{
    NetworkService refused(QString("http://127.0.0.1:%1").arg(closedPort()));
    Outcome<AuthData> r;
    refused.emailLogin("a@b", "pw", r.completion());
    ASSERT_TRUE(r.wait());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.result->error().kind(), ServiceError::Kind::Transport);
    EXPECT_EQ(r.result->error().transportCode(), QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(r.errorText().isEmpty());

    server.setReply("email_login.php", Reply::drop());
    Outcome<AuthData> dropped;
    service->emailLogin("a@b", "pw", dropped.completion());
    ASSERT_TRUE(dropped.wait());
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.result->error().kind(), ServiceError::Kind::Transport);
}

TEST_F(ServiceTest, SlowBodyArrivesWhole)
{
    // The body is sent slowly, and reading user_name from it shows that decoding waited for the
    // whole body.
    server.setReply("email_login.php",
                    Reply::slow(R"({"success":true,"data":{"user_id":"5","email":"e@x","user_name":"Ann"}})", 8, 30));
    Outcome<AuthData> out;
    service->emailLogin("e@x", "p", out.completion());
    ASSERT_TRUE(out.wait());
    ASSERT_TRUE(out.ok()) << out.errorText().toStdString();
    EXPECT_EQ(out.value().user_name, "Ann");
}

// A stalled open_app request and one whose reply trickles in a byte a second both give up after 10 s and
// say they timed out; a login stalled at the same time (60 s) is still waiting then.
TEST_F(ServiceTest, OpenAppTimesOutAfterTenSecondsEvenWhileBytesTrickleIn)
{
    // At one byte a second this body takes over 60 s, well past the 10 s limit, so only the
    // timeout can end it.
    const QByteArray trickled = R"({"success":true,"data":{"user_id":42},"message":"a reply that takes a minute"})";
    ASSERT_GT(trickled.size(), 60);
    // Queued replies answer requests in turn: the first open_app stalls and the second trickles.
    server.queueReplies("open_app.php", {Reply::stall(), Reply::slow(trickled, 1, 1000)});
    server.setReply("email_login.php", Reply::stall());
    Outcome<OpenAppData> stalled;
    Outcome<OpenAppData> trickling;
    Outcome<AuthData> login;
    QElapsedTimer clock;
    clock.start();
    service->openApp(stalled.completion());
    service->openApp(trickling.completion());
    service->emailLogin("a@b", "p", login.completion());
    // Both are timed from the same start, so each must end between 9.5 and 12.5 s after it.
    for (Outcome<OpenAppData> *open : {&stalled, &trickling}) {
        ASSERT_TRUE(open->wait(15000));
        const qint64 elapsed = clock.elapsed();
        EXPECT_GE(elapsed, 9500);
        EXPECT_LE(elapsed, 12500);
        ASSERT_FALSE(open->ok());
        EXPECT_TRUE(open->result->error().isTimeout());
        EXPECT_EQ(open->errorText(), "The request timed out.");
    }
    // The login has a 60 s limit, so after about 10 s its completion must not have run yet.
    EXPECT_EQ(login.calls, 0);
    // Exactly two requests reached open_app, so a timed-out request is not sent again.
    EXPECT_EQ(server.requestsTo("open_app.php").size(), 2);
}

// A reply far larger than any JSON of the service is cut off once it passes the bound, whether its length
// was announced or not, and the request fails saying so.
TEST_F(ServiceTest, AnOversizedReplyIsCutOffAndFails)
{
    // `head` and `tail` wrap a message so that the body stays valid JSON whatever its length.
    const QByteArray head = R"({"success":true,"data":{"user_id":"5","email":"e@x"},"message":")";
    const QByteArray tail = R"("})";
    for (const bool announced : {true, false}) {
        // Three times the bound ensures the cut-off applies both with and without an announced
        // length.
        Reply reply = Reply::json(head + QByteArray(3 * NetworkService::kMaxReplyBytes, 'a') + tail);
        reply.announceLength = announced;
        server.setReply("email_login.php", reply);
        Outcome<AuthData> login;
        QElapsedTimer clock;
        clock.start();
        service->emailLogin("e@x", "p", login.completion());
        ASSERT_TRUE(login.wait(15000)) << announced;
        // Finishing within 10 s shows the failure comes from the size bound, not from a timeout.
        EXPECT_LT(clock.elapsed(), 10000) << announced;
        ASSERT_FALSE(login.ok()) << announced;
        EXPECT_EQ(login.result->error().kind(), ServiceError::Kind::Transport) << announced;
        EXPECT_EQ(login.errorText(), "The server's reply was too large (over 4 MB) and was cut off.") << announced;
    }
    // A reply of just the bound still arrives whole.
    const QByteArray message(NetworkService::kMaxReplyBytes - head.size() - tail.size(), 'b');
    // The message length is the bound minus `head` and `tail`, so the body is exactly
    // kMaxReplyBytes long, and the bound is inclusive.
    Reply reply = Reply::json(head + message + tail);
    reply.announceLength = false;
    server.setReply("email_login.php", reply);
    Outcome<AuthData> login;
    service->emailLogin("e@x", "p", login.completion());
    ASSERT_TRUE(login.wait(15000));
    ASSERT_TRUE(login.ok()) << login.errorText().toStdString();
    EXPECT_EQ(login.value().user_id, "5");
}

// A reply of no declared length far over the bound, sent faster than the main thread looks at it (it is
// busy for a second once the request is out), costs no more than a few MB before it is cut off.
TEST(ChunkedReply, AnOversizedReplyOfNoDeclaredLengthIsCutOffWithBoundedMemory)
{
    // The stream is 512 MB, far above the 4 MB bound, so holding it whole would show in the peak
    // memory.
    constexpr qint64 kStreamBytes = 512LL * 1024 * 1024;
    // The counter is static because the connected lambda captures nothing. It is atomic because
    // the server thread bumps it while the test thread reads it.
    static std::atomic<int> arrived{0};
    testserver::ServerThread server([](testserver::TestServiceServer &s) {
        s.setReply("chat_qwen.php", Reply::chunked(R"({"success":true,"reply":")", kStreamBytes, R"("})"));
        s.setReply("open_app.php", Reply::chunked(R"({"success":true,"data":{"user_id":")", kStreamBytes, R"("}})"));
        QObject::connect(&s, &testserver::TestServiceServer::requestReceived, [] { ++arrived; });
    });
    // An empty base address means the server thread failed to start listening.
    ASSERT_FALSE(server.baseAddress().isEmpty());
    NetworkService service(server.baseAddress());

    const std::pair<const char *, std::function<void(std::function<void(QString)>)>> requests[] = {
        {"chat", [&](auto done) {
             service.sendChatMessage("1", "hi", [done](Result<ChatResponse> r) {
                 done(r.ok() ? "success" : r.error().localizedDescription());
             });
         }},
        {"user id", [&](auto done) {
             service.openApp([done](Result<OpenAppData> r) { done(r.ok() ? "success" : r.error().localizedDescription()); });
         }},
    };
    for (const auto &[name, request] : requests) {
        // The count from before this request lets the wait below notice this request's arrival
        // rather than an earlier one.
        const int before = arrived;
        std::optional<QString> outcome;
        request([&](const QString &text) { outcome = text; });
        ASSERT_TRUE(testutil::waitUntil([&] { return arrived > before; })) << name;
        // VmRSS is the resident memory in kB from the process status, taken as the baseline before
        // the reply floods in.
        const qint64 rssBefore = testutil::statusKb("VmRSS");
        testutil::resetPeakMemory();
        // Blocking the main thread stops it from reading while the server streams, as the comment
        // above the test describes.
        QThread::msleep(1000);
        ASSERT_TRUE(testutil::waitUntil([&] { return outcome.has_value(); }, 15000)) << name;
        EXPECT_EQ(*outcome, "The server's reply was too large (over 4 MB) and was cut off.") << name;
        // VmHWM is the peak resident size, so this is the peak growth over the baseline in MB. For
        // example, 30720 kB extra gives 30 MB.
        const qint64 extraMb = (testutil::statusKb("VmHWM") - rssBefore) / 1024;
        EXPECT_LT(extraMb, 48) << name;
    }
}

// A redirect loop, to the same address or between two, ends at once with a reason that says so.
TEST_F(ServiceTest, ARedirectLoopSaysTooManyRedirects)
{
    // Builds an empty 307 reply whose Location points at the given endpoint on the same server.
    const auto redirectTo = [this](const QString &endpoint) {
        Reply r = Reply::empty(307);
        r.extraHeaders = {{"Location", (server.baseAddress() + testserver::endpointPath(endpoint)).toUtf8()}};
        return r;
    };
    struct Case
    {
        const char *name;
        QString firstHop;  // where email_login.php sends the client
    };
    // In the first case email_login redirects to itself. In the second it goes to verify_email,
    // which sends it back to email_login.
    for (const Case &c : {Case{"to itself", "email_login.php"}, Case{"between two addresses", "verify_email.php"}}) {
        // Requests are cleared so that the count below covers only this case.
        server.clearRequests();
        server.setReply("email_login.php", redirectTo(c.firstHop));
        server.setReply("verify_email.php", redirectTo("email_login.php"));
        Outcome<AuthData> login;
        service->emailLogin("a@b", "p", login.completion());
        ASSERT_TRUE(login.wait()) << c.name;
        ASSERT_FALSE(login.ok()) << c.name;
        EXPECT_EQ(login.result->error().kind(), ServiceError::Kind::Transport) << c.name;
        EXPECT_EQ(login.errorText(), "Too many redirects") << c.name;
        // At most three requests reach the server, so the loop is detected after a hop or two.
        EXPECT_LE(server.requests().size(), 3) << c.name;
    }
    // Qt's own code for it reads the same.
    EXPECT_EQ(ServiceError::transport(QNetworkReply::TooManyRedirectsError, "Unknown error").localizedDescription(),
              "Too many redirects");
}

// The deadline is the timeout plus the time to send the body at 32 KiB a second. 200 bytes add
// about 6.1 ms, giving 60'006. 32×1024×60 bytes add 60 s, giving 120'000.
TEST(ExchangeDeadline, IsTheTimeOutPlusTheTimeToSendTheBodyOverASlowLine)
{
    EXPECT_EQ(parlivo::exchangeDeadlineMs(10'000, 0), 10'000);
    EXPECT_EQ(parlivo::exchangeDeadlineMs(60'000, 200), 60'006);
    EXPECT_EQ(parlivo::exchangeDeadlineMs(60'000, 32 * 1024 * 60), 120'000);
}

TEST(ServiceAddress, OnlyHttpsOrLoopbackHttp)
{
    struct Case
    {
        const char *url;
        bool permitted;
    };
    const Case cases[] = {
        {"https://api.parlivo.app/Brindlecove/php/open_app.php", true},
        {"https://example.com:8443/x", true},
        {"http://127.0.0.1:8080/Brindlecove/php/open_app.php", true},
        {"http://localhost/x", true},
        {"http://LOCALHOST:1/x", true},
        {"http://example.com/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://localhost.example.com/x", false},
        {"http://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPermittedServiceUrl(QUrl(c.url)), c.permitted) << c.url;
}

TEST(ServiceAddress, EnvironmentOverride)
{
    // The variable's prior value is saved and put back at the end, so later tests see the
    // environment unchanged.
    const QByteArray saved = qgetenv("PARLIVO_SERVICE_URL");
    qunsetenv("PARLIVO_SERVICE_URL");
    // Without the variable, the built-in address is used, and it is https.
    EXPECT_EQ(serviceBaseAddress(), kServiceBaseAddress);
    EXPECT_TRUE(serviceBaseAddress().startsWith("https://"));
    qputenv("PARLIVO_SERVICE_URL", "http://127.0.0.1:5555/");
    // The override is used with its trailing slash removed.
    EXPECT_EQ(serviceBaseAddress(), "http://127.0.0.1:5555");
    if (saved.isNull())
        qunsetenv("PARLIVO_SERVICE_URL");
    else
        qputenv("PARLIVO_SERVICE_URL", saved);
}

// A refused address fails with InsecureAddress before any contact, and its text names the address.
TEST_F(ServiceTest, InsecureAddressesAreNeverContacted)
{
    // A plain-http address that is not loopback (the override cannot downgrade the real address).
    NetworkService insecure("http://example.com");
    Outcome<AuthData> out;
    insecure.emailLogin("a@b", "secret", out.completion());
    ASSERT_TRUE(out.wait());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.result->error().kind(), ServiceError::Kind::InsecureAddress);
    EXPECT_TRUE(out.errorText().contains("http://example.com")) << out.errorText().toStdString();

    // A redirect from the loopback server to a remote plain-http address is not followed.
    testserver::TestServiceServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    Reply redirect = Reply::empty(307);
    redirect.extraHeaders = {{"Location", "http://example.com/Brindlecove/php/email_login.php"}};
    // A redirect to a remote plain-http address is refused with the same InsecureAddress kind as a
    // direct call.
    server.setReply("email_login.php", redirect);
    Outcome<AuthData> redirected;
    service->emailLogin("a@b", "secret", redirected.completion());
    ASSERT_TRUE(redirected.wait());
    ASSERT_FALSE(redirected.ok());
    EXPECT_EQ(redirected.result->error().kind(), ServiceError::Kind::InsecureAddress);

    // ... while one to another loopback address is.
    redirect.extraHeaders = {{"Location", (elsewhere.baseAddress() + "/Brindlecove/php/email_login.php").toUtf8()}};
    server.setReply("email_login.php", redirect);
    Outcome<AuthData> followed;
    // The second server has no reply set for this endpoint, so the demo credentials are sent for
    // its default answer to succeed.
    service->emailLogin(testserver::DefaultService::kDemoEmail, testserver::DefaultService::kDemoPassword,
                        followed.completion());
    ASSERT_TRUE(followed.wait());
    EXPECT_TRUE(followed.ok()) << followed.errorText().toStdString();
    // One request arriving at the second server shows that the loopback redirect was actually
    // followed.
    EXPECT_EQ(elsewhere.requestsTo("email_login.php").size(), 1);
}

}  // namespace
