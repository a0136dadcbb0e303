#pragma once

#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

class NetworkService;

// Who uses this installation: the user id it talks to the service under, and the logged-in account.
// The five values are mirrored in the settings store ("isLoggedIn", "userId", "userName", "email",
// "isLocalUserId"). Every assignment notifies, also when the value does not change.
class UserSession : public QObject
{
    Q_OBJECT
public:
    // The app's store (organisation and application "Parlivo") and NetworkService::shared(). Main thread.
    static UserSession &shared();

    // Loads the stored session, then makes sure a user id exists (asking `network` when none is stored).
    UserSession(std::unique_ptr<QSettings> store, NetworkService &network, QObject *parent = nullptr);

    bool isLoggedIn() const { return m_isLoggedIn; }
    QString userId() const { return m_userId; }
    QString userName() const { return m_userName; }
    QString email() const { return m_email; }
    bool isLocalUserId() const { return m_isLocalUserId; }

    // Publishes a new login state without storing it (the sign-in sheet's binding).
    void setIsLoggedIn(bool loggedIn);

    void loadSession();
    // A successful login or e-mail verification: replaces the id, keeps isLocalUserId as it is. From then on
    // the first launch's user id request, if still on its way, changes nothing.
    void login(const QString &userId, const QString &userName, const QString &email);
    // Ends the login; the user id stays (and a user id request still on its way changes nothing).
    void logout();

    // Sign-in requests (login, sign-up, verification), from whichever showing of the sign-in sheet: each one
    // sent takes the next number, and only the answer to the latest may act.
    quint64 beginSignInRequest() { return ++m_latestSignInRequest; }
    bool isLatestSignInRequest(quint64 request) const { return request == m_latestSignInRequest; }

    // "9" and six digits, uniform over 9100000..9999999; logged.
    static QString generateLocalUserId();

signals:
    void isLoggedInChanged();
    void userIdChanged();
    void userNameChanged();
    void emailChanged();
    void isLocalUserIdChanged();

private:
    // The text stored under `key`; empty (and removed from the store) when longer than `maxLength`.
    QString storedText(const QString &key, qsizetype maxLength);
    void ensureUserId();
    void handleOpenAppResult(const parlivo::Result<parlivo::OpenAppData> &result);
    void assignUserId(const QString &id);
    void assignIsLocalUserId(bool local);

    std::unique_ptr<QSettings> m_defaults;
    NetworkService &m_network;
    bool m_isLoggedIn = false;
    QString m_userId;
    QString m_userName;
    QString m_email;
    bool m_isLocalUserId = false;
    quint64 m_latestSignInRequest = 0;
    // Set by a login or logout: the account changed while "open_app.php" was on its way, so its answer (or
    // failure) is dropped rather than replacing the account's id.
    bool m_accountChanged = false;
};
