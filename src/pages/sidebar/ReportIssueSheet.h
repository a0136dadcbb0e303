#pragma once

#include "platform/widgets/ProgressIndicator.h"
#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class NetworkService;
class QLabel;
#include <QMessageBox>
class QPlainTextEdit;
class QPushButton;
class UserSession;

// The modal sheet in which the user writes a problem report of at most 100 words and sends it with the
// installation's user id (and the account's e-mail address when signed in). The outcome is shown in an
// alert; after a success its "OK" closes the sheet, after a failure the text stays for another try.
class ReportIssueSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    ReportIssueSheet(UserSession &session, NetworkService &network, QWidget *parent = nullptr);

    QString issueText() const;
    void setIssueText(const QString &text);
    bool isSubmitting() const { return m_isSubmitting; }
    int wordCount() const;

    // Sends the report unless the text is blank or over the limit, or one is in flight.
    void submitIssue();

    // Widgets, for tests.
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *counter() const { return m_counter; }
    QWidget *userRow() const { return m_userRow; }
    QLabel *userIdLabel() const { return m_userId; }
    QLabel *emailLabel() const { return m_email; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *closeButton() const { return m_close; }
    ProgressIndicator *spinner() const { return m_spinner; }
    // The result alert while it is shown.
    QMessageBox *alert() const { return m_alert; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void handleSubmitResult(const parlivo::Result<parlivo::IssueReportResponse> &result);
    void refresh();

    UserSession &m_session;
    NetworkService &m_network;
    bool m_isSubmitting = false;
    bool m_submitSuccess = false;

    QPlainTextEdit *m_editor;
    QLabel *m_counter;
    QWidget *m_userRow;
    QLabel *m_userId;
    QLabel *m_email;
    QPushButton *m_cancel;
    QPushButton *m_submit;
    QWidget *m_close;
    ProgressIndicator *m_spinner;
    QPointer<QMessageBox> m_alert;
};
