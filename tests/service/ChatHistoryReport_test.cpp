#include "ServiceTestSupport.h"

#include <QJsonDocument>

using namespace parlivo;
using testserver::Reply;

namespace {

// The service and the test server come from ServiceTest. The log member captures the lines the
// service writes, so cases can compare them.
class ChatHistoryReportTest : public ServiceTest
{
protected:
    testutil::LogCapture log;
};

TEST_F(ChatHistoryReportTest, ChatRequestAndReplies)
{
    Outcome<ChatResponse> sent;
    // The prompt keeps its surrounding spaces and its case. The request check below expects it
    // byte for byte, together with the user id as a string.
    service->sendChatMessage("42", "  What is UP?  ", sent.completion());
    ASSERT_TRUE(sent.wait());
    const auto request = server.requests().last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/Brindlecove/php/chat_qwen.php");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.json(), (QJsonObject{{"user_id", "42"}, {"prompt", "  What is UP?  "}}));

    struct Case
    {
        QByteArray body;
        int status;
        std::optional<ChatResponse> expected;  // null: fails with the decoder's error, or the HTTP error status
        bool decodeErrorLogged;
    };
    // A readable body is decoded whatever the status, so a 500 carrying a failed response still
    // yields that response. Only an unreadable body falls back to the status: the 502 HTML page
    // fails as HttpStatus, and the empty body at 200 fails as Decoding. "success":"yes" and a
    // missing success both decode as true, but a decode error is logged and record_id and error
    // are dropped.
    const Case cases[] = {
        {R"({"success":true,"reply":"Hi","record_id":7,"x":1})", 200, ChatResponse{true, "Hi", std::nullopt, 7}, false},
        {R"({"success":false,"error":"Busy"})", 200, ChatResponse{false, std::nullopt, "Busy", std::nullopt}, false},
        {R"({"success":false,"error":"Busy"})", 500, ChatResponse{false, std::nullopt, "Busy", std::nullopt}, false},
        {R"({"reply":"Only a reply"})", 200, ChatResponse{true, "Only a reply", std::nullopt, std::nullopt}, true},
        {R"({"success":"yes","reply":"R","record_id":3,"error":"e"})", 200, ChatResponse{true, "R", std::nullopt, std::nullopt}, true},
        {R"({"success":true,"reply":5})", 200, std::nullopt, true},
        {R"(["reply"])", 200, std::nullopt, true},
        {"<html><body>502 Bad Gateway</body></html>", 502, std::nullopt, true},
        {"", 200, std::nullopt, true},
    };
    for (const Case &c : cases) {
        // Each case replaces the chat script's reply and carries its status, including 500 and
        // 502.
        server.setReply("chat_qwen.php", Reply::raw(c.body, "application/json", c.status));
        log.clear();
        Outcome<ChatResponse> out;
        service->sendChatMessage("42", "p", out.completion());
        ASSERT_TRUE(out.wait());
        // The response line comes first and holds the whole body, before any decode-error line.
        EXPECT_EQ(log.lines().value(0), "📥 Chat response: " + QString::fromUtf8(c.body)) << c.body.constData();
        EXPECT_EQ(log.lines().size(), c.decodeErrorLogged ? 2 : 1) << c.body.constData();
        if (c.decodeErrorLogged) {
            EXPECT_TRUE(log.lines().value(1).startsWith("❌ Chat decode error: ")) << c.body.constData();
        }
        if (!c.expected) {
            ASSERT_FALSE(out.ok()) << c.body.constData();
            // The status picks the error kind. For the 502 case the text is "The server answered
            // HTTP 502".
            if (c.status >= 400) {
                EXPECT_EQ(out.result->error().kind(), ServiceError::Kind::HttpStatus);
                EXPECT_EQ(out.errorText(), QString("The server answered HTTP %1").arg(c.status));
            } else {
                EXPECT_EQ(out.result->error().kind(), ServiceError::Kind::Decoding);
            }
            continue;
        }
        ASSERT_TRUE(out.ok()) << c.body.constData() << " " << out.errorText().toStdString();
        EXPECT_EQ(out.value().success, c.expected->success) << c.body.constData();
        EXPECT_EQ(out.value().reply, c.expected->reply) << c.body.constData();
        EXPECT_EQ(out.value().error, c.expected->error) << c.body.constData();
        EXPECT_EQ(out.value().record_id, c.expected->record_id) << c.body.constData();
    }
}

TEST_F(ChatHistoryReportTest, LongRepliesAreLoggedToFiveHundredCharacters)
{
    // 2,000 characters, the first 600 of them a letter with a combining accent (two UTF-16 units each).
    const QString prefix = R"({"success":true,"reply":")";
    const QString accented = QString("e\u0301").repeated(600);
    // The prefix is 25 characters long. The body is 25 + 600 accented letters + 1373 x's + 2
    // closing characters, which makes 2,000 characters but 2,600 UTF-16 units.
    const QString body = prefix + accented + QString("x").repeated(2000 - prefix.size() - 600 - 2) + R"("})";
    server.setReply("chat_qwen.php", Reply::json(body.toUtf8()));
    Outcome<ChatResponse> out;
    service->sendChatMessage("1", "p", out.completion());
    ASSERT_TRUE(out.wait());
    ASSERT_TRUE(out.ok());
    // The log keeps 500 characters: the 25 of the prefix and then 475 accented letters, which is
    // 975 UTF-16 units. The count is in characters rather than units, and no letter is split from
    // its accent.
    const QString expected = prefix + QString("e\u0301").repeated(500 - prefix.size());
    EXPECT_EQ(log.lines().value(0), "📥 Chat response: " + expected);

    // Bodies that are not UTF-8 are not logged.
    log.clear();
    server.setReply("chat_qwen.php", Reply::raw("\xff\xfe{", "text/plain"));
    Outcome<ChatResponse> bad;
    service->sendChatMessage("1", "p", bad.completion());
    ASSERT_TRUE(bad.wait());
    EXPECT_FALSE(bad.ok());
    // The decode-error line is the only line logged, with no response line before it.
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().value(0).startsWith("❌ Chat decode error: "));
}

TEST_F(ChatHistoryReportTest, HistoryAddress)
{
    struct Case
    {
        QString userId;
        int limit;
        int offset;
        QByteArray target;
    };
    // A negative limit and offset are sent as given. The user id is percent-encoded as UTF-8, so
    // "a&limit=1#x" stays one user_id value instead of adding a limit or a fragment, and é becomes
    // %C3%A9, a space %20 and + %2B.
    const Case cases[] = {
        {"42", 50, 0, "/Brindlecove/php/get_chat_ai_history.php?user_id=42&limit=50&offset=0"},
        {"9123456", -1, -20, "/Brindlecove/php/get_chat_ai_history.php?user_id=9123456&limit=-1&offset=-20"},
        {"a&limit=1#x", 50, 0, "/Brindlecove/php/get_chat_ai_history.php?user_id=a%26limit%3D1%23x&limit=50&offset=0"},
        {"é +%/?", 10, 30, "/Brindlecove/php/get_chat_ai_history.php?user_id=%C3%A9%20%2B%25%2F%3F&limit=10&offset=30"},
    };
    for (const Case &c : cases) {
        Outcome<ChatHistoryData> out;
        service->fetchChatHistory(c.userId, c.limit, c.offset, out.completion());
        ASSERT_TRUE(out.wait());
        const auto request = server.requests().last();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, c.target);
        EXPECT_TRUE(request.body.isEmpty());
        // The history request is a GET with no body and no Content-Type.
        EXPECT_FALSE(request.hasHeader("Content-Type"));
        // The server reads back exactly the three parameters, the id unchanged.
        const QUrlQuery query = request.queryItems();
        EXPECT_EQ(query.queryItems().size(), 3) << c.userId.toStdString();
        EXPECT_EQ(query.queryItemValue("user_id", QUrl::FullyDecoded), c.userId);
    }
}

TEST_F(ChatHistoryReportTest, HistoryRepliesAndFailures)
{
    // The page's own total 31, limit 1 and offset 30 differ from the request's limit 50 and offset
    // 7, so the checks below show the values are taken from the reply.
    const QByteArray page =
        R"({"success":true,"data":{"messages":[{"id":"1","record_id":1,"message":"hi","is_user":true,"timestamp":"t","formatted_time":"f"}],"total_records":31,"limit":1,"offset":30,"has_more":false}})";
    const QByteArray emptyPage =
        R"({"success":true,"data":{"messages":[],"total_records":0,"limit":50,"offset":7,"has_more":false}})";
    struct Case
    {
        QByteArray body;
        int status;
        int messages;  // -1: the request fails
        QString error;  // the failure's text, or its beginning when it ends with "..."
        bool decodeErrorLogged;
    };
    // The trailing "..." means only the start is compared, since the decoder's own detail follows
    // it.
    const QString unreadable = "The server's reply could not be read: ...";
    // A failed reply with error text keeps that text even at 503. Empty error text falls back to
    // the HTTP status at 500, or to "The server sent no chat history." at 200. So do success
    // without data, and data under success false. An unreadable body reports the status at 404 and
    // 500, and the decoder's message at 200. A message with a numeric id is unreadable.
    const Case cases[] = {
        {page, 200, 1, "", false},
        {page, 500, 1, "", false},
        {emptyPage, 200, 0, "", false},
        {R"({"success":false,"error":"No such user"})", 200, -1, "No such user", false},
        {R"({"success":false,"error":""})", 500, -1, "The server answered HTTP 500", false},
        {R"({"success":false,"error":"Database down"})", 503, -1, "Database down", false},
        {R"({"success":false,"error":""})", 200, -1, "The server sent no chat history.", false},
        {R"({"success":true})", 200, -1, "The server sent no chat history.", false},
        {R"({"success":false,"data":{"messages":[],"total_records":5,"limit":9,"offset":9,"has_more":true}})", 200, -1,
         "The server sent no chat history.", false},
        {"<html>Internal Server Error</html>", 500, -1, "The server answered HTTP 500", true},
        {"", 404, -1, "The server answered HTTP 404", true},
        {R"({"success":true,"data":{"messages":[{"id":1}],"total_records":1,"limit":1,"offset":0,"has_more":false}})", 200, -1,
         unreadable, true},
        {"", 200, -1, unreadable, true},
    };
    for (const Case &c : cases) {
        server.setReply("get_chat_ai_history.php", Reply::raw(c.body, "application/json", c.status));
        log.clear();
        Outcome<ChatHistoryData> out;
        service->fetchChatHistory("42", 50, 7, out.completion());
        ASSERT_TRUE(out.wait());
        // Unlike the chat reply, the history body is logged as its first 500 bytes.
        EXPECT_EQ(log.lines().value(0), "📥 Chat history response: " + QString::fromUtf8(c.body.left(500)));
        EXPECT_EQ(log.lines().size() == 2 && log.lines()[1].startsWith("❌ Chat history decode error: "),
                  c.decodeErrorLogged)
            << c.body.constData();
        if (c.messages < 0) {
            ASSERT_FALSE(out.ok()) << c.body.constData();
            const QString text = out.errorText();
            if (c.error.endsWith("..."))
                EXPECT_TRUE(text.startsWith(c.error.chopped(3)) && text.size() > c.error.size()) << text.toStdString();
            else
                EXPECT_EQ(text, c.error);
            continue;
        }
        ASSERT_TRUE(out.ok()) << c.body.constData();
        const ChatHistoryData &d = out.value();
        ASSERT_EQ(d.messages.size(), c.messages);
        // Only the one-message page is checked field by field. The empty page just has to decode
        // to no messages.
        if (c.messages == 1) {
            EXPECT_EQ(d.total_records, 31);
            EXPECT_EQ(d.limit, 1);
            EXPECT_EQ(d.offset, 30);
        }
    }

    // A missing reply fails too.
    NetworkService down(QString("http://127.0.0.1:%1").arg(closedPort()));
    Outcome<ChatHistoryData> failed;
    down.fetchChatHistory("42", 50, 0, failed.completion());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.ok());
}

TEST_F(ChatHistoryReportTest, IssueReportRequests)
{
    struct Case
    {
        std::optional<QString> email;
        QJsonObject expected;
    };
    const QString issue = "  The app CRASHES\nwhen I talk ";
    // A missing email and an empty one both leave the "email" key out. A given email is sent
    // lowercased, while the issue text keeps its spaces, case and newline.
    const Case cases[] = {
        {std::nullopt, {{"user_id", "42"}, {"issue", issue}}},
        {QString(""), {{"user_id", "42"}, {"issue", issue}}},
        {QString("Ann.Lee@Example.COM"), {{"user_id", "42"}, {"issue", issue}, {"email", "ann.lee@example.com"}}},
    };
    for (const Case &c : cases) {
        Outcome<IssueReportResponse> out;
        service->reportIssue("42", c.email, issue, out.completion());
        ASSERT_TRUE(out.wait());
        const auto request = server.requests().last();
        EXPECT_EQ(request.path, "/Brindlecove/php/user_issue_report.php");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.json(), c.expected);
        EXPECT_TRUE(out.ok());
    }
}

TEST_F(ChatHistoryReportTest, IssueReportReplies)
{
    struct Case
    {
        QByteArray body;
        std::optional<IssueReportResponse> expected;  // null: fails with the decoder's error
        bool decodeErrorLogged;
    };
    // Loose types are accepted with a decode error logged. 1 and 1.0 read as true, while 0 and
    // "yes" read as false, unlike the chat reply, and {} reads as false. Numeric report ids 9, 17
    // and 17.0 become "9" and "17", while 2.5 and a numeric message are dropped. Only a top-level
    // array or an HTML body fails, as Decoding.
    const Case cases[] = {
        {R"({"success":true,"message":"Thanks","report_id":"R-1"})", IssueReportResponse{true, "Thanks", "R-1"}, false},
        {R"({"success":false,"report_id":9})", IssueReportResponse{false, std::nullopt, "9"}, false},
        {R"({"success":1,"message":"Thanks","report_id":17})", IssueReportResponse{true, "Thanks", "17"}, true},
        {R"({"success":1.0,"report_id":17.0})", IssueReportResponse{true, std::nullopt, "17"}, true},
        {R"({"success":"yes","message":"m"})", IssueReportResponse{false, "m", std::nullopt}, true},
        {R"({"success":0,"report_id":"R"})", IssueReportResponse{false, std::nullopt, "R"}, true},
        {R"({"success":true,"message":5,"report_id":2.5})", IssueReportResponse{true, std::nullopt, std::nullopt}, true},
        {R"({})", IssueReportResponse{false, std::nullopt, std::nullopt}, true},
        {R"([{"success":true}])", std::nullopt, true},
        {"<html>oops</html>", std::nullopt, true},
    };
    for (const Case &c : cases) {
        server.setReply("user_issue_report.php", Reply::json(c.body));
        log.clear();
        Outcome<IssueReportResponse> out;
        service->reportIssue("42", std::nullopt, "x", out.completion());
        ASSERT_TRUE(out.wait());
        // The whole body is logged first whether or not it decodes.
        EXPECT_EQ(log.lines().value(0), "📥 Report issue response: " + QString::fromUtf8(c.body));
        EXPECT_EQ(log.lines().size() == 2 && log.lines()[1].startsWith("❌ Report issue decode error: "),
                  c.decodeErrorLogged)
            << c.body.constData();
        if (!c.expected) {
            ASSERT_FALSE(out.ok()) << c.body.constData();
            EXPECT_EQ(out.result->error().kind(), ServiceError::Kind::Decoding);
            continue;
        }
        ASSERT_TRUE(out.ok()) << c.body.constData();
        EXPECT_EQ(out.value().success, c.expected->success) << c.body.constData();
        EXPECT_EQ(out.value().message, c.expected->message) << c.body.constData();
        EXPECT_EQ(out.value().report_id, c.expected->report_id) << c.body.constData();
    }

    // The reply is logged whole, however long.
    const QByteArray longBody = R"({"success":true,"message":")" + QByteArray(3000, 'm') + R"("})";
    server.setReply("user_issue_report.php", Reply::json(longBody));
    log.clear();
    Outcome<IssueReportResponse> out;
    service->reportIssue("42", std::nullopt, "x", out.completion());
    ASSERT_TRUE(out.wait());
    EXPECT_EQ(log.lines().value(0), "📥 Report issue response: " + QString::fromUtf8(longBody));
}

}  // namespace
