#pragma once

#include "service/Expected.h"
#include "service/JsonDecoding.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <optional>

namespace parlivo {

// The client's own failures: the server said no (its "message" or the operation's default text), or the
// reply carried no body at all.
class NetworkError
{
public:
    enum class Case { ApiError, NoData };

    static NetworkError apiError(const QString &message) { return NetworkError(Case::ApiError, message); }
    static NetworkError noData() { return NetworkError(Case::NoData, {}); }

    Case which() const { return m_case; }
    QString errorDescription() const;

private:
    NetworkError(Case which, QString message) : m_case(which), m_message(std::move(message)) {}
    Case m_case;
    QString m_message;
};

// Any failure a request completes with.
class ServiceError
{
public:
    enum class Kind {
        Transport,        // no reply: refused, unreachable, timed out, too large, redirect loop, bad certificate, ...
        InsecureAddress,  // not sent: the address is neither https nor loopback http
        Network,          // a NetworkError
        Decoding,         // the body did not decode
        HttpStatus,       // the body did not decode, and the server answered with an HTTP error status
    };

    static ServiceError transport(QNetworkReply::NetworkError code, const QString &description);
    static ServiceError timedOut();
    // The reply was cut off at `limitBytes`.
    static ServiceError replyTooLarge(qint64 limitBytes);
    static ServiceError insecureAddress(const QUrl &url);
    // The redirects went round in a loop.
    static ServiceError tooManyRedirects();
    static ServiceError httpStatus(int status);
    ServiceError(const NetworkError &error);
    ServiceError(const DecodeError &error);

    Kind kind() const { return m_kind; }
    // For Transport: Qt's code (TimeoutError for a time-out).
    QNetworkReply::NetworkError transportCode() const { return m_code; }
    bool isTimeout() const { return m_kind == Kind::Transport && m_code == QNetworkReply::TimeoutError; }
    const std::optional<NetworkError> &networkError() const { return m_network; }
    const std::optional<DecodeError> &decodeError() const { return m_decode; }

    // The text shown to the user.
    QString localizedDescription() const;

private:
    ServiceError(Kind kind, QNetworkReply::NetworkError code, QString description);

    Kind m_kind;
    QNetworkReply::NetworkError m_code = QNetworkReply::NoError;
    QString m_description;
    std::optional<NetworkError> m_network;
    std::optional<DecodeError> m_decode;
};

template<class T>
using Result = Expected<T, ServiceError>;

}  // namespace parlivo
