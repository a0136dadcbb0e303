#include "service/ServiceError.h"

namespace parlivo {

QString NetworkError::errorDescription() const
{
    return m_case == Case::NoData ? QStringLiteral("No data received from server") : m_message;
}

ServiceError::ServiceError(Kind kind, QNetworkReply::NetworkError code, QString description)
    : m_kind(kind), m_code(code), m_description(std::move(description))
{
}

ServiceError ServiceError::transport(QNetworkReply::NetworkError code, const QString &description)
{
    // Qt describes this one only as "Unknown error".
    if (code == QNetworkReply::TooManyRedirectsError)
        return tooManyRedirects();
    return ServiceError(Kind::Transport, code, description);
}

ServiceError ServiceError::tooManyRedirects()
{
    return ServiceError(Kind::Transport, QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
}

ServiceError ServiceError::httpStatus(int status)
{
    return ServiceError(Kind::HttpStatus, QNetworkReply::NoError, QString("The server answered HTTP %1").arg(status));
}

ServiceError ServiceError::timedOut()
{
    return ServiceError(Kind::Transport, QNetworkReply::TimeoutError, "The request timed out.");
}

ServiceError ServiceError::replyTooLarge(qint64 limitBytes)
{
    return ServiceError(Kind::Transport, QNetworkReply::UnknownContentError,
                        QString("The server's reply was too large (over %1 MB) and was cut off.")
                            .arg(limitBytes / (1024 * 1024)));
}

ServiceError ServiceError::insecureAddress(const QUrl &url)
{
    return ServiceError(Kind::InsecureAddress, QNetworkReply::ProtocolUnknownError,
                        "Refused to send to " + url.toString(QUrl::RemovePath | QUrl::RemoveQuery |
                                                             QUrl::RemoveUserInfo) +
                            ": the service must be reached over https");
}

ServiceError::ServiceError(const NetworkError &error)
    : m_kind(Kind::Network), m_description(error.errorDescription()), m_network(error)
{
}

ServiceError::ServiceError(const DecodeError &error)
    : m_kind(Kind::Decoding), m_description("The server's reply could not be read: " + error.text()),
      m_decode(error)
{
}

QString ServiceError::localizedDescription() const
{
    return m_description;
}

}  // namespace parlivo
