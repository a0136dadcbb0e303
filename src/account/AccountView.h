#pragma once

#include "account/AuthSheet.h"

#include "service/ServiceAddress.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class AccountLinkButton;
class AudioRecorder;
class NetworkService;
class PlainButton;
class QLabel;
class UserSession;

namespace parlivo {

// The three web pages the account page links to.
struct AccountLinks
{
    QString privacyPolicyURL;
    QString termsOfServiceURL;
    QString deleteAccountURL;
};

// The pages below the service's "/Brindlecove/php/" folder; `serviceAddress` is the origin
// (serviceBaseAddress()).
AccountLinks accountLinks(const QString &serviceAddress = serviceBaseAddress());

// The text in the account page's avatar: "?" for a guest, else the first user-perceived character of the
// name in upper case (full case mapping, so "ß" gives "SS"); empty for an empty name.
QString avatarInitial(bool isLoggedIn, const QString &userName);

// Opens `address` in the user's browser; an address that is not an absolute URL opens nothing.
void openWebAddress(const QString &address);

}  // namespace parlivo

// The avatar: a filled circle with white text in its middle.
class AvatarCircle : public QWidget
{
    Q_OBJECT
public:
    explicit AvatarCircle(QWidget *parent = nullptr);
    void setAvatar(const QString &text, const QColor &fill);
    QString text() const { return m_text; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_fill;
};

// The account page: who is signed in, "Login / Sign Up" (the sign-in sheet) or "Sign Out", the words
// dictated in all, links to the service's web pages and the version. Redraws whenever the session or
// the recorder's word total changes.
class AccountView : public QWidget
{
    Q_OBJECT
public:
    // `network` is where the sign-in sheet sends its requests (NetworkService::shared() when null).
    AccountView(AudioRecorder &audioRecorder, UserSession &userSession, bool showingAuthSheet,
                const parlivo::AccountLinks &links, NetworkService *network = nullptr, QWidget *parent = nullptr);

    QString avatarInitial() const;
    const parlivo::AccountLinks &links() const { return m_links; }

    // The sign-in sheet is presented while true; it turns false again when the sheet closes.
    bool showingAuthSheet() const { return !m_authSheet.isNull(); }
    void setShowingAuthSheet(bool showing);
    AuthSheet *authSheet() const { return m_authSheet; }

    void signOut();
    void openPrivacyPolicy();
    void openTermsOfService();
    void openDeleteAccount();

signals:
    void showingAuthSheetChanged();

private:
    void buildUi();
    void refresh();

    AudioRecorder &m_audioRecorder;
    UserSession &m_userSession;
    NetworkService &m_network;
    parlivo::AccountLinks m_links;
    QPointer<AuthSheet> m_authSheet;

    AvatarCircle *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_email = nullptr;
    PlainButton *m_loginButton = nullptr;
    PlainButton *m_signOutButton = nullptr;
    QLabel *m_totalWords = nullptr;
    AccountLinkButton *m_deleteAccount = nullptr;
};
