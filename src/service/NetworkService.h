#pragma once

#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The client of the service's web server. Every operation builds one request, starts it and later calls its
// completion exactly once, on the main thread, with the operation's value or a ServiceError. Nothing is
// retried, cached by the client, queued or cancelled. Operations may be called from any thread.
class NetworkService : public QObject
{
    Q_OBJECT
public:
    template<class T>
    using Completion = std::function<void(parlivo::Result<T>)>;

    // The reply of "upload_sound_text.php".
    struct UploadResponse
    {
        bool success = false;
        std::optional<qint64> sound_id;
        std::optional<QString> user_id;
        std::optional<QString> file_name;
        std::optional<QString> transcribed_text;
        std::optional<QString> detected_language;
        std::optional<QString> processing_status;
        std::optional<QString> error_message;
        std::optional<QString> message;
    };

    // Time-outs: the longest wait for the next data of a reply, and the deadline for the whole exchange. A
    // request body adds the time it takes to send at kSlowestSendBytesPerSecond to the deadline, so a long
    // recording can still be uploaded over a slow line.
    static constexpr int kRequestTimeoutMs = 60'000;
    static constexpr int kOpenAppTimeoutMs = 10'000;
    static constexpr int kChatTimeoutMs = 120'000;
    static constexpr qint64 kSlowestSendBytesPerSecond = 32 * 1024;
    // Every reply is a JSON document: a longer one is cut off and the request fails.
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
    // What the network thread may read ahead of this thread: a reply's memory stays within this of the bound.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    // Talks to parlivo::serviceBaseAddress(); lives on the main thread.
    static NetworkService &shared();

    // serviceAddress: the origin (e.g. "https://host" or a loopback test server's "http://127.0.0.1:port").
    explicit NetworkService(const QString &serviceAddress, QObject *parent = nullptr);
    ~NetworkService() override;

    // The origin followed by "/Brindlecove/php/"; every endpoint's address is this plus its file name.
    QString baseURL() const { return m_baseURL; }

    // Where signup reads the session's current user id from (empty when unset). shared() reads
    // UserSession::shared().
    void setUserIdProvider(std::function<QString()> provider) { m_userIdProvider = std::move(provider); }

    // Account endpoints: the envelope's data on success; otherwise NetworkError::apiError with the server's
    // "message" or the operation's default text.
    virtual void openApp(Completion<parlivo::OpenAppData> completion);
    virtual void signup(const QString &fullName, const QString &email, const QString &password,
                        Completion<parlivo::SignupData> completion);
    virtual void emailLogin(const QString &email, const QString &password, Completion<parlivo::AuthData> completion);
    virtual void verifyEmail(const QString &email, const QString &verificationCode,
                             Completion<parlivo::AuthData> completion);

    // The decoded reply, whatever its "success"; a body that does not decode but carries a "reply" string
    // gives success with that reply.
    virtual void sendChatMessage(const QString &userId, const QString &prompt,
                                 Completion<parlivo::ChatResponse> completion);
    // One page of history. Fails without a reply, and when the reply is no successful page (it does not
    // decode, or says "success" false or holds no "data"): with the server's "error" text when it gives one.
    virtual void fetchChatHistory(const QString &userId, int limit, int offset,
                                  Completion<parlivo::ChatHistoryData> completion);
    // "email" is sent (lower-cased) only when given and not empty. A body that does not decode but is a JSON
    // object is read member by member.
    virtual void reportIssue(const QString &userId, const std::optional<QString> &email, const QString &issue,
                             Completion<parlivo::IssueReportResponse> completion);
    // Sends the recording file as multipart form data (user_id, timestamp, audio), streamed from the file as
    // it is sent. When the file can't be opened the request goes without the audio part. Replies are read
    // like reportIssue's.
    void uploadRecording(const QString &userId, const QString &filePath, Completion<UploadResponse> completion);

protected:
    struct Reply
    {
        std::optional<parlivo::ServiceError> error;  // no reply (transport failure, refused address)
        QByteArray body;                              // otherwise the body, whatever the HTTP status
    };
    using ReplyHandler = std::function<void(const Reply &)>;

    // Sends one request and hands its reply to `handler` on the main thread. `body` is sent with POST
    // (and `contentType`); an empty contentType with no body means GET.
    void send(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs,
              ReplyHandler handler);
    void sendJson(const QString &endpoint, const QJsonObject &members, int timeoutMs, ReplyHandler handler);
    QUrl endpointUrl(const QString &endpointAndQuery) const { return QUrl(m_baseURL + endpointAndQuery); }

    // Like send, with a body of known size that `openBody` makes on the main thread when the request starts;
    // the body is read from the device as it is sent.
    using BodyOpener = std::function<std::unique_ptr<QIODevice>()>;
    void sendStreamed(const QUrl &url, const QByteArray &contentType, BodyOpener openBody, int timeoutMs,
                      ReplyHandler handler);

private:
    void start(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs,
               const ReplyHandler &handler);
    void startStreamed(const QUrl &url, const QByteArray &contentType, const BodyOpener &openBody, int timeoutMs,
                       const ReplyHandler &handler);
    // Checks the address, then sets up and starts the request through `post`.
    void startRequest(const QUrl &url, const QByteArray &contentType, int timeoutMs, const ReplyHandler &handler,
                      const std::function<QNetworkReply *(QNetworkRequest &)> &post);

    QString m_baseURL;
    QNetworkAccessManager *m_manager;
    std::function<QString()> m_userIdProvider;
};

namespace parlivo {

// The body of an upload, byte for byte: parts "user_id", "timestamp" and, when `audio` is given, "audio"
// with `fileName` and "audio/wav"; `boundary` unquoted.
QByteArray buildUploadBody(const QString &userId, const QString &boundary, qint64 timestampMs,
                           const QString &fileName, const QByteArray *audio);
// The same body in the pieces around the audio: everything before it and everything after it.
struct UploadBodyFrame
{
    QByteArray head;
    QByteArray tail;
};
UploadBodyFrame uploadBodyFrame(const QString &userId, const QString &boundary, qint64 timestampMs,
                                const QString &fileName);

// The deadline for a whole exchange with a time-out of `timeoutMs` whose request body has `bodyBytes`.
qint64 exchangeDeadlineMs(int timeoutMs, qint64 bodyBytes);

// Strict reading of an upload reply.
Decoded<NetworkService::UploadResponse> decodeUploadResponse(const QByteArray &body);

// Member-by-member readings of a JSON object that failed strict decoding.
IssueReportResponse readIssueReportLeniently(const QJsonObject &object);
NetworkService::UploadResponse readUploadResponseLeniently(const QJsonObject &object);

// The first `count` user-perceived characters of `text` (all of it when shorter).
QString firstCharacters(const QString &text, int count);

// The console line for the result of an automatic upload after a dictation.
QString autoUploadResultLine(const Result<NetworkService::UploadResponse> &result);

}  // namespace parlivo
