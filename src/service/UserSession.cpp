#include "service/UserSession.h"

#include "platform/Log.h"
#include "service/NetworkService.h"

#include <QPointer>
#include <QRandomGenerator>

using namespace parlivo;

UserSession &UserSession::shared()
{
    static UserSession *instance =
        new UserSession(std::make_unique<QSettings>("Parlivo", "Parlivo"), NetworkService::shared());
    return *instance;
}

UserSession::UserSession(std::unique_ptr<QSettings> store, NetworkService &network, QObject *parent)
    : QObject(parent), m_defaults(std::move(store)), m_network(network)
{
    loadSession();
    ensureUserId();
}

void UserSession::setIsLoggedIn(bool loggedIn)
{
    m_isLoggedIn = loggedIn;
    emit isLoggedInChanged();
}

void UserSession::assignUserId(const QString &id)
{
    m_userId = id;
    emit userIdChanged();
}

void UserSession::assignIsLocalUserId(bool local)
{
    m_isLocalUserId = local;
    emit isLocalUserIdChanged();
}

QString UserSession::storedText(const QString &key, qsizetype maxLength)
{
    const QString text = m_defaults->value(key).toString();
    if (text.size() <= maxLength)
        return text;
    // Longer than the service may send (kept by an earlier version): dropped, so that it costs no later
    // start anything; a user id is then asked for again.
    logLine(QString("⚠️ Dropped the stored %1: longer than %2 characters").arg(key).arg(maxLength));
    m_defaults->remove(key);
    m_defaults->sync();
    return QString();
}

void UserSession::loadSession()
{
    setIsLoggedIn(m_defaults->value("isLoggedIn", false).toBool());
    assignUserId(storedText("userId", kMaxIdentifierLength));
    m_userName = storedText("userName", kMaxUserNameLength);
    emit userNameChanged();
    m_email = storedText("email", kMaxEmailLength);
    emit emailChanged();
    assignIsLocalUserId(m_defaults->value("isLocalUserId", false).toBool());
}

void UserSession::login(const QString &userId, const QString &userName, const QString &email)
{
    m_accountChanged = true;
    setIsLoggedIn(true);
    assignUserId(userId);
    m_userName = userName;
    emit userNameChanged();
    m_email = email;
    emit emailChanged();
    m_defaults->setValue("isLoggedIn", true);
    m_defaults->setValue("userId", userId);
    m_defaults->setValue("userName", userName);
    m_defaults->setValue("email", email);
    m_defaults->sync();
}

void UserSession::logout()
{
    m_accountChanged = true;
    setIsLoggedIn(false);
    m_userName.clear();
    emit userNameChanged();
    m_email.clear();
    emit emailChanged();
    m_defaults->setValue("isLoggedIn", false);
    m_defaults->remove("userName");
    m_defaults->remove("email");
    m_defaults->sync();
}

void UserSession::ensureUserId()
{
    if (!m_userId.isEmpty()) {
        logLine("✅ Using existing user_id: " + m_userId);
        return;
    }
    QPointer<UserSession> self(this);
    m_network.openApp([self](const Result<OpenAppData> &result) {
        if (self)
            self->handleOpenAppResult(result);
    });
}

void UserSession::handleOpenAppResult(const Result<OpenAppData> &result)
{
    if (m_accountChanged) {
        const QString dropped = result.ok() ? "the user_id from the server (" + result.value().user_id + ")"
                                            : "the failed user_id request (" + result.error().localizedDescription() + ")";
        logLine("⏭ Dropped " + dropped + ": an account signed in or out first, keeping user_id " + m_userId);
        return;
    }
    if (result.ok()) {
        const QString id = result.value().user_id;
        assignUserId(id);
        assignIsLocalUserId(false);
        m_defaults->setValue("userId", id);
        m_defaults->setValue("isLocalUserId", false);
        m_defaults->sync();
        logLine("✅ Got user_id from server: " + id);
        return;
    }
    const QString id = generateLocalUserId();
    assignUserId(id);
    assignIsLocalUserId(true);
    m_defaults->setValue("userId", id);
    m_defaults->setValue("isLocalUserId", true);
    m_defaults->sync();
    logLine("⚠️ Server unavailable (" + result.error().localizedDescription() + "), using local user_id: " + id);
}

QString UserSession::generateLocalUserId()
{
    // Uniform over 0..899999: 32-bit draws at or above the largest multiple of the range are drawn again.
    constexpr quint64 range = 900000;
    constexpr quint64 limit = (quint64(1) << 32) / range * range;
    quint64 draw;
    do {
        draw = QRandomGenerator::system()->generate();
    } while (draw >= limit);
    const QString id = "9" + QString::number(100000 + draw % range);
    logLine("🔑 Generated local user_id: " + id);
    return id;
}
