// The tone bar's two server requests: what goes over the wire to the test server, and how every kind of
// reply is read.
#include "fixtures/test_service_server/TestServiceServer.h"
#include "support/TestUtil.h"
#include "tonebar/ToneBarServerRequests.h"

#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace parlivo;
using testserver::Reply;

namespace {

ToneBarServerReply body(const QByteArray &bytes)
{
    return {std::nullopt, bytes, std::nullopt};
}

struct Received
{
    std::optional<ToneBarServerReply> reply;
    int calls = 0;
    ToneBarServerRequests::Handler handler()
    {
        return [this](const ToneBarServerReply &r) {
            ++calls;
            reply = r;
        };
    }
};

TEST(ToneBarServerRequests, SendsJsonPostsToTheTwoEndpoints)
{
    testserver::TestServiceServer server;
    ASSERT_TRUE(server.listen());
    ToneBarServerRequests requests(server.baseAddress());
    EXPECT_EQ(requests.baseURL(), server.baseAddress() + "/Brindlecove/php/");

    Received rewrite, translation;
    requests.requestToneOptions("42", "  hi there\n", rewrite.handler());
    requests.requestTranslation("42", "hi there", "zh-TW", translation.handler());
    ASSERT_TRUE(testutil::waitUntil([&] { return rewrite.calls && translation.calls; }));

    const auto rewrites = server.requestsTo("get_mobile_answer.php");
    ASSERT_EQ(rewrites.size(), 1);
    EXPECT_EQ(rewrites[0].method, "POST");
    EXPECT_EQ(rewrites[0].header("Content-Type"), "application/json");
    EXPECT_EQ(rewrites[0].json(), (QJsonObject{{"user_id", "42"}, {"prompt", "  hi there\n"}}));
    const auto translations = server.requestsTo("translate.php");
    ASSERT_EQ(translations.size(), 1);
    EXPECT_EQ(translations[0].json(), (QJsonObject{{"user_id", "42"}, {"prompt", "hi there"}, {"to", "zh-TW"}}));

    // The default server's answers read as successes.
    const ToneOptionsOutcome tones = readToneOptionsReply(*rewrite.reply);
    ASSERT_TRUE(tones.toneTexts.has_value());
    EXPECT_EQ(tones.toneTexts->value(ToneOption::social), "[social post]   hi there\n");
    EXPECT_EQ(readTranslationReply(*translation.reply).translatedText, "[zh-TW] hi there");
    EXPECT_EQ(rewrite.calls, 1);
}

TEST(ToneBarServerRequests, ErrorStatusIsReadByItsBodyAndRefusedConnectionIsATransportError)
{
    testserver::TestServiceServer server;
    ASSERT_TRUE(server.listen());
    server.setReply("translate.php", Reply::json(QJsonObject{{"success", false}, {"error", "quota"}}, 429));
    ToneBarServerRequests requests(server.baseAddress());
    Received received;
    requests.requestTranslation("1", "x", "de", received.handler());
    ASSERT_TRUE(testutil::waitUntil([&] { return received.calls > 0; }));
    EXPECT_EQ(readTranslationReply(*received.reply).translatedText, "Translation failed: quota");

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    ToneBarServerRequests nowhere("http://127.0.0.1:" + QString::number(closed));
    Received refused;
    nowhere.requestToneOptions("1", "x", refused.handler());
    ASSERT_TRUE(testutil::waitUntil([&] { return refused.calls > 0; }));
    ASSERT_TRUE(refused.reply->error.has_value());
    EXPECT_TRUE(readToneOptionsReply(*refused.reply).logLine.startsWith("❌ ToneBar API error: "));
}

TEST(ToneBarServerRequests, LongRepliesArriveParsedAndReadAsShortOnes)
{
    testserver::TestServiceServer server;
    ASSERT_TRUE(server.listen());
    const QString text = QString(100'000, QChar(u'ß'));
    server.setReply("get_mobile_answer.php",
                    Reply::json(QJsonObject{{"success", true}, {"grammar", text}, {"funny", text}, {"polite", 7}}));
    server.setReply("translate.php", Reply::json("[" + QByteArray(300'000, ' ') + "]"));
    ToneBarServerRequests requests(server.baseAddress());
    Received rewrite, translation;
    requests.requestToneOptions("1", "x", rewrite.handler());
    requests.requestTranslation("1", "x", "de", translation.handler());
    ASSERT_TRUE(testutil::waitUntil([&] { return rewrite.calls && translation.calls; }));

    ASSERT_TRUE(rewrite.reply->parsed.has_value());
    const ToneOptionsOutcome tones = readToneOptionsReply(*rewrite.reply);
    ASSERT_TRUE(tones.toneTexts.has_value());
    EXPECT_EQ(tones.toneTexts->value(ToneOption::grammar), text);
    EXPECT_EQ(tones.toneTexts->value(ToneOption::funny), text);
    EXPECT_EQ(tones.toneTexts->value(ToneOption::polite), "");
    // What was parsed gives what the body gives.
    EXPECT_EQ(readTranslationReply(*translation.reply).logLine,
              readTranslationReply(body(translation.reply->body)).logLine);
    EXPECT_EQ(readTranslationReply(*translation.reply).translatedText, "Translation failed: Invalid response");
}

TEST(ToneBarServerRequests, RefusesPlainHttpToOtherHosts)
{
    ToneBarServerRequests requests("http://example.invalid");
    Received received;
    requests.requestTranslation("1", "x", "de", received.handler());
    ASSERT_TRUE(testutil::waitUntil([&] { return received.calls > 0; }));
    ASSERT_TRUE(received.reply->error.has_value());
    EXPECT_EQ(received.reply->error->kind(), ServiceError::Kind::InsecureAddress);
}

TEST(ToneBarReplies, RewriteReplies)
{
    // A full success maps "social post" to the social tone.
    const ToneOptionsOutcome full = readToneOptionsReply(body(
        R"({"success":true,"grammar":"G","formal":"F","social post":"S","casual":"C","funny":"U","polite":"P"})"));
    ASSERT_TRUE(full.toneTexts);
    const QMap<ToneOption, QString> expected{{ToneOption::grammar, "G"}, {ToneOption::formal, "F"},
                                             {ToneOption::social, "S"},  {ToneOption::casual, "C"},
                                             {ToneOption::funny, "U"},   {ToneOption::polite, "P"}};
    EXPECT_EQ(*full.toneTexts, expected);
    EXPECT_EQ(full.logLine, "✅ ToneBar: Received all tone options");

    // Missing, misnamed or non-text members give empty texts; all six tones are written.
    const ToneOptionsOutcome partial =
        readToneOptionsReply(body(R"({"success":true,"grammar":"G","social":"S","funny":7,"polite":null})"));
    ASSERT_TRUE(partial.toneTexts);
    EXPECT_EQ(partial.toneTexts->size(), 6);
    EXPECT_EQ(partial.toneTexts->value(ToneOption::grammar), "G");
    for (ToneOption tone : {ToneOption::social, ToneOption::funny, ToneOption::polite, ToneOption::formal})
        EXPECT_EQ(partial.toneTexts->value(tone, "absent"), "");

    struct Case
    {
        const char *name;
        ToneBarServerReply reply;
        QString logLine;  // ending in "*": a prefix
        QString reason;   // shown after "Rephrase failed: "
    };
    const Case failures[] = {
        {"failure with reason", body(R"({"success":false,"error":"busy"})"), "❌ ToneBar API error: busy", "busy"},
        {"failure without reason", body(R"({"success":false})"), "❌ ToneBar API error: Unknown error", "Unknown error"},
        {"success missing", body(R"({"grammar":"G"})"), "❌ ToneBar API error: Unknown error", "Unknown error"},
        {"success not a Boolean", body(R"({"success":"true","grammar":"G"})"), "❌ ToneBar API error: Unknown error",
         "Unknown error"},
        {"reason not a text", body(R"({"success":false,"error":5})"), "❌ ToneBar API error: Unknown error",
         "Unknown error"},
        {"not JSON", body("<html>oops</html>"), "❌ ToneBar: JSON parsing error: *", "Invalid response"},
        {"empty body", body(""), "❌ ToneBar: JSON parsing error: *", "Invalid response"},
        {"JSON array", body("[1,2]"), "❌ ToneBar: JSON parsing error: not an object", "Invalid response"},
        {"transport", {ServiceError::timedOut(), {}, std::nullopt}, "❌ ToneBar API error: The request timed out.",
         "The request timed out."},
    };
    for (const Case &c : failures) {
        const ToneOptionsOutcome outcome = readToneOptionsReply(c.reply);
        EXPECT_FALSE(outcome.toneTexts.has_value()) << c.name;
        EXPECT_EQ(outcome.failureReason, c.reason) << c.name;
        if (c.logLine.endsWith('*'))
            EXPECT_TRUE(outcome.logLine.startsWith(c.logLine.chopped(1))) << c.name << ": " << outcome.logLine.toStdString();
        else
            EXPECT_EQ(outcome.logLine, c.logLine) << c.name;
    }
}

TEST(ToneBarReplies, TranslationReplies)
{
    struct Case
    {
        const char *name;
        ToneBarServerReply reply;
        std::optional<QString> text;
        QString logLine;              // ending in "*": a prefix
    };
    const Case cases[] = {
        {"success", body(R"({"success":true,"translated_text":"  Hallo \n"})"), "  Hallo \n",
         "✅ ToneBar: Translation received"},
        {"empty translation", body(R"({"success":true,"translated_text":""})"), "Translation failed: Empty response", ""},
        {"missing translation", body(R"({"success":true})"), "Translation failed: Empty response", ""},
        {"non-text translation", body(R"({"success":true,"translated_text":3})"), "Translation failed: Empty response", ""},
        {"failure with reason", body(R"({"success":false,"error":"bad language"})"),
         "Translation failed: bad language", "❌ ToneBar API error: bad language"},
        {"failure without reason", body(R"({"success":false})"), "Translation failed: Unknown error",
         "❌ ToneBar API error: Unknown error"},
        {"not JSON", body("Internal Server Error"), "Translation failed: Invalid response",
         "❌ ToneBar: JSON parsing error: *"},
        {"empty body", body(""), "Translation failed: Invalid response", "❌ ToneBar: JSON parsing error: *"},
        {"JSON array", body(R"(["x"])"), "Translation failed: Invalid response",
         "❌ ToneBar: JSON parsing error: not an object"},
        {"time-out", {ServiceError::timedOut(), {}, std::nullopt}, "Translation failed: The request timed out.",
         "❌ ToneBar Translation error: The request timed out."},
    };
    for (const Case &c : cases) {
        const TranslationOutcome outcome = readTranslationReply(c.reply);
        EXPECT_EQ(outcome.translatedText, c.text) << c.name;
        if (c.logLine.endsWith('*'))
            EXPECT_TRUE(outcome.logLine.startsWith(c.logLine.chopped(1))) << c.name << ": " << outcome.logLine.toStdString();
        else
            EXPECT_EQ(outcome.logLine, c.logLine) << c.name;
    }
}

}  // namespace
