#pragma once

#include "service/ServiceError.h"
#include "llm/ToneOption.h"

#include <QByteArray>
#include <QMap>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A reply body read as JSON: the parse error's text (empty when it parsed), and the top-level object's
// members when it is one, their texts already made (so that reading a long one costs nothing more).
struct ToneBarParsedBody
{
    QString failure;
    std::optional<QVariantMap> object;
};

// What came back for one tone-bar request: a transport failure, or the body whatever the HTTP status.
struct ToneBarServerReply
{
    std::optional<parlivo::ServiceError> error;
    QByteArray body;
    // The body already parsed (off the main thread when it is long); parsed from `body` when absent.
    std::optional<ToneBarParsedBody> parsed;
};

// Sends the tone bar's two requests to the service ("get_mobile_answer.php", "translate.php") with the
// service client's conventions: JSON POST, 60 s time-out, https (or loopback http) only. Each handler runs
// once, on the main thread, unless this object is destroyed first. Lives on the main thread.
class ToneBarServerRequests
{
public:
    // serviceAddress: the origin, e.g. parlivo::serviceBaseAddress().
    explicit ToneBarServerRequests(const QString &serviceAddress);
    virtual ~ToneBarServerRequests();

    // The origin followed by "/Brindlecove/php/".
    QString baseURL() const;

    using Handler = std::function<void(const ToneBarServerReply &)>;
    virtual void requestToneOptions(const QString &userId, const QString &prompt, Handler handler);
    virtual void requestTranslation(const QString &userId, const QString &prompt, const QString &targetCode,
                                    Handler handler);

private:
    class Transport;
    std::unique_ptr<Transport> m_transport;
};

namespace parlivo {

QJsonObject toneOptionsRequestBody(const QString &userId, const QString &prompt);
QJsonObject translationRequestBody(const QString &userId, const QString &prompt, const QString &targetCode);
ToneBarParsedBody parseToneBarBody(const QByteArray &body);

// How a rewrite reply changes the tone bar: the six texts on success (a missing or non-text member gives
// an empty text), otherwise the reason it failed; and the console line to write (empty: none).
struct ToneOptionsOutcome
{
    std::optional<QMap<ToneOption, QString>> toneTexts;
    QString logLine;
    QString failureReason;
};
ToneOptionsOutcome readToneOptionsReply(const ToneBarServerReply &reply);

// How a translation reply changes the tone bar: the new translated text or failure message, and the console
// line to write (empty: none).
struct TranslationOutcome
{
    std::optional<QString> translatedText;
    QString logLine;
};
TranslationOutcome readTranslationReply(const ToneBarServerReply &reply);

}  // namespace parlivo
