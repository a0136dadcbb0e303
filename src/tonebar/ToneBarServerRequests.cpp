/*
 * Builds the tone bar's two JSON requests, sends them through a subclass of the service client,
 * and turns the replies into outcomes the tone bar applies. The transport's read step pre-parses
 * the body when there was no transport error, and its completion hands the reply to the caller's
 * handler. Each reader then checks in a fixed order: transport error, JSON parse error, a
 * top-level value that isn't an object, the success flag, and finally the payload. Each case gives
 * its own console line and user-facing reason. A body without a pre-parse is parsed when it is
 * read.
 */
#include "tonebar/ToneBarServerRequests.h"

#include "service/NetworkService.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace parlivo;

// The service client's transport (address check, time-out, redirects, main-thread completions), opened up
// for the tone bar's two endpoints. The body is parsed where the client reads replies: off the main thread
// when it is long.
class ToneBarServerRequests::Transport final : public NetworkService
{
public:
    using NetworkService::NetworkService;

    void send(const QString &endpoint, const QJsonObject &members, Handler handler)
    {
        auto read = [](const Reply &reply, QStringList &) {
            ToneBarServerReply received{reply.error, reply.body, std::nullopt};
            // On a transport error, parsed stays empty. The readers return on the error before
            // they would parse the body.
            if (!reply.error)
                received.parsed = parseToneBarBody(reply.body);
            return received;
        };
        sendJson(endpoint, members, NetworkService::kRequestTimeoutMs,
                 job<ToneBarServerReply>({read, [handler = std::move(handler)](ToneBarServerReply reply) {
                                              handler(reply);
                                          }}));
    }
};

ToneBarServerRequests::ToneBarServerRequests(const QString &serviceAddress)
    : m_transport(std::make_unique<Transport>(serviceAddress))
{
}

ToneBarServerRequests::~ToneBarServerRequests() = default;

QString ToneBarServerRequests::baseURL() const
{
    return m_transport->baseURL();
}

void ToneBarServerRequests::requestToneOptions(const QString &userId, const QString &prompt, Handler handler)
{
    m_transport->send("get_mobile_answer.php", toneOptionsRequestBody(userId, prompt), std::move(handler));
}

void ToneBarServerRequests::requestTranslation(const QString &userId, const QString &prompt,
                                               const QString &targetCode, Handler handler)
{
    m_transport->send("translate.php", translationRequestBody(userId, prompt, targetCode), std::move(handler));
}

QJsonObject parlivo::toneOptionsRequestBody(const QString &userId, const QString &prompt)
{
    return {{"user_id", userId}, {"prompt", prompt}};
}

QJsonObject parlivo::translationRequestBody(const QString &userId, const QString &prompt, const QString &targetCode)
{
    // The same two members as the rewrite body, plus the target language's code under "to".
    return {{"user_id", userId}, {"prompt", prompt}, {"to", targetCode}};
}

ToneBarParsedBody parlivo::parseToneBarBody(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A parse error gives a non-empty failure and no object. Valid JSON that isn't an object, such
    // as an array, gives an empty failure and no object, which the readers report as "not an
    // object".
    if (error.error != QJsonParseError::NoError)
        return {error.errorString(), std::nullopt};
    if (!doc.isObject())
        return {{}, std::nullopt};
    return {{}, doc.object().toVariantMap()};
}

namespace {

ToneBarParsedBody parsedBody(const ToneBarServerReply &reply)
{
    // Parses here only when the reply arrives without a parse, as after a transport error or from
    // a reply built without the read step.
    return reply.parsed ? *reply.parsed : parseToneBarBody(reply.body);
}

// The member when it is a JSON string.
std::optional<QString> textMember(const QVariantMap &object, const QString &key)
{
    const QVariant value = object.value(key);
    // Only a JSON string counts. A number, null or nested value gives nullopt instead of being
    // converted to text.
    return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool succeeded(const QVariantMap &object)
{
    const QVariant success = object.value("success");
    // Only a JSON true counts. A "true" string or the number 1 reads as failure.
    return success.typeId() == QMetaType::Bool && success.toBool();
}

QString serverReason(const QVariantMap &object)
{
    // A missing or non-string "error" member gives "Unknown error".
    return textMember(object, "error").value_or(QStringLiteral("Unknown error"));
}

}  // namespace

ToneOptionsOutcome parlivo::readToneOptionsReply(const ToneBarServerReply &reply)
{
    if (reply.error) {
        const QString description = reply.error->localizedDescription();
        // The transport's description goes both into the log line and into the reason shown to the
        // user.
        return {std::nullopt, "❌ ToneBar API error: " + description, description};
    }
    const ToneBarParsedBody parsed = parsedBody(reply);
    if (!parsed.failure.isEmpty())
        return {std::nullopt, "❌ ToneBar: JSON parsing error: " + parsed.failure, QStringLiteral("Invalid response")};
    if (!parsed.object)
        return {std::nullopt, QStringLiteral("❌ ToneBar: JSON parsing error: not an object"),
                QStringLiteral("Invalid response")};
    const QVariantMap &object = *parsed.object;
    // For example, {"success": false, "error": "quota"} logs "❌ ToneBar API error: quota" and
    // gives the reason "quota".
    if (!succeeded(object)) {
        const QString reason = serverReason(object);
        return {std::nullopt, "❌ ToneBar API error: " + reason, reason};
    }

    // The service's key "social post" maps to ToneOption::social. Every key is inserted, so a
    // successful reply always yields all six entries, even when none of its members are strings.
    static const std::pair<const char *, ToneOption> members[] = {
        {"grammar", ToneOption::grammar}, {"funny", ToneOption::funny},        {"formal", ToneOption::formal},
        {"casual", ToneOption::casual},   {"social post", ToneOption::social}, {"polite", ToneOption::polite},
    };
    QMap<ToneOption, QString> texts;
    for (const auto &[key, tone] : members)
        texts.insert(tone, textMember(object, QLatin1String(key)).value_or(QString()));
    return {texts, QStringLiteral("✅ ToneBar: Received all tone options"), {}};
}

TranslationOutcome parlivo::readTranslationReply(const ToneBarServerReply &reply)
{
    if (reply.error) {
        const QString description = reply.error->localizedDescription();
        return {"Translation failed: " + description, "❌ ToneBar Translation error: " + description};
    }
    const ToneBarParsedBody parsed = parsedBody(reply);
    if (!parsed.failure.isEmpty())
        return {QStringLiteral("Translation failed: Invalid response"),
                "❌ ToneBar: JSON parsing error: " + parsed.failure};
    if (!parsed.object)
        return {QStringLiteral("Translation failed: Invalid response"),
                QStringLiteral("❌ ToneBar: JSON parsing error: not an object")};
    const QVariantMap &object = *parsed.object;
    if (!succeeded(object)) {
        const QString reason = serverReason(object);
        return {"Translation failed: " + reason, "❌ ToneBar API error: " + reason};
    }
    const std::optional<QString> text = textMember(object, "translated_text");
    // An empty translated_text counts as a failure. Every path fills translatedText, the failures
    // with a "Translation failed: " message, so the field is always text to show. Only the
    // empty-response case writes no console line.
    if (text && !text->isEmpty())
        return {*text, QStringLiteral("✅ ToneBar: Translation received")};
    return {QStringLiteral("Translation failed: Empty response"), {}};
}
