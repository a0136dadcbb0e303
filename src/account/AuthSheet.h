#pragma once

#include "account/AuthForm.h"
#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class NetworkService;
class PlainButton;
class ProgressIndicator;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class UserSession;

// The sign-in sheet: log in with e-mail and password, sign up, and confirm a new account with the code
// sent by e-mail. A successful login or verification logs the user in through the session and closes the
// sheet; a successful sign-up moves on to the verification step. Every showing starts in login mode with
// empty fields.
//
// A request outlives the sheet: when its reply arrives after the sheet was closed, a successful login or
// verification is still applied to the session, and the closed sheet is left alone. Only the latest request
// of any showing acts: the answer to one sent before a newer one is dropped.
class AuthSheet : public QDialog
{
    Q_OBJECT
public:
    using AuthMode = parlivo::AuthMode;

    static constexpr int kWidth = 420;
    static constexpr int kFieldWidth = 280;
    static int heightFor(AuthMode mode);

    AuthSheet(UserSession &userSession, NetworkService &network, QWidget *parent = nullptr);

    AuthMode authMode() const { return m_authMode; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString pendingEmail() const { return m_pendingEmail; }
    parlivo::AuthFields fields() const;
    bool isFormValid() const;

    // The submit button's action: checks the passwords of a sign-up, then sends the mode's request.
    void submit();
    // Between login and sign-up; clears the error and the password confirmation.
    void toggleMode();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reset();
    void buildUi();
    void addGap(QWidget *before);
    void setAuthMode(AuthMode mode);
    void setLoading(bool loading);
    void setErrorMessage(const std::optional<QString> &message);
    // Shows a refusal and sends the user to the field to correct, which carries the text as its accessible
    // description: a screen reader speaks it with the field.
    void showFailure(const QString &message, bool passwordsDiffer = false);
    QLineEdit *fieldFor(parlivo::AuthField field) const;
    QWidget *firstField() const;
    // Shows the state; `moveFocusTo` takes the keyboard focus, as does the mode's first field when the focus
    // is on a control that goes away or is disabled.
    void refresh(QWidget *moveFocusTo = nullptr);

    void login();
    void signup();
    void verify();
    // Replies that arrive while the sheet is still open.
    void handleLoginResult(const parlivo::Result<parlivo::AuthData> &result);
    void handleSignupResult(const parlivo::Result<parlivo::SignupData> &result);
    void handleVerifyResult(const parlivo::Result<parlivo::AuthData> &result, const QString &fullName);
    void logIn(const parlivo::AuthData &data, const QString &fallbackName);
    // Whether a reply to a request sent during `presentation` may still touch the sheet.
    bool isOpenForReplies(quint64 presentation) const { return !m_dismissed && presentation == m_presentation; }

    QPointer<UserSession> m_userSession;
    NetworkService &m_network;

    AuthMode m_authMode = AuthMode::login;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    QString m_pendingEmail;
    bool m_dismissed = false;
    quint64 m_presentation = 0;  // counts the showings that were closed
    QPointer<QLineEdit> m_faultField;  // the field that carries the error, while one is shown

    QVBoxLayout *m_stack = nullptr;
    QList<QPair<QSpacerItem *, QWidget *>> m_gaps;  // the gap above each item of the stack
    QLabel *m_title = nullptr;
    QLabel *m_error = nullptr;
    QLineEdit *m_fullName = nullptr;
    QLabel *m_codePrompt = nullptr;
    QLabel *m_pendingEmailLabel = nullptr;
    QLineEdit *m_verificationCode = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmPassword = nullptr;
    PlainButton *m_submit = nullptr;
    ProgressIndicator *m_spinner = nullptr;
    QLabel *m_submitText = nullptr;
    PlainButton *m_modeLink = nullptr;
    QLabel *m_modeQuestion = nullptr;
    QLabel *m_modeAction = nullptr;
    PlainButton *m_backLink = nullptr;
    QPushButton *m_cancel = nullptr;
};
