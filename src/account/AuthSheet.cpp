#include "account/AuthSheet.h"

#include "account/AccountStyle.h"
#include "account/PlainButton.h"
#include "platform/widgets/PlainToolTip.h"
#include "platform/widgets/ProgressIndicator.h"
#include "platform/AppAccentColor.h"
#include "platform/Log.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace parlivo;

namespace {

constexpr int kPadding = 40;
constexpr int kStackSpacing = 24;
constexpr int kFieldSpacing = 16;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit *field(const QString &objectName, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setFixedWidth(AuthSheet::kFieldWidth);
    edit->setClearButtonEnabled(false);
    return edit;
}

// A successful login or verification, recorded in the session (also after the sheet has gone).
void applyLogin(UserSession &session, const AuthData &data, const QString &fallbackName)
{
    session.login(data.user_id, data.user_name.value_or(fallbackName), data.email);
    session.setIsLoggedIn(true);
}

// Whether the answer to sign-in request `request` comes too late: a newer one was sent since, from this
// showing of the sheet or a later one, and only the latest may act. Logged.
bool superseded(const QPointer<UserSession> &session, quint64 request, const char *what)
{
    if (!session || session->isLatestSignInRequest(request))
        return false;
    logLine(QString("⏭ Dropped the answer to an earlier sign-in request (%1): a newer one was sent").arg(what));
    return true;
}

}  // namespace

int AuthSheet::heightFor(AuthMode mode)
{
    switch (mode) {
    case AuthMode::login:
        return 350;
    case AuthMode::signup:
        return 480;
    case AuthMode::verify:
        return 380;
    }
    return 350;
}

AuthSheet::AuthSheet(UserSession &userSession, NetworkService &network, QWidget *parent)
    : QDialog(parent), m_userSession(&userSession), m_network(network)
{
    setObjectName("authSheet");
    setWindowTitle("Parlivo");
    setModal(true);
    buildUi();
    refresh();
}

void AuthSheet::buildUi()
{
    // The stack is centred in the sheet's fixed frame. Its padding and the gaps between items give way
    // when a long error message would otherwise push the content out of the frame.
    auto *stack = new QVBoxLayout(this);
    m_stack = stack;
    stack->setContentsMargins(kPadding, 0, kPadding, 0);
    stack->setSpacing(0);
    stack->addStretch(1);
    stack->addSpacerItem(new QSpacerItem(0, kPadding, QSizePolicy::Minimum, QSizePolicy::Preferred));

    m_title = plainLabel({}, this);
    m_title->setObjectName("title");
    m_title->setFont(accountstyle::largeTitle());
    stack->addWidget(m_title, 0, Qt::AlignHCenter);

    m_error = plainLabel({}, this);
    m_error->setObjectName("errorMessage");
    m_error->setFont(accountstyle::caption());
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignHCenter);
    m_error->setFixedWidth(kFieldWidth);
    accountstyle::setTextColor(m_error, accountstyle::red());
    addGap(m_error);
    stack->addWidget(m_error, 0, Qt::AlignHCenter);

    auto *fields = new QWidget(this);
    fields->setObjectName("fields");
    auto *fieldStack = new QVBoxLayout(fields);
    fieldStack->setContentsMargins(0, 0, 0, 0);
    fieldStack->setSpacing(kFieldSpacing);
    m_fullName = field("fullName", "Full Name", fields);
    m_codePrompt = plainLabel("Enter the 6-digit code sent to:", fields);
    m_codePrompt->setObjectName("codePrompt");
    m_codePrompt->setFont(accountstyle::subheadline());
    accountstyle::setTextColor(m_codePrompt, accountstyle::secondaryText(this));
    m_pendingEmailLabel = plainLabel({}, fields);
    m_pendingEmailLabel->setObjectName("pendingEmail");
    m_pendingEmailLabel->setFont(accountstyle::subheadline());
    m_pendingEmailLabel->setMaximumWidth(kFieldWidth);
    accountstyle::setTextColor(m_pendingEmailLabel, accountstyle::blue());
    m_verificationCode = field("verificationCode", "Verification Code", fields);
    m_verificationCode->setAlignment(Qt::AlignHCenter);
    m_email = field("email", "Email", fields);
    m_password = field("password", "Password", fields);
    m_password->setEchoMode(QLineEdit::Password);
    m_confirmPassword = field("confirmPassword", "Confirm Password", fields);
    m_confirmPassword->setEchoMode(QLineEdit::Password);
    for (QWidget *w : std::initializer_list<QWidget *>{m_fullName, m_codePrompt, m_pendingEmailLabel,
                                                       m_verificationCode, m_email, m_password, m_confirmPassword})
        fieldStack->addWidget(w, 0, Qt::AlignHCenter);
    addGap(fields);
    stack->addWidget(fields, 0, Qt::AlignHCenter);
    for (QLineEdit *edit : {m_fullName, m_verificationCode, m_email, m_password, m_confirmPassword})
        connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });

    // Submit: the spinner while loading, then the mode's verb, white on a rounded rectangle.
    m_submit = new PlainButton(this);
    m_submit->setObjectName("submit");
    auto *submitRow = new QWidget(m_submit);
    submitRow->setFixedWidth(kFieldWidth);
    auto *submitLayout = new QHBoxLayout(submitRow);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    submitLayout->addStretch(1);
    m_spinner = new ProgressIndicator(16, submitRow);
    m_spinner->setObjectName("spinner");
    accountstyle::setTextColor(m_spinner, Qt::white);
    submitLayout->addWidget(m_spinner);
    m_submitText = plainLabel({}, submitRow);
    m_submitText->setObjectName("submitText");
    accountstyle::setTextColor(m_submitText, Qt::white);
    submitLayout->addWidget(m_submitText);
    submitLayout->addStretch(1);
    m_submit->row()->setContentsMargins(accountstyle::kDefaultPadding, accountstyle::kDefaultPadding,
                                        accountstyle::kDefaultPadding, accountstyle::kDefaultPadding);
    m_submit->addToRow(submitRow);
    connect(m_submit, &QAbstractButton::clicked, this, &AuthSheet::submit);
    addGap(m_submit);
    stack->addWidget(m_submit, 0, Qt::AlignHCenter);

    m_modeLink = new PlainButton(this);
    m_modeLink->setObjectName("modeLink");
    m_modeLink->row()->setSpacing(0);
    m_modeQuestion = plainLabel({}, m_modeLink);
    m_modeQuestion->setObjectName("modeQuestion");
    accountstyle::setTextColor(m_modeQuestion, accountstyle::secondaryText(this));
    m_modeAction = plainLabel({}, m_modeLink);
    m_modeAction->setObjectName("modeAction");
    accountstyle::setTextColor(m_modeAction, accountstyle::blue());
    m_modeLink->addToRow(m_modeQuestion);
    m_modeLink->addToRow(m_modeAction);
    connect(m_modeLink, &QAbstractButton::clicked, this, &AuthSheet::toggleMode);
    addGap(m_modeLink);
    stack->addWidget(m_modeLink, 0, Qt::AlignHCenter);

    m_backLink = new PlainButton(this);
    m_backLink->setObjectName("backLink");
    m_backLink->setAccessibleName("Back to Sign Up");
    auto *back = plainLabel("← Back to Sign Up", m_backLink);
    accountstyle::setTextColor(back, accountstyle::secondaryText(this));
    m_backLink->addToRow(back);
    connect(m_backLink, &QAbstractButton::clicked, this, [this] { setAuthMode(AuthMode::signup); });
    addGap(m_backLink);
    stack->addWidget(m_backLink, 0, Qt::AlignHCenter);

    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("cancel");
    accountstyle::setTextColor(m_cancel, accountstyle::secondaryText(this));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    addGap(m_cancel);
    stack->addWidget(m_cancel, 0, Qt::AlignHCenter);
    stack->addSpacerItem(new QSpacerItem(0, kPadding, QSizePolicy::Minimum, QSizePolicy::Preferred));
    stack->addStretch(1);

    // Return in a field must not click a button the user did not mean.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

parlivo::AuthFields AuthSheet::fields() const
{
    return {m_fullName->text(), m_email->text(), m_password->text(), m_confirmPassword->text(),
            m_verificationCode->text()};
}

bool AuthSheet::isFormValid() const
{
    return parlivo::isFormValid(m_authMode, fields());
}

void AuthSheet::addGap(QWidget *before)
{
    auto *gap = new QSpacerItem(0, kStackSpacing, QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_stack->addSpacerItem(gap);
    m_gaps.append({gap, before});
}

QWidget *AuthSheet::firstField() const
{
    switch (m_authMode) {
    case AuthMode::login:
        return m_email;
    case AuthMode::signup:
        return m_fullName;
    case AuthMode::verify:
        return m_verificationCode;
    }
    return m_email;
}

void AuthSheet::refresh(QWidget *moveFocusTo)
{
    const AuthMode mode = m_authMode;
    const bool verifying = mode == AuthMode::verify;
    m_title->setText(mode == AuthMode::login ? "Login" : mode == AuthMode::signup ? "Sign Up" : "Verify Email");
    m_error->setText(m_errorMessage.value_or(QString()));
    // The whole message stays readable when the gaps give way.
    m_error->setMinimumHeight(std::max(0, m_error->heightForWidth(kFieldWidth)));

    // An address too long for the line is shortened in the middle; the whole one is in the tool tip.
    m_pendingEmailLabel->setText(
        m_pendingEmailLabel->fontMetrics().elidedText(m_pendingEmail, Qt::ElideMiddle, kFieldWidth));
    m_pendingEmailLabel->setToolTip(plainToolTip(m_pendingEmail));
    // The code field says where the code went, unless it carries a refusal.
    const QString codeDescription = m_faultField == m_verificationCode
                                        ? m_verificationCode->accessibleDescription()
                                        : (m_codePrompt->text() + " " + m_pendingEmail).trimmed();
    if (m_verificationCode->accessibleDescription() != codeDescription)
        m_verificationCode->setAccessibleDescription(codeDescription);

    m_spinner->setVisible(m_isLoading);
    m_submitText->setText(mode == AuthMode::login ? "Login" : mode == AuthMode::signup ? "Sign Up" : "Verify");
    m_submit->setBackground(m_isLoading ? accountstyle::gray() : appAccentColor(), 12);
    m_submit->setAccessibleName(m_submitText->text());
    m_modeQuestion->setText(mode == AuthMode::login ? "Don't have an account? " : "Already have an account? ");
    m_modeAction->setText(mode == AuthMode::login ? "Sign Up" : "Login");
    m_modeLink->setAccessibleName(m_modeAction->text());

    // While a request runs the submit button is busy rather than disabled, so that it keeps the focus.
    const bool submitEnabled = m_isLoading || isFormValid();
    const std::pair<QWidget *, bool> shown[] = {
        {m_error, m_errorMessage.has_value()},
        {m_fullName, mode == AuthMode::signup},
        {m_codePrompt, verifying},
        {m_pendingEmailLabel, verifying},
        {m_verificationCode, verifying},
        {m_email, !verifying},
        {m_password, !verifying},
        {m_confirmPassword, mode == AuthMode::signup},
        {m_modeLink, !verifying},
        {m_backLink, verifying},
    };
    // What appears is shown first, and a focus on something about to be hidden or disabled moves to the
    // mode's first field before that happens: Qt would pass it on to the next control in the Tab order.
    for (const auto &[widget, visible] : shown)
        if (visible)
            widget->setVisible(true);
    if (QWidget *focused = focusWidget(); !moveFocusTo && focused) {
        bool losing = focused == m_submit && !submitEnabled;
        for (const auto &[widget, visible] : shown)
            losing = losing || (!visible && (widget == focused || widget->isAncestorOf(focused)));
        if (losing)
            moveFocusTo = firstField();
    }
    if (moveFocusTo)
        moveFocusTo->setFocus(Qt::OtherFocusReason);
    m_submit->setEnabled(submitEnabled);
    m_submit->setBusy(m_isLoading);
    for (const auto &[widget, visible] : shown)
        if (!visible)
            widget->setVisible(false);

    // A hidden item takes its gap with it.
    for (const auto &[gap, before] : m_gaps)
        gap->changeSize(0, before->isHidden() ? 0 : kStackSpacing, QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_stack->invalidate();
    if (size() != QSize(kWidth, heightFor(mode)))
        setFixedSize(kWidth, heightFor(mode));
}

void AuthSheet::setAuthMode(AuthMode mode)
{
    m_authMode = mode;
    refresh();
}

void AuthSheet::setLoading(bool loading)
{
    m_isLoading = loading;
    refresh();
}

void AuthSheet::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    if (!message && m_faultField) {
        m_faultField->setAccessibleDescription(QString());
        m_faultField = nullptr;
    }
    refresh();
}

QLineEdit *AuthSheet::fieldFor(AuthField field) const
{
    switch (field) {
    case AuthField::fullName:
        return m_fullName;
    case AuthField::email:
        return m_email;
    case AuthField::password:
        return m_password;
    case AuthField::confirmPassword:
        return m_confirmPassword;
    case AuthField::verificationCode:
        return m_verificationCode;
    }
    return m_email;
}

void AuthSheet::showFailure(const QString &message, bool passwordsDiffer)
{
    if (m_faultField)
        m_faultField->setAccessibleDescription(QString());
    m_errorMessage = message;
    m_faultField = fieldFor(fieldAtFault(m_authMode, passwordsDiffer));
    m_faultField->setAccessibleDescription(message);
    // A field the user is typing in keeps the focus.
    auto *typingIn = qobject_cast<QLineEdit *>(focusWidget());
    const bool typing = typingIn && typingIn->hasFocus() && typingIn->isVisible();
    refresh(typing ? nullptr : m_faultField.data());
}

void AuthSheet::toggleMode()
{
    m_authMode = m_authMode == AuthMode::login ? AuthMode::signup : AuthMode::login;
    m_confirmPassword->clear();
    setErrorMessage(std::nullopt);
}

void AuthSheet::submit()
{
    if (m_isLoading)
        return;
    setErrorMessage(std::nullopt);
    if (m_authMode == AuthMode::signup && !sameText(m_password->text(), m_confirmPassword->text())) {
        showFailure(QString("Passwords do not match"), true);
        return;
    }
    setLoading(true);
    switch (m_authMode) {
    case AuthMode::login:
        login();
        break;
    case AuthMode::signup:
        signup();
        break;
    case AuthMode::verify:
        verify();
        break;
    }
}

void AuthSheet::done(int result)
{
    m_dismissed = true;
    QDialog::done(result);
}

void AuthSheet::showEvent(QShowEvent *event)
{
    if (m_dismissed)
        reset();
    QDialog::showEvent(event);
}

void AuthSheet::reset()
{
    m_dismissed = false;
    ++m_presentation;
    m_authMode = AuthMode::login;
    m_isLoading = false;
    m_pendingEmail.clear();
    for (QLineEdit *edit : {m_fullName, m_verificationCode, m_email, m_password, m_confirmPassword})
        edit->clear();
    setErrorMessage(std::nullopt);
}

void AuthSheet::login()
{
    QPointer<AuthSheet> self(this);
    const quint64 presentation = m_presentation;
    QPointer<UserSession> session = m_userSession;
    const quint64 request = session ? session->beginSignInRequest() : 0;
    m_network.emailLogin(m_email->text(), m_password->text(),
                         [self, session, presentation, request](const Result<AuthData> &result) {
                             const bool open = self && self->isOpenForReplies(presentation);
                             if (superseded(session, request, "login")) {
                                 if (open)
                                     self->setLoading(false);
                             } else if (open) {
                                 self->handleLoginResult(result);
                             } else if (result.ok() && session) {
                                 applyLogin(*session, result.value(), QString());
                             }
                         });
}

void AuthSheet::signup()
{
    QPointer<AuthSheet> self(this);
    const quint64 presentation = m_presentation;
    QPointer<UserSession> session = m_userSession;
    const quint64 request = session ? session->beginSignInRequest() : 0;
    m_network.signup(m_fullName->text(), m_email->text(), m_password->text(),
                     [self, session, presentation, request](const Result<SignupData> &result) {
                         const bool open = self && self->isOpenForReplies(presentation);
                         if (superseded(session, request, "sign-up")) {
                             if (open)
                                 self->setLoading(false);
                         } else if (open) {
                             self->handleSignupResult(result);
                         }
                     });
}

void AuthSheet::verify()
{
    QPointer<AuthSheet> self(this);
    QPointer<UserSession> session = m_userSession;
    const quint64 presentation = m_presentation;
    const quint64 request = session ? session->beginSignInRequest() : 0;
    const QString nameAtSending = m_fullName->text();
    m_network.verifyEmail(m_pendingEmail, m_verificationCode->text(),
                          [self, session, presentation, request, nameAtSending](const Result<AuthData> &result) {
                              const bool open = self && self->isOpenForReplies(presentation);
                              if (superseded(session, request, "verification")) {
                                  if (open)
                                      self->setLoading(false);
                              } else if (open) {
                                  self->handleVerifyResult(result, self->m_fullName->text());
                              } else if (result.ok() && session) {
                                  applyLogin(*session, result.value(), nameAtSending);
                              }
                          });
}

void AuthSheet::handleLoginResult(const Result<AuthData> &result)
{
    m_isLoading = false;
    if (!result.ok()) {
        showFailure(result.error().localizedDescription());
        return;
    }
    refresh();
    logIn(result.value(), QString());
}

void AuthSheet::handleSignupResult(const Result<SignupData> &result)
{
    m_isLoading = false;
    if (!result.ok()) {
        showFailure(result.error().localizedDescription());
        return;
    }
    m_pendingEmail = result.value().email;
    // The next step starts at its field, which says where the code went.
    m_authMode = AuthMode::verify;
    refresh(m_verificationCode);
}

void AuthSheet::handleVerifyResult(const Result<AuthData> &result, const QString &fullName)
{
    m_isLoading = false;
    if (!result.ok()) {
        showFailure(result.error().localizedDescription());
        return;
    }
    refresh();
    logIn(result.value(), fullName);
}

void AuthSheet::logIn(const AuthData &data, const QString &fallbackName)
{
    if (m_userSession)
        applyLogin(*m_userSession, data, fallbackName);
    accept();
}
