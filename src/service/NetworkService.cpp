#include "service/NetworkService.h"

#include "service/ServiceAddress.h"
#include "service/UserSession.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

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

// The envelope rule of the account endpoints.
template<class T>
Result<T> accountResult(const Decoded<APIResponse<T>> &decoded, const QString &defaultText)
{
    if (!decoded.ok())
        return ServiceError(decoded.error());
    const APIResponse<T> &envelope = decoded.value();
    if (envelope.success && envelope.data)
        return *envelope.data;
    return ServiceError(NetworkError::apiError(envelope.message.value_or(defaultText)));
}

template<class T>
void completeAccount(const QByteArray &body,
                     Decoded<APIResponse<T>> (*decode)(const QByteArray &), const QString &defaultText,
                     const NetworkService::Completion<T> &completion)
{
    completion(accountResult<T>(decode(body), defaultText));
}

}  // namespace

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
    : QObject(parent), m_baseURL(serviceAddress + "/Brindlecove/php/"), m_manager(new QNetworkAccessManager(this))
{
}

NetworkService::~NetworkService() = default;

void NetworkService::send(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs,
                          ReplyHandler handler)
{
    // The manager belongs to the main thread; requests started elsewhere are started there.
    if (QThread::currentThread() == thread()) {
        start(url, contentType, body, timeoutMs, handler);
        return;
    }
    QMetaObject::invokeMethod(
        this, [=, this] { start(url, contentType, body, timeoutMs, handler); }, Qt::QueuedConnection);
}

void NetworkService::sendJson(const QString &endpoint, const QJsonObject &members, int timeoutMs,
                              ReplyHandler handler)
{
    send(endpointUrl(endpoint), "application/json", QJsonDocument(members).toJson(QJsonDocument::Compact),
         timeoutMs, std::move(handler));
}

void NetworkService::start(const QUrl &url, const QByteArray &contentType, const QByteArray &body, int timeoutMs,
                           const ReplyHandler &handler)
{
    if (!isPermittedServiceUrl(url)) {
        // Completions never run inside the call that started the request.
        QTimer::singleShot(0, this, [handler, url] { handler({ServiceError::insecureAddress(url), {}}); });
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = contentType.isEmpty() ? m_manager->get(request) : m_manager->post(request, body);

    // A redirect is followed only to an address this client would send to in the first place, and never
    // from https down to http.
    auto refusedRedirect = std::make_shared<std::optional<QUrl>>();
    connect(reply, &QNetworkReply::redirected, reply, [reply, url, refusedRedirect](const QUrl &target) {
        const bool downgrade = url.scheme() == "https" && target.scheme() != "https";
        if (isPermittedServiceUrl(target) && !downgrade) {
            emit reply->redirectAllowed();
        } else {
            *refusedRedirect = target;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, handler, refusedRedirect] {
        reply->deleteLater();
        const QNetworkReply::NetworkError code = reply->error();
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (code == QNetworkReply::NoError || (answered && isHttpStatusError(code))) {
            handler({std::nullopt, reply->readAll()});
        } else if (refusedRedirect->has_value()) {
            handler({ServiceError::insecureAddress(**refusedRedirect), {}});
        } else if (code == QNetworkReply::OperationCanceledError) {
            // Nothing here aborts a request except a refused redirect: a cancel is the transfer time-out.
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
             [completion](const Reply &reply) {
                 if (reply.error)
                     return completion(*reply.error);
                 completeAccount<OpenAppData>(reply.body, decodeOpenAppResponse, "Failed to get user_id", completion);
             });
}

void NetworkService::signup(const QString &fullName, const QString &email, const QString &password,
                            Completion<SignupData> completion)
{
    QJsonObject members{{"full_name", fullName}, {"email", email.toLower()}, {"password", password}};
    const QString userId = m_userIdProvider ? m_userIdProvider() : QString();
    if (!userId.isEmpty())
        members.insert("user_id", userId);
    sendJson("signup.php", members, kRequestTimeoutMs, [completion](const Reply &reply) {
        if (reply.error)
            return completion(*reply.error);
        completeAccount<SignupData>(reply.body, decodeSignupResponse, "Signup failed", completion);
    });
}

void NetworkService::emailLogin(const QString &email, const QString &password, Completion<AuthData> completion)
{
    sendJson("email_login.php", {{"email", email.toLower()}, {"password", password}}, kRequestTimeoutMs,
             [completion](const Reply &reply) {
                 if (reply.error)
                     return completion(*reply.error);
                 completeAccount<AuthData>(reply.body, decodeAuthResponse, "Login failed", completion);
             });
}

void NetworkService::verifyEmail(const QString &email, const QString &verificationCode,
                                 Completion<AuthData> completion)
{
    sendJson("verify_email.php", {{"email", email.toLower()}, {"verification_code", verificationCode}},
             kRequestTimeoutMs, [completion](const Reply &reply) {
                 if (reply.error)
                     return completion(*reply.error);
                 completeAccount<AuthData>(reply.body, decodeAuthResponse, "Verification failed", completion);
             });
}
