/*
 * Checks the decoding of server JSON bodies into model types. Each decode function returns a
 * Decoded that holds either a value or an error, and the error text starts with a kind, then " at
 * ", then the path to the failing member. The tests cover optional and null members, strict types
 * that fail the whole body, length limits on names and identifiers, the order of history pages,
 * the lenient report id, the date patterns of cloud recordings and recording identity.
 */
#include "service/ServerModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace parlivo;

namespace {

// Turns a decode result into "ok" or the error text, so that every case can be checked with one
// string-prefix test.
template<class T>
std::string outcome(const Decoded<T> &d)
{
    return d.ok() ? "ok" : d.error().text().toStdString();
}

TEST(ServerModels, AccountEnvelopeMembersAndData)
{
    // Only "success" is required, and absent optional members decode as empty.
    const auto bare = decodeOpenAppResponse(R"({"success": true})");
    ASSERT_TRUE(bare.ok());
    EXPECT_TRUE(bare.value().success);
    EXPECT_FALSE(bare.value().message || bare.value().error || bare.value().data);

    // An optional member set to null decodes the same as an absent one.
    const auto nullData = decodeOpenAppResponse(R"({"success": false, "message": "m", "error": null, "data": null})");
    ASSERT_TRUE(nullData.ok());
    EXPECT_EQ(nullData.value().message, "m");
    EXPECT_FALSE(nullData.value().error || nullData.value().data);

    // Unknown members such as "extra" and "more" are ignored, at the top level and inside data.
    const auto full = decodeOpenAppResponse(
        R"({"success": true, "extra": [1], "data": {"user_id": "42", "user_name": null, "valid": false, "more": {}}})");
    ASSERT_TRUE(full.ok()) << outcome(full);
    EXPECT_EQ(full.value().data->user_id, "42");
    EXPECT_FALSE(full.value().data->user_name);
    EXPECT_EQ(full.value().data->valid, false);

    // 3.0 is accepted as the integer 3 because it is whole. A login_count of 1.5 fails.
    const auto auth = decodeAuthResponse(
        R"({"success": true, "data": {"user_id": "7", "email": "a@b.c", "login_count": 3.0}})");
    ASSERT_TRUE(auth.ok()) << outcome(auth);
    EXPECT_EQ(auth.value().data->login_count, 3);
    EXPECT_FALSE(auth.value().data->user_name);
}

// Every way a body fails, with where the failure is reported.
TEST(ServerModels, FailuresFailTheWholeBody)
{
    // Each case decodes one bad body and gives the start of the error text it must produce.
    struct Case
    {
        const char *name;
        std::function<std::string()> decode;
        std::string expectedStart;  // start of the error text
    };
    // Paths are dotted, with [n] for array elements. A required member that is missing gives
    // keyNotFound, while one that is null gives valueNotFound. A "success" of 1 fails for every
    // response type, so a number is not taken as a bool. Errors about the whole body carry no
    // path.
    const Case cases[] = {
        {"data without user_id", [] { return outcome(decodeOpenAppResponse(R"({"success":true,"data":{"email":"x"}})")); },
         "keyNotFound at data.user_id"},
        {"user_id as number", [] { return outcome(decodeOpenAppResponse(R"({"success":true,"data":{"user_id":42}})")); },
         "typeMismatch at data.user_id"},
        {"optional of wrong type", [] { return outcome(decodeSignupResponse(R"({"success":false,"message":5})")); },
         "typeMismatch at message"},
        {"signup data without email", [] { return outcome(decodeSignupResponse(R"({"success":true,"data":{"user_id":"1"}})")); },
         "keyNotFound at data.email"},
        {"auth email null", [] { return outcome(decodeAuthResponse(R"({"success":true,"data":{"user_id":"1","email":null}})")); },
         "valueNotFound at data.email"},
        {"login_count fractional", [] { return outcome(decodeAuthResponse(R"({"success":true,"data":{"user_id":"1","email":"e","login_count":1.5}})")); },
         "typeMismatch at data.login_count"},
        {"envelope success 1", [] { return outcome(decodeAuthResponse(R"({"success":1})")); }, "typeMismatch at success"},
        {"chat success 1", [] { return outcome(decodeChatResponse(R"({"success":1,"reply":"r"})")); }, "typeMismatch at success"},
        {"history success 1", [] { return outcome(decodeChatHistoryResponse(R"({"success":1})")); }, "typeMismatch at success"},
        {"report success 1", [] { return outcome(decodeIssueReportResponse(R"({"success":1})")); }, "typeMismatch at success"},
        {"chat without success", [] { return outcome(decodeChatResponse(R"({"reply":"r"})")); }, "keyNotFound at success"},
        {"chat record_id string", [] { return outcome(decodeChatResponse(R"({"success":true,"record_id":"5"})")); },
         "typeMismatch at record_id"},
        {"history message id as number",
         [] {
             return outcome(decodeChatHistoryResponse(
                 R"({"success":true,"data":{"messages":[{"id":1,"record_id":1,"message":"m","is_user":true,"timestamp":"t","formatted_time":"f"}],"total_records":1,"limit":50,"offset":0,"has_more":false}})"));
         },
         "typeMismatch at data.messages[0].id"},
        {"history page without has_more",
         [] {
             return outcome(decodeChatHistoryResponse(
                 R"({"success":true,"data":{"messages":[],"total_records":0,"limit":50,"offset":0}})"));
         },
         "keyNotFound at data.has_more"},
        {"history messages not an array",
         [] {
             return outcome(decodeChatHistoryResponse(
                 R"({"success":true,"data":{"messages":{},"total_records":0,"limit":50,"offset":0,"has_more":false}})"));
         },
         "typeMismatch at data.messages"},
        {"report message number", [] { return outcome(decodeIssueReportResponse(R"({"success":true,"message":5})")); },
         "typeMismatch at message"},
        {"cloud recording without user_id", [] { return outcome(decodeCloudRecording(R"({"sound_id":1})")); },
         "keyNotFound at user_id"},
        {"top-level array", [] { return outcome(decodeChatResponse("[]")); }, "typeMismatch: expected an object"},
        {"empty body", [] { return outcome(decodeOpenAppResponse("")); }, "dataCorrupted: the body is not valid JSON"},
        {"HTML", [] { return outcome(decodeChatResponse("<html>oops</html>")); }, "dataCorrupted"},
    };
    for (const Case &c : cases) {
        const std::string text = c.decode();
        // `rfind(prefix, 0) == 0` is true only when the text starts with the expected prefix.
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << c.name << ": " << text;
    }
}

// Names and identifiers that are stored, shown or put into addresses have a length limit: one longer fails
// the body like any other bad member.
TEST(ServerModels, NamesAndIdentifiersAreBounded)
{
    // Bodies are built through QJsonDocument so that very long strings are encoded correctly.
    const auto openApp = [](const QString &id) {
        return outcome(decodeOpenAppResponse(QJsonDocument(QJsonObject{
            {"success", true}, {"data", QJsonObject{{"user_id", id}}}}).toJson()));
    };
    const auto auth = [](const QString &id, const QString &name, const QString &email) {
        return outcome(decodeAuthResponse(QJsonDocument(QJsonObject{
            {"success", true}, {"data", QJsonObject{{"user_id", id}, {"user_name", name}, {"email", email}}}}).toJson()));
    };
    const auto signup = [](const QString &email) {
        return outcome(decodeSignupResponse(QJsonDocument(QJsonObject{
            {"success", true}, {"data", QJsonObject{{"user_id", "1"}, {"email", email}}}}).toJson()));
    };
    const auto history = [](const QString &id) {
        const QJsonObject message{{"id", id}, {"record_id", 1}, {"message", "m"}, {"is_user", true},
                                  {"timestamp", "t"}, {"formatted_time", "f"}};
        return outcome(decodeChatHistoryResponse(QJsonDocument(QJsonObject{
            {"success", true},
            {"data", QJsonObject{{"messages", QJsonArray{message}}, {"total_records", 1}, {"limit", 50},
                                 {"offset", 0}, {"has_more", false}}}}).toJson()));
    };
    // The limits are 256 characters for ids and names and 320 for e-mails. 308 characters plus a
    // 12-character domain part gives 320.
    const QString id256(256, '7'), name256(256, 'n'), email320 = QString(308, 'e') + "@example.com";
    const struct
    {
        const char *name;
        std::string outcome;
        std::string expectedStart;  // "ok" when it decodes
    } cases[] = {
        {"user id of 256", openApp(id256), "ok"},
        {"user id of 257", openApp(id256 + "7"), "dataCorrupted at data.user_id: longer than 256 characters (257)"},
        {"user id of 3 MB", openApp(QString(3'000'000, '7')), "dataCorrupted at data.user_id: longer than 256"},
        {"login at the limits", auth(id256, name256, email320), "ok"},
        {"login id", auth(id256 + "7", "Ann", "a@b.c"), "dataCorrupted at data.user_id"},
        {"login name", auth("1", name256 + "n", "a@b.c"), "dataCorrupted at data.user_name"},
        {"login e-mail", auth("1", "Ann", "e" + email320), "dataCorrupted at data.email: longer than 320"},
        {"sign-up e-mail", signup("e" + email320), "dataCorrupted at data.email"},
        {"history message id of 256", history(id256), "ok"},
        {"history message id of 257", history(id256 + "7"), "dataCorrupted at data.messages[0].id"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.outcome.rfind(c.expectedStart, 0), 0u) << c.name << ": " << c.outcome;
}

// Messages keep their array order, a null "error" is accepted, and an unknown member in a message
// is ignored.
TEST(ServerModels, HistoryPageDecodesInOrder)
{
    const auto page = decodeChatHistoryResponse(
        R"({"success":true,"error":null,"data":{"messages":[
              {"id":"a","record_id":3,"message":"hi","is_user":true,"timestamp":"t1","formatted_time":"f1"},
              {"id":"b","record_id":3,"message":"yo","is_user":false,"timestamp":"t2","formatted_time":"f2","x":1}],
            "total_records":9,"limit":2,"offset":4,"has_more":true}})");
    ASSERT_TRUE(page.ok()) << outcome(page);
    const ChatHistoryData &d = *page.value().data;
    ASSERT_EQ(d.messages.size(), 2);
    EXPECT_EQ(d.messages[0].id, "a");
    EXPECT_TRUE(d.messages[0].is_user);
    EXPECT_EQ(d.messages[1].message, "yo");
    EXPECT_EQ(d.messages[1].formatted_time, "f2");
    EXPECT_EQ(d.total_records, 9);
    EXPECT_EQ(d.offset, 4);
    EXPECT_TRUE(d.has_more);
}

// report_id is lenient. An integer or whole-valued number becomes its decimal text, so 17.0 gives
// "17", and a string is kept as it is. Null, absent, bool, fractional and object values give no
// id, yet the body still decodes, unlike other bad members.
TEST(ServerModels, IssueReportIdIsTextOrInteger)
{
    struct Case
    {
        const char *body;
        std::optional<QString> reportId;
    };
    const Case cases[] = {
        {R"({"success":true,"report_id":17})", "17"},
        {R"({"success":true,"report_id":17.0})", "17"},
        {R"({"success":true,"report_id":"R-17"})", "R-17"},
        {R"({"success":true,"report_id":null})", std::nullopt},
        {R"({"success":true})", std::nullopt},
        {R"({"success":true,"report_id":true})", std::nullopt},
        {R"({"success":true,"report_id":1.5})", std::nullopt},
        {R"({"success":true,"report_id":{}})", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto d = decodeIssueReportResponse(c.body);
        ASSERT_TRUE(d.ok()) << c.body;
        EXPECT_EQ(d.value().report_id, c.reportId) << c.body;
    }
    const auto withMessage = decodeIssueReportResponse(R"({"success":false,"message":"Thanks"})");
    ASSERT_TRUE(withMessage.ok());
    EXPECT_FALSE(withMessage.value().success);
    EXPECT_EQ(withMessage.value().message, "Thanks");
}

// Space-separated forms, with or without milliseconds, are read as local time. 'T' forms need a
// zone, which may be +0000, +0200, -04:30 or Z, and all of them name the same instant. So
// 12:20:30+0200 equals 10:20:30 UTC.
TEST(ServerModels, CreatedDateTriesTheFourPatternsInOrder)
{
    const QDate day(2024, 5, 1);
    const QDateTime localMs(day, QTime(10, 20, 30, 123), Qt::LocalTime);
    const QDateTime local(day, QTime(10, 20, 30), Qt::LocalTime);
    const QDateTime utcMs(day, QTime(10, 20, 30, 123), Qt::UTC);
    const QDateTime utc(day, QTime(10, 20, 30), Qt::UTC);
    struct Case
    {
        std::optional<QString> text;
        std::optional<QDateTime> expected;
    };
    // An impossible date such as 30 February, a leading space, an empty text or an absent value
    // gives no date.
    const Case cases[] = {
        {"2024-05-01 10:20:30.123", localMs},
        {"2024-05-01 10:20:30", local},
        {"2024-05-01T10:20:30.123+0000", utcMs},
        {"2024-05-01T10:20:30+0000", utc},
        {"2024-05-01T12:20:30+0200", utc},
        {"2024-05-01T05:50:30-04:30", utc},
        {"2024-05-01T10:20:30Z", utc},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:20:30", std::nullopt},        // the 'T' forms need a zone
        {"2024-05-01 10:20:30+0000", std::nullopt},   // the space forms take none
        {"2024-02-30 10:20:30", std::nullopt},
        {" 2024-05-01 10:20:30", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        CloudRecording r;
        r.created_at = c.text;
        const std::optional<QDateTime> got = r.createdDate();
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text.value_or("<absent>").toStdString();
        if (got) {
            // Instants are compared as milliseconds since the epoch, so local and UTC values match
            // whenever they name the same moment.
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text->toStdString();
        }
    }
    // Exactly four formatters exist, one for each pattern in the table.
    EXPECT_EQ(CloudRecording::dateFormatters().size(), 4);
}

// Two recordings with the same sound_id have the same id(), even when their other members differ.
TEST(ServerModels, CloudRecordingIdentityIsSoundId)
{
    const auto a = decodeCloudRecording(
        R"({"sound_id":17,"user_id":"u","duration_seconds":2,"translate_text":"hello","file_size":10,"created_at":null})");
    const auto b = decodeCloudRecording(R"({"sound_id":17,"user_id":"other"})");
    ASSERT_TRUE(a.ok()) << outcome(a);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a.value().id(), b.value().id());
    // An integer duration of 2 is read as 2.0, and a null created_at gives no date.
    EXPECT_EQ(a.value().duration_seconds, 2.0);
    EXPECT_EQ(a.value().translate_text, "hello");
    EXPECT_FALSE(a.value().createdDate());
    // sound_id must be a number: the text "17" fails the whole body.
    EXPECT_FALSE(decodeCloudRecording(R"({"sound_id":"17","user_id":"u"})").ok());
}

}  // namespace
