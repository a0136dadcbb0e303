#include "service/NetworkService.h"

#include "platform/Log.h"
#include "service/FileBodyDevice.h"
#include "service/RedirectCheck.h"
#include "service/ServiceAddress.h"
#include "service/UserSession.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <memory>

using namespace parlivo;

namespace {

// Qt reports HTTP error statuses as errors of these kinds; the reply still carries the server's body, and
// the status is never looked at.
bool isHttpStatusError(QNetworkReply::NetworkError code)
{
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError) ||
           code == QNetworkReply::ProtocolInvalidOperationError;
}

// Why a body could not be read: the HTTP error status when the server answered with one (what it sent then
// is rarely meant as a reply), else what the decoder found.
ServiceError unreadableBody(int httpStatus, const DecodeError &error)
{
    if (httpStatus >= 400)
        return ServiceError::httpStatus(httpStatus);
    return ServiceError(error);
}

// The envelope rule of the account endpoints.
template<class T>
Result<T> accountResult(int httpStatus, const Decoded<APIResponse<T>> &decoded, const QString &defaultText)
{
    if (!decoded.ok())
        return unreadableBody(httpStatus, decoded.error());
    const APIResponse<T> &envelope = decoded.value();
    if (envelope.success && envelope.data)
        return *envelope.data;
    return ServiceError(NetworkError::apiError(envelope.message.value_or(defaultText)));
}

// The reading of an account endpoint's reply: the transport's failure, else the envelope rule.
template<class T>
auto accountReading(Decoded<APIResponse<T>> (*decode)(const QByteArray &), const QString &defaultText)
{
    return [decode, defaultText](const auto &reply, QStringList &) -> Result<T> {
        if (reply.error)
            return *reply.error;
        return accountResult<T>(reply.httpStatus, decode(reply.body), defaultText);
    };
}

// The body as text when it is valid UTF-8.
std::optional<QString> utf8Text(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QJsonObject> genericObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// JSON true, or a number equal to 1.
bool lenientSuccess(const QJsonValue &v)
{
    return v.isBool() ? v.toBool() : (v.isDouble() && v.toDouble() == 1.0);
}

std::optional<QString> lenientString(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

void logReceived(QStringList &log, const QString &prefix, const QByteArray &body, int limit)
{
    if (const std::optional<QString> text = utf8Text(body))
        log.append(prefix + (limit > 0 ? firstCharacters(*text, limit) : *text));
}

constexpr int kLoggedCharacters = 500;

}  // namespace

QString parlivo::firstCharacters(const QString &text, int count)
{
    // `count` characters of at most kMaxCharacterUnits each lie within this window: nothing after it is
    // looked at, so the cost follows `count` whatever the text's length.
    qsizetype window = std::min<qsizetype>(text.size(), qsizetype(std::max(count, 0)) * kMaxCharacterUnits);
    if (window < text.size() && window > 0 && text.at(window - 1).isHighSurrogate())
        --window;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.left(window);
        if (next - end > kMaxCharacterUnits)
            break;
        end = next;
    }
    return text.left(end);
}

IssueReportResponse parlivo::readIssueReportLeniently(const QJsonObject &object)
{
    IssueReportResponse r;
    r.success = lenientSuccess(object.value("success"));
    r.message = lenientString(object, "message");
    const QJsonValue id = object.value("report_id");
    if (const std::optional<qint64> n = integralValue(id))
        r.report_id = QString::number(*n);
    else if (id.isString())
        r.report_id = id.toString();
    return r;
}

NetworkService::UploadResponse parlivo::readUploadResponseLeniently(const QJsonObject &object)
{
    NetworkService::UploadResponse r;
    r.success = lenientSuccess(object.value("success"));
    r.sound_id = integralValue(object.value("sound_id"));
    r.user_id = lenientString(object, "user_id");
    r.file_name = lenientString(object, "file_name");
    r.transcribed_text = lenientString(object, "transcribed_text");
    r.detected_language = lenientString(object, "detected_language");
    r.processing_status = lenientString(object, "processing_status");
    r.error_message = lenientString(object, "error_message");
    r.message = lenientString(object, "message");
    return r;
}

Decoded<NetworkService::UploadResponse> parlivo::decodeUploadResponse(const QByteArray &body)
{
    const Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    ObjectReader r(object.value(), {});
    NetworkService::UploadResponse d;
    d.success = r.requiredBool("success");
    d.sound_id = r.optionalInt("sound_id");
    d.user_id = r.optionalString("user_id");
    d.file_name = r.optionalString("file_name");
    d.transcribed_text = r.optionalString("transcribed_text");
    d.detected_language = r.optionalString("detected_language");
    d.processing_status = r.optionalString("processing_status");
    d.error_message = r.optionalString("error_message");
    d.message = r.optionalString("message");
    return r.finish(d);
}

namespace {

const QByteArray kCrlf = "\r\n";

QByteArray uploadFields(const QString &userId, const QByteArray &delimiter, qint64 timestampMs)
{
    QByteArray fields;
    fields += delimiter;
    fields += "Content-Disposition: form-data; name=\"user_id\"" + kCrlf + kCrlf;
    fields += userId.toUtf8() + kCrlf;
    fields += delimiter;
    fields += "Content-Disposition: form-data; name=\"timestamp\"" + kCrlf + kCrlf;
    fields += QByteArray::number(timestampMs) + kCrlf;
    return fields;
}

QByteArray closingDelimiter(const QString &boundary)
{
    return "--" + boundary.toUtf8() + "--" + kCrlf;
}

}  // namespace

UploadBodyFrame parlivo::uploadBodyFrame(const QString &userId, const QString &boundary, qint64 timestampMs,
                                         const QString &fileName)
{
    const QByteArray delimiter = "--" + boundary.toUtf8() + kCrlf;
    UploadBodyFrame frame;
    frame.head = uploadFields(userId, delimiter, timestampMs);
    frame.head += delimiter;
    frame.head += "Content-Disposition: form-data; name=\"audio\"; filename=\"" + fileName.toUtf8() + "\"" + kCrlf;
    frame.head += "Content-Type: audio/wav" + kCrlf + kCrlf;
    frame.tail = kCrlf + closingDelimiter(boundary);
    return frame;
}

QByteArray parlivo::buildUploadBody(const QString &userId, const QString &boundary, qint64 timestampMs,
                                    const QString &fileName, const QByteArray *audio)
{
    if (!audio)
        return uploadFields(userId, "--" + boundary.toUtf8() + kCrlf, timestampMs) + closingDelimiter(boundary);
    const UploadBodyFrame frame = uploadBodyFrame(userId, boundary, timestampMs, fileName);
    return frame.head + *audio + frame.tail;
}

QString parlivo::autoUploadResultLine(const Result<NetworkService::UploadResponse> &result)
{
    if (!result.ok())
        return "❌ Upload error: " + result.error().localizedDescription();
    const NetworkService::UploadResponse &r = result.value();
    if (r.success)
        return "✅ Auto-uploaded transcription: " + QString::number(r.sound_id.value_or(0));
    return "⚠️ Upload failed: " + r.message.value_or("Unknown error");
}

qint64 parlivo::exchangeDeadlineMs(int timeoutMs, qint64 bodyBytes)
{
    return timeoutMs + bodyBytes * 1000 / NetworkService::kSlowestSendBytesPerSecond;
}

NetworkService &NetworkService::shared()
{
    static NetworkService *instance = [] {
        auto *service = new NetworkService(serviceBaseAddress());
        if (QCoreApplication::instance() && service->thread() != QCoreApplication::instance()->thread())
            service->moveToThread(QCoreApplication::instance()->thread());
        service->setUserIdProvider([] { return UserSession::shared().userId(); });
        return service;
    }();
    return *instance;
}

NetworkService::NetworkService(const QString &serviceAddress, QObject *parent)
    : QObject(parent), m_baseURL(serviceAddress + "/Brindlecove/php/"), m_manager(new QNetworkAccessManager(this)),
      m_readers(new QThreadPool(this))
{
    m_readers->setMaxThreadCount(1);
}

NetworkService::~NetworkService()
{
    // A read in progress posts to this object when it ends: let it end first. Results not delivered yet are
    // dropped with their completions.
    m_readers->clear();
    m_readers->waitForDone();
}

void NetworkService::receive(Reply reply, const ReplyJob &job)
{
    auto ready = std::make_shared<std::atomic<bool>>(false);
    m_arrived.push_back({job.deliver, ready});
    if (reply.body.size() <= kReadAtOnceBytes) {
        job.read(reply);
        ready->store(true, std::memory_order_release);
        deliverReady();
        return;
    }
    m_readers->start([this, read = job.read, reply = std::move(reply), ready] {
        read(reply);
        ready->store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, &NetworkService::deliverReady, Qt::QueuedConnection);
    });
}

void NetworkService::deliverReady()
{
    // A completion may start requests, run an event loop or destroy this client.
    const QPointer<NetworkService> self(this);
    while (self && !m_arrived.empty() && m_arrived.front().ready->load(std::memory_order_acquire)) {
        const std::function<void()> deliver = std::move(m_arrived.front().deliver);
        m_arrived.pop_front();
        deliver();
    }
}

void NetworkService::send(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs,
                          ReplyJob job)
{
    const ReplyHandler handler = [this, job = std::move(job)](const Reply &reply) { receive(reply, job); };
    // The manager belongs to the main thread; requests started elsewhere are started there.
    if (QThread::currentThread() == thread()) {
        start(url, contentType, body, timeoutMs, handler);
        return;
    }
    QMetaObject::invokeMethod(
        this, [=, this] { start(url, contentType, body, timeoutMs, handler); }, Qt::QueuedConnection);
}

void NetworkService::sendJson(const QString &endpoint, const QJsonObject &members, int timeoutMs, ReplyJob job)
{
    send(endpointUrl(endpoint), "application/json", QJsonDocument(members).toJson(QJsonDocument::Compact),
         timeoutMs, std::move(job));
}

void NetworkService::sendStreamed(const QUrl &url, const QByteArray &contentType, BodyOpener openBody,
                                  int timeoutMs, ReplyJob job)
{
    const ReplyHandler handler = [this, job = std::move(job)](const Reply &reply) { receive(reply, job); };
    if (QThread::currentThread() == thread()) {
        startStreamed(url, contentType, openBody, timeoutMs, handler);
        return;
    }
    QMetaObject::invokeMethod(
        this, [=, this] { startStreamed(url, contentType, openBody, timeoutMs, handler); }, Qt::QueuedConnection);
}

void NetworkService::start(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs,
                           const ReplyHandler &handler)
{
    startRequest(url, contentType, timeoutMs, handler, [this, &contentType, &body](QNetworkRequest &request) {
        if (contentType.isEmpty())
            return m_manager->get(request);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        return m_manager->post(request, body);
    });
}

void NetworkService::startStreamed(const QUrl &url, const QByteArray &contentType, const BodyOpener &openBody,
                                   int timeoutMs, const ReplyHandler &handler)
{
    startRequest(url, contentType, timeoutMs, handler, [this, &openBody](QNetworkRequest &request) {
        std::unique_ptr<QIODevice> body = openBody();
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        QNetworkReply *reply = m_manager->post(request, body.get());
        // The body is read until the reply is done with it.
        body.release()->setParent(reply);
        return reply;
    });
}

void NetworkService::startRequest(const QUrl &url, const QByteArray &contentType, int timeoutMs,
                                  const ReplyHandler &handler,
                                  const std::function<QNetworkReply *(QNetworkRequest &)> &post)
{
    if (!isPermittedServiceUrl(url)) {
        // Completions never run inside the call that started the request.
        QTimer::singleShot(0, this, [handler, url] { handler({ServiceError::insecureAddress(url), {}}); });
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Over HTTP/1.1 the network thread stops reading the socket while the reply's read buffer is full; HTTP/2
    // takes in whatever the server sends, however little of it is read.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = post(request);
    // Without a bound the network thread reads as fast as the server sends and queues it all for this
    // thread, whose size check then comes far too late. Qt hands the bound to the network thread only once
    // that thread has made its side of the request, which it does after this thread's next turn: the bound
    // is given again then, and once more when the reply's headers are in.
    reply->setReadBufferSize(kReadBufferBytes);
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    const qint64 bodyBytes = request.header(QNetworkRequest::ContentLengthHeader).toLongLong();

    // Why this client cut the exchange short, when it did.
    auto cutShort = std::make_shared<std::optional<ServiceError>>();
    // The body as it arrives.
    auto received = std::make_shared<QByteArray>();
    auto cut = [reply, cutShort, received](const ServiceError &why) {
        if (!cutShort->has_value())
            *cutShort = why;
        *received = QByteArray();
        reply->abort();
    };

    // The transfer time-out only limits silence: a server that trickles a byte at a time never trips it.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [cut] { cut(ServiceError::timedOut()); });
    deadline->start(std::chrono::milliseconds(exchangeDeadlineMs(timeoutMs, bodyBytes)));

    // Nothing of a reply that can't be one of ours is held in memory: one that announces too much is cut at
    // once, any other when what came in passes the bound.
    auto announcesTooMuch = [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() && length.toLongLong() > kMaxReplyBytes;
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, announcesTooMuch, cut] {
        if (announcesTooMuch())
            cut(ServiceError::replyTooLarge(kMaxReplyBytes));
        else
            reply->setReadBufferSize(kReadBufferBytes);
    });
    auto take = [reply, received, cutShort, announcesTooMuch, cut] {
        if (cutShort->has_value())
            return;
        if (!announcesTooMuch())
            *received += reply->read(kMaxReplyBytes + 1 - received->size());
        if (announcesTooMuch() || received->size() > kMaxReplyBytes)
            cut(ServiceError::replyTooLarge(kMaxReplyBytes));
    };
    connect(reply, &QNetworkReply::readyRead, reply, take);

    connect(reply, &QNetworkReply::redirected, reply,
            [reply, cut, redirects = std::make_shared<RedirectCheck>(url)](const QUrl &target) {
                if (const std::optional<ServiceError> refusal = redirects->refusal(target))
                    cut(*refusal);
                else
                    emit reply->redirectAllowed();
            });
    connect(reply, &QNetworkReply::finished, this, [reply, handler, cutShort, deadline, received, take] {
        reply->deleteLater();
        deadline->stop();
        take();
        const QNetworkReply::NetworkError code = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool answered = status.isValid();
        if (cutShort->has_value()) {
            handler({**cutShort, {}});
        } else if (code == QNetworkReply::NoError || (answered && isHttpStatusError(code))) {
            handler({std::nullopt, std::move(*received), status.toInt()});
        } else if (code == QNetworkReply::OperationCanceledError) {
            // Every abort of this client's own is accounted for above: a cancel is the transfer time-out.
            handler({ServiceError::timedOut(), {}});
        } else {
            handler({ServiceError::transport(code, reply->errorString()), {}});
        }
    });
}

void NetworkService::openApp(Completion<OpenAppData> completion)
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = "0.50.1";
    sendJson("open_app.php", {{"version", version}, {"device", "Linux"}}, kOpenAppTimeoutMs,
             job<Result<OpenAppData>>(
                 {accountReading(decodeOpenAppResponse, "Failed to get user_id"), std::move(completion)}));
}

void NetworkService::signup(const QString &fullName, const QString &email, const QString &password,
                            Completion<SignupData> completion)
{
    QJsonObject members{{"full_name", fullName}, {"email", email.toLower()}, {"password", password}};
    const QString userId = m_userIdProvider ? m_userIdProvider() : QString();
    if (!userId.isEmpty())
        members.insert("user_id", userId);
    sendJson("signup.php", members, kRequestTimeoutMs,
             job<Result<SignupData>>({accountReading(decodeSignupResponse, "Signup failed"), std::move(completion)}));
}

void NetworkService::emailLogin(const QString &email, const QString &password, Completion<AuthData> completion)
{
    sendJson("email_login.php", {{"email", email.toLower()}, {"password", password}}, kRequestTimeoutMs,
             job<Result<AuthData>>({accountReading(decodeAuthResponse, "Login failed"), std::move(completion)}));
}

void NetworkService::verifyEmail(const QString &email, const QString &verificationCode,
                                 Completion<AuthData> completion)
{
    sendJson("verify_email.php", {{"email", email.toLower()}, {"verification_code", verificationCode}},
             kRequestTimeoutMs,
             job<Result<AuthData>>(
                 {accountReading(decodeAuthResponse, "Verification failed"), std::move(completion)}));
}

void NetworkService::sendChatMessage(const QString &userId, const QString &prompt, Completion<ChatResponse> completion)
{
    auto read = [](const Reply &reply, QStringList &log) -> Result<ChatResponse> {
        if (reply.error)
            return *reply.error;
        logReceived(log, "📥 Chat response: ", reply.body, kLoggedCharacters);
        const Decoded<ChatResponse> decoded = decodeChatResponse(reply.body);
        if (decoded.ok())
            return decoded.value();
        log.append("❌ Chat decode error: " + decoded.error().text());
        if (const std::optional<QJsonObject> object = genericObject(reply.body)) {
            if (const std::optional<QString> text = lenientString(*object, "reply"))
                return ChatResponse{true, *text, std::nullopt, std::nullopt};
        }
        return unreadableBody(reply.httpStatus, decoded.error());
    };
    sendJson("chat_qwen.php", {{"user_id", userId}, {"prompt", prompt}}, kChatTimeoutMs,
             job<Result<ChatResponse>>({read, std::move(completion)}));
}

void NetworkService::fetchChatHistory(const QString &userId, int limit, int offset,
                                      Completion<ChatHistoryData> completion)
{
    auto read = [](const Reply &reply, QStringList &log) -> Result<ChatHistoryData> {
        if (reply.error)
            return *reply.error;
        logReceived(log, "📥 Chat history response: ", reply.body, kLoggedCharacters);
        const Decoded<ChatHistoryResponse> decoded = decodeChatHistoryResponse(reply.body);
        if (!decoded.ok()) {
            log.append("❌ Chat history decode error: " + decoded.error().text());
            return unreadableBody(reply.httpStatus, decoded.error());
        }
        if (decoded.value().success && decoded.value().data)
            return *decoded.value().data;
        // The server answered without a page (an error page, "success" false): a failure, not an empty
        // history, so that the caller keeps the conversation it shows.
        const QString error = decoded.value().error.value_or(QString());
        if (!error.isEmpty())
            return ServiceError(NetworkError::apiError(error));
        if (reply.httpStatus >= 400)
            return ServiceError::httpStatus(reply.httpStatus);
        return ServiceError(NetworkError::apiError(QStringLiteral("The server sent no chat history.")));
    };
    // The id is percent-encoded so that it can't add or hide parameters.
    const QString query = "get_chat_ai_history.php?user_id=" + QString::fromLatin1(QUrl::toPercentEncoding(userId)) +
                          "&limit=" + QString::number(limit) + "&offset=" + QString::number(offset);
    send(endpointUrl(query), {}, {}, kRequestTimeoutMs, job<Result<ChatHistoryData>>({read, std::move(completion)}));
}

void NetworkService::reportIssue(const QString &userId, const std::optional<QString> &email, const QString &issue,
                                 Completion<IssueReportResponse> completion)
{
    QJsonObject members{{"user_id", userId}, {"issue", issue}};
    if (email && !email->isEmpty())
        members.insert("email", email->toLower());
    auto read = [](const Reply &reply, QStringList &log) -> Result<IssueReportResponse> {
        if (reply.error)
            return *reply.error;
        logReceived(log, "📥 Report issue response: ", reply.body, 0);
        const Decoded<IssueReportResponse> decoded = decodeIssueReportResponse(reply.body);
        if (decoded.ok())
            return decoded.value();
        log.append("❌ Report issue decode error: " + decoded.error().text());
        if (const std::optional<QJsonObject> object = genericObject(reply.body))
            return readIssueReportLeniently(*object);
        return unreadableBody(reply.httpStatus, decoded.error());
    };
    sendJson("user_issue_report.php", members, kRequestTimeoutMs,
             job<Result<IssueReportResponse>>({read, std::move(completion)}));
}

void NetworkService::uploadRecording(const QString &userId, const QString &filePath,
                                     Completion<UploadResponse> completion)
{
    const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
    const UploadBodyFrame frame = uploadBodyFrame(userId, boundary, timestamp, QFileInfo(filePath).fileName());
    auto openBody = [=]() -> std::unique_ptr<QIODevice> {
        QString error;
        if (std::unique_ptr<FileBodyDevice> body = FileBodyDevice::open(filePath, frame.head, frame.tail, &error))
            return body;
        logLine("⚠️ Could not read the recording " + filePath + " (" + error + "): uploading without audio");
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(buildUploadBody(userId, boundary, timestamp, QString(), nullptr));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    };

    auto read = [](const Reply &reply, QStringList &log) -> Result<UploadResponse> {
        if (reply.error)
            return *reply.error;
        logReceived(log, "📥 Upload response: ", reply.body, kLoggedCharacters);
        const Decoded<UploadResponse> decoded = decodeUploadResponse(reply.body);
        if (decoded.ok())
            return decoded.value();
        log.append("❌ Upload decode error: " + decoded.error().text());
        if (const std::optional<QJsonObject> object = genericObject(reply.body))
            return readUploadResponseLeniently(*object);
        return unreadableBody(reply.httpStatus, decoded.error());
    };
    sendStreamed(endpointUrl("upload_sound_text.php"), "multipart/form-data; boundary=" + boundary.toUtf8(), openBody,
                 kRequestTimeoutMs, job<Result<UploadResponse>>({read, std::move(completion)}));
}
