#pragma once

#include "platform/Log.h"
#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QThreadPool;

// The client of the service's web server. Every operation builds one request, starts it and later calls its
// completion exactly once, on the main thread, with the operation's value or a ServiceError. Nothing is
// retried, cached by the client, queued or cancelled. Operations may be called from any thread.
//
// A long reply body is read (JSON parsing and decoding) on a worker thread, so that no reply's size keeps the
// main thread busy; completions still run in the order the replies came in. None runs once the client is
// destroyed.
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
    // Bodies up to this long are read on the main thread as they come in: a few milliseconds at most.
    static constexpr qint64 kReadAtOnceBytes = 256 * 1024;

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
        int httpStatus = 0;                           // and the HTTP status
    };
    // What to do with a reply, in two steps: `read` makes what the caller is given from the reply, on a
    // worker thread when the body is long, so it must use nothing but the reply and its own arguments (the
    // lines it adds to `log` are written on the main thread); `deliver` hands that over on the main thread.
    template<class V>
    struct ReplyReading
    {
        std::function<V(const Reply &, QStringList &log)> read;
        std::function<void(V)> deliver;
    };
    // The same with the value's type erased: read() keeps the value for deliver().
    struct ReplyJob
    {
        std::function<void(const Reply &)> read;
        std::function<void()> deliver;
    };
    template<class V>
    static ReplyJob job(ReplyReading<V> reading);

    // Sends one request and hands its reply to `job` (read, then delivered on the main thread). `body` is
    // sent with POST (and `contentType`); an empty contentType with no body means GET.
    void send(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs, ReplyJob job);
    void sendJson(const QString &endpoint, const QJsonObject &members, int timeoutMs, ReplyJob job);
    QUrl endpointUrl(const QString &endpointAndQuery) const { return QUrl(m_baseURL + endpointAndQuery); }

    // Like send, with a body of known size that `openBody` makes on the main thread when the request starts;
    // the body is read from the device as it is sent.
    using BodyOpener = std::function<std::unique_ptr<QIODevice>()>;
    void sendStreamed(const QUrl &url, const QByteArray &contentType, BodyOpener openBody, int timeoutMs,
                      ReplyJob job);

private:
    using ReplyHandler = std::function<void(const Reply &)>;

    void start(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs,
               const ReplyHandler &handler);
    void startStreamed(const QUrl &url, const QByteArray &contentType, const BodyOpener &openBody, int timeoutMs,
                       const ReplyHandler &handler);
    // Checks the address, then sets up and starts the request through `post`.
    void startRequest(const QUrl &url, const QByteArray &contentType, int timeoutMs, const ReplyHandler &handler,
                      const std::function<QNetworkReply *(QNetworkRequest &)> &post);

    // Reads `reply` now or on the worker, and delivers every result that is ready in turn.
    void receive(Reply reply, const ReplyJob &job);
    void deliverReady();

    QString m_baseURL;
    QNetworkAccessManager *m_manager;
    std::function<QString()> m_userIdProvider;
    // Replies that came in and are not delivered yet, oldest first; `ready` once read.
    struct Arrived
    {
        std::function<void()> deliver;
        std::shared_ptr<std::atomic<bool>> ready;
    };
    std::deque<Arrived> m_arrived;
    // Reads long bodies one at a time, in the order they came in.
    QThreadPool *m_readers;
};

template<class V>
NetworkService::ReplyJob NetworkService::job(ReplyReading<V> reading)
{
    struct Read
    {
        std::optional<V> value;
        QStringList log;
    };
    auto read = std::make_shared<Read>();
    return {[read, fn = std::move(reading.read)](const Reply &reply) { read->value.emplace(fn(reply, read->log)); },
            [read, deliver = std::move(reading.deliver)] {
                for (const QString &line : std::as_const(read->log))
                    parlivo::logLine(line);
                deliver(std::move(*read->value));
            }};
}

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

// The first `count` user-perceived characters of `text` (all of it when shorter), ending before the first
// character longer than kMaxCharacterUnits UTF-16 units (a letter under endless combining marks): no real
// one is that long, and so the cost and the length of the result follow `count`, never the text's length.
constexpr qsizetype kMaxCharacterUnits = 32;
QString firstCharacters(const QString &text, int count);

// The console line for the result of an automatic upload after a dictation.
QString autoUploadResultLine(const Result<NetworkService::UploadResponse> &result);

}  // namespace parlivo
