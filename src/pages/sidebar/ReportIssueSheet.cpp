/*
 * Builds the issue-report dialog: a description, a plain-text editor with a word counter, a row
 * with the user ID and e-mail, and Cancel/Submit buttons. refresh alone recomputes the counter and
 * its colour, the user row, and Submit's enabled state, text and spinner. It draws on the editor
 * text, the session and m_isSubmitting, and runs on every edit, on every session change and around
 * each submission. submitIssue marks the sheet busy and sends the report. Its guarded callback
 * reaches handleSubmitResult, which clears the busy state and opens a window-modal alert. Closing
 * the alert either accepts the sheet or puts focus back in the editor.
 */
#include "pages/sidebar/ReportIssueSheet.h"

#include "pages/sidebar/ReportIssueText.h"
#include "pages/SheetHeader.h"
#include "pages/ViewStyle.h"
#include "platform/AppAccentColor.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

ReportIssueSheet::ReportIssueSheet(UserSession &session, NetworkService &network, QWidget *parent)
    : QDialog(parent), m_session(session), m_network(network)
{
    setObjectName("reportIssueSheet");
    setWindowTitle("Report an Issue");
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_close = addSheetHeader(this, layout, "Report an Issue");

    auto *description = style::label(
        "Please describe the issue you're experiencing. We'll review it and get back to you if needed.",
        TextStyle::subheadline, style::secondaryLabel(), this);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 400 minus the two 24-pixel margins gives 352, the width shared by this text and the editor.
    description->setFixedWidth(kWidth - 48);
    layout->addWidget(description);

    auto *editorBlock = new QVBoxLayout;
    editorBlock->setSpacing(8);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName("issueEditor");
    m_editor->setAccessibleName("Issue description");
    m_editor->setPlaceholderText("Describe your issue here...");
    m_editor->setFixedSize(kWidth - 48, 150);
    m_editor->setFont(style::font(TextStyle::body));
    // Tab types a tab character into the report instead of moving focus.
    m_editor->setTabChangesFocus(false);
    m_editor->setStyleSheet(QString("QPlainTextEdit#issueEditor { background: %1; border: 1px solid %2;"
                                    " border-radius: 8px; padding: 4px; }")
                                .arg(style::css(style::textBackground()),
                                     style::css(style::withOpacity(style::gray(), 0.3))));
    // Each edit re-runs refresh, so the counter and Submit follow the text as it is typed.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ReportIssueSheet::refresh);
    editorBlock->addWidget(m_editor);
    m_counter = style::label(QString(), TextStyle::caption, style::secondaryLabel(), this);
    m_counter->setObjectName("wordCounter");
    editorBlock->addWidget(m_counter, 0, Qt::AlignRight);
    layout->addLayout(editorBlock);

    m_userRow = new QWidget(this);
    m_userRow->setObjectName("userRow");
    auto *userLayout = new QHBoxLayout(m_userRow);
    userLayout->setContentsMargins(0, 0, 0, 0);
    m_userId = style::label(QString(), TextStyle::caption, style::secondaryLabel(), m_userRow);
    m_userId->setObjectName("userId");
    m_email = style::label(QString(), TextStyle::caption, style::secondaryLabel(), m_userRow);
    m_email->setObjectName("email");
    userLayout->addWidget(m_userId);
    userLayout->addStretch();
    userLayout->addWidget(m_email);
    layout->addWidget(m_userRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("cancelButton");
    style::makeBordered(m_cancel);
    m_cancel->setToolTip("Ctrl+Esc");
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton("Submit", this);
    m_submit->setObjectName("submitButton");
    style::makeProminent(m_submit, appAccentColor());
    m_submit->setToolTip("Ctrl+Return");
    // The width is fixed while the button still reads "Submit". When refresh blanks the text
    // during a submission, the button keeps its size around the spinner.
    m_submit->setMinimumWidth(m_submit->sizeHint().width());
    connect(m_submit, &QPushButton::clicked, this, &ReportIssueSheet::submitIssue);
    // A layout inside the button centres the spinner over it. refresh shows the spinner only while
    // submitting.
    auto *spinnerLayout = new QHBoxLayout(m_submit);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ProgressIndicator(16, m_submit);
    m_spinner->setObjectName("busySpinner");
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    buttons->addWidget(m_submit);
    buttons->addStretch();
    layout->addLayout(buttons);

    // Ctrl stands in for Command: Ctrl+Return submits (only while Submit is enabled), Ctrl+Esc cancels.
    for (QKeySequence keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *submit = new QShortcut(keys, this);
        connect(submit, &QShortcut::activated, this, [this] {
            if (m_submit->isEnabled())
                submitIssue();
        });
    }
    auto *cancel = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, &QDialog::reject);

    // Re-running refresh on each session change keeps the user row current if the user logs in or
    // out while the sheet is open.
    connect(&m_session, &UserSession::userIdChanged, this, &ReportIssueSheet::refresh);
    connect(&m_session, &UserSession::isLoggedInChanged, this, &ReportIssueSheet::refresh);
    connect(&m_session, &UserSession::emailChanged, this, &ReportIssueSheet::refresh);
    // Fills in the counter, the user row and Submit's state before the sheet is first shown.
    refresh();
    m_editor->setFocus();
}

QString ReportIssueSheet::issueText() const
{
    return m_editor->toPlainText();
}

void ReportIssueSheet::setIssueText(const QString &text)
{
    m_editor->setPlainText(text);
}

int ReportIssueSheet::wordCount() const
{
    return issueWordCount(issueText());
}

void ReportIssueSheet::refresh()
{
    const int words = wordCount();
    m_counter->setText(issueCounterText(words));
    // Past kIssueMaxWords the counter turns red; whether Submit is enabled is decided separately
    // by canSubmitIssue below.
    style::setTextColor(m_counter, words > kIssueMaxWords ? style::red() : style::secondaryLabel());

    const QString userId = m_session.userId();
    // The whole row is hidden when there is no user ID; the label text is still set.
    m_userRow->setVisible(!userId.isEmpty());
    m_userId->setText("User ID: " + userId);
    // The e-mail shows only when logged in with a non-empty address. Otherwise it is cleared as
    // well as hidden.
    const bool showEmail = m_session.isLoggedIn() && !m_session.email().isEmpty();
    m_email->setText(showEmail ? m_session.email() : QString());
    m_email->setVisible(showEmail);

    m_submit->setEnabled(canSubmitIssue(issueText(), m_isSubmitting));
    // While submitting, the text is emptied so the spinner alone fills the button.
    m_submit->setText(m_isSubmitting ? QString() : QStringLiteral("Submit"));
    m_spinner->setVisible(m_isSubmitting);
}

void ReportIssueSheet::submitIssue()
{
    const QString text = issueText();
    // The checks are repeated here because direct calls bypass the button's enabled state. Text of
    // only spaces trims to empty and is rejected, as is a second call while a request is still
    // pending.
    if (text.trimmed().isEmpty() || issueWordCount(text) > kIssueMaxWords || m_isSubmitting)
        return;
    // The flag is set and refresh run before the request, so Submit is disabled at once even if
    // the answer comes later.
    m_isSubmitting = true;
    refresh();
    // An e-mail is sent only for a logged-in session. Otherwise nullopt is sent, even if the
    // session holds an address.
    const std::optional<QString> email =
        m_session.isLoggedIn() ? std::optional<QString>(m_session.email()) : std::nullopt;
    // The sheet may be closed before the answer arrives; the request still completes.
    QPointer<ReportIssueSheet> self(this);
    // self becomes null once the sheet is destroyed, so a late answer is then dropped.
    m_network.reportIssue(m_session.userId(), email, text, [self](Result<IssueReportResponse> result) {
        if (self)
            self->handleSubmitResult(result);
    });
}

void ReportIssueSheet::handleSubmitResult(const Result<IssueReportResponse> &result)
{
    // The flag is cleared before refresh, so Submit comes back (if the text still qualifies) while
    // the alert is showing.
    m_isSubmitting = false;
    refresh();
    const IssueAlert outcome = issueAlertFor(result);
    // Kept in a member because the alert's finished handler reads it after this method returns.
    m_submitSuccess = outcome.success;
    auto *alert = new QMessageBox(this);
    alert->setObjectName("resultAlert");
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(outcome.title);
    alert->setText(outcome.title);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(outcome.message);
    // The server's message is shown as written, never as markup.
    if (auto *message = alert->findChild<QLabel *>("qt_msgbox_informativelabel"))
        message->setTextFormat(Qt::PlainText);
    alert->setIcon(outcome.success ? QMessageBox::Information : QMessageBox::Warning);
    alert->setStandardButtons(QMessageBox::Ok);
    // The alert deletes itself once it is closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // On success accept closes the sheet as accepted; otherwise the sheet stays open with its
    // text.
    connect(alert, &QMessageBox::finished, this, [this] {
        if (m_submitSuccess)
            accept();
        else  // back to the text for another try, not to where Qt put the focus when Submit went grey
            m_editor->setFocus(Qt::OtherFocusReason);
    });
    m_alert = alert;
    // open shows the alert without blocking, so this method returns at once.
    alert->open();
}

void ReportIssueSheet::keyPressEvent(QKeyEvent *event)
{
    // Escape alone must not throw the typed report away; Ctrl+Esc (or Cancel) closes the sheet.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Escape with any modifier, and every other key, gets QDialog's usual handling.
    QDialog::keyPressEvent(event);
}
