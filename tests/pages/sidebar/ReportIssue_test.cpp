// The report-an-issue sheet against the in-process test service server.
#include "pages/sidebar/ReportIssueSheet.h"
#include "pages/sidebar/ReportIssueText.h"

#include "fixtures/test_service_server/TestServiceServer.h"
#include "pages/PagesTestSupport.h"
#include "pages/ViewStyle.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;
using testserver::Reply;

namespace {

// Builds count space-separated words w0 to w(count-1), so words(3) is "w0 w1 w2"; the tests use it
// to sit exactly at or one past the 100-word limit.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString("w%1").arg(i);
    return list.join(' ');
}

// A word is any run of characters between White_Space: a lone "-" counts, the apostrophe and full
// stop stay inside "isn't.", and "東京" without spaces is one word.
TEST(IssueWordCount, CountsRunsOfNonWhiteSpace)
{
    const struct
    {
        QString text;
        int count;
    } cases[] = {
        {"", 0},
        {" \n\t ", 0},
        {"one  two\nthree\n\n", 3},
        {"one - two", 3},
        {"isn't.", 1},
        {"  lead and trail  ", 3},
        {QString::fromUtf8("a\u00A0b\u2028c\u2029d\u0085e\u3000f\vg\fh\ri"), 9},  // every White_Space kind splits
        {QString::fromUtf8("東京 😀👍"), 2},
        {QString::fromUtf8("\u200Bword"), 1},  // zero-width space is not White_Space
        {words(100), 100},
    };
    for (const auto &c : cases)
        EXPECT_EQ(issueWordCount(c.text), c.count) << c.text.toStdString();
    // The counter shows the count against the 100-word limit.
    EXPECT_EQ(issueCounterText(12), "12/100 words");
}

// The second argument says a request is already in flight; 100 words may be sent, 101 may not, and
// in-flight text is never sendable however short.
TEST(IssueSubmitRule, BlankOverLimitOrInFlightCannotBeSent)
{
    EXPECT_FALSE(canSubmitIssue("", false));
    EXPECT_FALSE(canSubmitIssue(" \n ", false));
    EXPECT_TRUE(canSubmitIssue(words(100), false));
    EXPECT_FALSE(canSubmitIssue(words(101), false));
    EXPECT_FALSE(canSubmitIssue("fine", true));
}

TEST(IssueAlert, TitleAndMessageFollowTheReply)
{
    // Builds a successful reply with the given success flag and optional message, leaving the
    // third field empty.
    auto response = [](bool success, std::optional<QString> message) {
        return Result<IssueReportResponse>(IssueReportResponse{success, std::move(message), std::nullopt});
    };
    const struct
    {
        Result<IssueReportResponse> result;
        QString title;
        QString message;
        bool success;
    } cases[] = {
        {response(true, "Got it"), "Thank You!", "Got it", true},
        {response(true, std::nullopt), "Thank You!", "Your issue has been submitted successfully. We'll review it soon.",
         true},
        {response(true, ""), "Thank You!", "", true},  // a present message is used even when empty
        {response(false, "Too long"), "Error", "Too long", false},
        {response(false, std::nullopt), "Error", "Failed to submit issue. Please try again.", false},
        {Result<IssueReportResponse>(ServiceError(NetworkError::noData())), "Error", "No data received from server",
         false},
    };
    // A reply that says success picks the thanks title; a present message wins over the default
    // text; a ServiceError result shows the error's own description.
    for (const auto &c : cases) {
        const IssueAlert alert = issueAlertFor(c.result);
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.success, c.success);
    }
}

class ReportIssueSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must listen before NetworkService is built, because the service takes its
        // base address; the assertion stops the test if it cannot.
        ASSERT_TRUE(server.listen());
        network = std::make_unique<NetworkService>(server.baseAddress());
    }

    // A session loaded from stored values (a stored user id means no request for one).
    UserSession &session(bool loggedIn, const QString &userId, const QString &userName = "Ann",
                         const QString &email = "Ann.Lee@Example.COM")
    {
        // Values are written to an ini file in the temporary directory and synced before
        // UserSession reads them; the user id key is left out entirely when empty. Each call
        // replaces the previous session.
        auto store = std::make_unique<QSettings>(m_dir.path() + "/session.ini", QSettings::IniFormat);
        store->setValue("isLoggedIn", loggedIn);
        if (!userId.isEmpty())
            store->setValue("userId", userId);
        store->setValue("userName", userName);
        store->setValue("email", email);
        store->sync();
        m_session = std::make_unique<UserSession>(std::move(store), *network);
        return *m_session;
    }

    std::unique_ptr<ReportIssueSheet> open(UserSession &s)
    {
        auto sheet = std::make_unique<ReportIssueSheet>(s, *network);
        sheet->show();
        sheet->activateWindow();
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions that
        // return void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }

    // Types `text` and submits with the button; waits for the alert.
    QMessageBox *submit(ReportIssueSheet &sheet, const QString &text)
    {
        sheet.setIssueText(text);
        click(sheet.submitButton());
        // The wait's result is not checked here; the returned alert is null when none came, so
        // callers assert on it.
        testutil::waitUntil([&] { return sheet.alert() != nullptr; });
        return sheet.alert();
    }

    // Returns a placeholder for a null box so a failure message can print it either way.
    static QString informative(QMessageBox *box) { return box ? box->informativeText() : QString("<no alert>"); }

    testserver::TestServiceServer server;
    std::unique_ptr<NetworkService> network;
    QTemporaryDir m_dir;
    std::unique_ptr<UserSession> m_session;
};

TEST_F(ReportIssueSheetTest, CounterAndSubmitFollowTheText)
{
    auto sheet = open(session(false, "42"));
    EXPECT_EQ(sheet->editor()->placeholderText(), "Describe your issue here...");
    EXPECT_EQ(sheet->counter()->text(), "0/100 words");
    EXPECT_FALSE(sheet->submitButton()->isEnabled());

    // Text of only spaces and line breaks counts zero words and cannot be sent.
    sheet->setIssueText("  \n\n ");
    EXPECT_EQ(sheet->counter()->text(), "0/100 words");
    EXPECT_FALSE(sheet->submitButton()->isEnabled());

    sheet->setIssueText(words(100));
    EXPECT_EQ(sheet->counter()->text(), "100/100 words");
    EXPECT_EQ(textColor(sheet->counter()), style::secondaryLabel());
    EXPECT_TRUE(sheet->submitButton()->isEnabled());

    // One word over the limit turns the counter red and disables Submit, but the text itself is
    // kept in full.
    sheet->setIssueText(words(101));
    EXPECT_EQ(sheet->counter()->text(), "101/100 words");
    EXPECT_EQ(textColor(sheet->counter()), style::red());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    // Neither the shortcut nor the action sends an over-long report.
    QTest::keyClick(sheet->editor(), Qt::Key_Return, Qt::ControlModifier);
    sheet->submitIssue();
    // The spin gives any request time to reach the server before checking that none arrived.
    testutil::spin(100);
    EXPECT_TRUE(server.requestsTo("user_issue_report.php").isEmpty());
    EXPECT_FALSE(sheet->isSubmitting());

    // Deleting one word enables it again; typing is never cut off.
    sheet->editor()->moveCursor(QTextCursor::End);
    // words(101) ends in " w100"; five Backspaces remove those four characters and the space
    // before them, leaving exactly words(100).
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(sheet->editor(), Qt::Key_Backspace);
    EXPECT_EQ(sheet->counter()->text(), "100/100 words");
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
}

TEST_F(ReportIssueSheetTest, SignedInReportCarriesTheTextAsTypedAndTheLowerCasedEmail)
{
    auto sheet = open(session(true, "42"));
    EXPECT_EQ(sheet->userIdLabel()->text(), "User ID: 42");
    EXPECT_EQ(sheet->emailLabel()->text(), "Ann.Lee@Example.COM");
    EXPECT_TRUE(shownIn(sheet->emailLabel(), sheet.get()));

    // Leading and trailing spaces and capitals are kept so the check shows the issue text is sent
    // unchanged while only the email is lower-cased.
    const QString text = "  The app CRASHES\nwhen I talk ";
    sheet->setIssueText(text);
    click(sheet->submitButton());
    // In flight: spinner instead of the word, button disabled, the rest usable.
    EXPECT_TRUE(sheet->isSubmitting());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    EXPECT_TRUE(sheet->submitButton()->text().isEmpty());
    EXPECT_TRUE(shownIn(sheet->spinner(), sheet.get()));
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());

    // The alert appears only after the reply, so by then the server has recorded the request.
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->alert() != nullptr; }));
    const auto requests = server.requestsTo("user_issue_report.php");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].json(),
              (QJsonObject{{"user_id", "42"}, {"issue", text}, {"email", "ann.lee@example.com"}}));

    EXPECT_FALSE(sheet->isSubmitting());
    EXPECT_EQ(sheet->submitButton()->text(), "Submit");
    QMessageBox *alert = sheet->alert();
    EXPECT_EQ(alert->text(), "Thank You!");
    EXPECT_EQ(alert->informativeText(), "Thank you! Your report has been received.");
    // The spy must exist before OK is clicked; one finished signal and a hidden sheet show that
    // success closes the sheet.
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    alert->button(QMessageBox::Ok)->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ReportIssueSheetTest, SuccessWithoutMessageShowsTheDefaultThanks)
{
    // Replaces the default reply with a success that carries no message.
    server.setReply("user_issue_report.php", Reply::json(QJsonObject{{"success", true}}));
    auto sheet = open(session(false, "42"));
    QMessageBox *alert = submit(*sheet, "It froze");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Thank You!");
    EXPECT_EQ(alert->informativeText(), "Your issue has been submitted successfully. We'll review it soon.");
}

TEST_F(ReportIssueSheetTest, FailuresKeepTheSheetAndTheTextForAnotherTry)
{
    const struct
    {
        Reply reply;
        QString message;
    } cases[] = {
        {Reply::json(QJsonObject{{"success", false}, {"message", "<b>Slow down</b>"}}), "<b>Slow down</b>"},
        {Reply::json(QJsonObject{{"success", false}}), "Failed to submit issue. Please try again."},
        {Reply::raw("<html>busy</html>", "text/html"), "The server's reply could not be read"},
    };
    auto sheet = open(session(false, "42"));
    // The same sheet is reused for every case, which shows a failed submission leaves it ready for
    // another try; one reply is queued per round.
    for (const auto &c : cases) {
        server.queueReplies("user_issue_report.php", {c.reply});
        QMessageBox *alert = submit(*sheet, "Crash on start");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Error");
        EXPECT_TRUE(alert->informativeText().startsWith(c.message)) << alert->informativeText().toStdString();
        // The server's text is shown as written.
        auto *label = alert->findChild<QLabel *>("qt_msgbox_informativelabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        alert->button(QMessageBox::Ok)->click();
        // Waiting until the alert is gone keeps the next round's submit from finding this round's
        // alert.
        EXPECT_TRUE(testutil::waitUntil([&] { return sheet->alert() == nullptr; }));
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->issueText(), "Crash on start");
        EXPECT_TRUE(sheet->submitButton()->isEnabled());
    }
}

// From the keyboard: Space on Submit, the failure alert (a dialog screen readers read out), Return on its OK:
// the focus is back in the text, not on Close, whose Space would throw the text away.
TEST_F(ReportIssueSheetTest, AfterAFailureTheFocusReturnsToTheText)
{
    server.queueReplies("user_issue_report.php", {Reply::json(QJsonObject{{"success", false}})});
    auto sheet = open(session(false, "42"));
    sheet->setIssueText("Crash on start");
    sheet->submitButton()->setFocus();
    QTest::keyClick(sheet->submitButton(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->alert() != nullptr; }));
    QMessageBox *alert = sheet->alert();
    // The alert must report itself to accessibility as an alert message.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(alert)->role(), QAccessible::AlertMessage);
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == alert->button(QMessageBox::Ok); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->alert() == nullptr; }));
    EXPECT_TRUE(sheet->isVisible());
    // (The offscreen platform doesn't activate the sheet again: the widget that has its focus.)
    EXPECT_EQ(sheet->focusWidget(), sheet->findChild<QWidget *>("issueEditor"));
}

TEST_F(ReportIssueSheetTest, TransportFailureShowsTheErrorDescription)
{
    // Binding to port 0 gets a free local port; closing the probe leaves nothing listening there,
    // so connecting to it fails.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    // Replaces the NetworkService from SetUp before the session and sheet are built from it, so
    // both use the dead address.
    network = std::make_unique<NetworkService>(QString("http://127.0.0.1:%1").arg(port));
    auto sheet = open(session(false, "42"));
    QMessageBox *alert = submit(*sheet, "Nothing works");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Error");
    // The transport error's wording is not fixed by this test; it only has to be there.
    EXPECT_FALSE(alert->informativeText().isEmpty());
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
}

TEST_F(ReportIssueSheetTest, SignedOutSendsNoEmailAndShowsNone)
{
    auto sheet = open(session(false, "42"));
    EXPECT_FALSE(shownIn(sheet->emailLabel(), sheet.get()));
    ASSERT_NE(submit(*sheet, "Help"), nullptr);
    const auto requests = server.requestsTo("user_issue_report.php");
    ASSERT_EQ(requests.size(), 1);
    // Signed out, the email is neither shown nor sent, not even as an empty value.
    EXPECT_FALSE(requests[0].json().contains("email"));
}

TEST_F(ReportIssueSheetTest, SignedInWithEmptyEmailShowsOnlyTheUserId)
{
    // Signed in with an empty email: the user row stays, the email line is hidden and the key is
    // left out of the request.
    auto sheet = open(session(true, "42", "Ann", ""));
    EXPECT_TRUE(shownIn(sheet->userRow(), sheet.get()));
    EXPECT_FALSE(shownIn(sheet->emailLabel(), sheet.get()));
    ASSERT_NE(submit(*sheet, "Help"), nullptr);
    EXPECT_FALSE(server.requestsTo("user_issue_report.php").value(0).json().contains("email"));
}

TEST_F(ReportIssueSheetTest, EmptyUserIdHidesTheRowAndIsSentEmpty)
{
    // With no stored id and the id request stalled, the session's id stays empty for the whole
    // test.
    server.setReply("open_app.php", Reply::stall());  // the session never obtains an id
    auto sheet = open(session(false, ""));
    EXPECT_FALSE(shownIn(sheet->userRow(), sheet.get()));
    ASSERT_NE(submit(*sheet, "Help"), nullptr);
    // The "<missing>" default tells an absent key apart from one sent as an empty string.
    EXPECT_EQ(server.requestsTo("user_issue_report.php").value(0).json().value("user_id").toString("<missing>"), "");
}

TEST_F(ReportIssueSheetTest, ClosingWhileInFlightLetsTheRequestFinishHarmlessly)
{
    // A slowed reply keeps the request in flight while the sheet is cancelled.
    server.setReply("user_issue_report.php", Reply::slow(R"({"success":true})", 4, 30));
    auto sheet = open(session(false, "42"));
    sheet->setIssueText("Slow network");
    click(sheet->submitButton());
    ASSERT_TRUE(sheet->isSubmitting());
    click(sheet->cancelButton());
    EXPECT_FALSE(sheet->isVisible());
    sheet.reset();  // the presenter drops a closed sheet
    // Waiting for the server to record the request, then spinning, lets the reply arrive with no
    // sheet left; the test passes if that does not crash.
    ASSERT_TRUE(testutil::waitUntil([&] { return !server.requestsTo("user_issue_report.php").isEmpty(); }));
    testutil::spin(300);  // the reply arrives after the sheet is gone
}

TEST_F(ReportIssueSheetTest, EscapeAloneKeepsTheSheetCtrlEscapeCloses)
{
    auto sheet = open(session(false, "42"));
    sheet->setIssueText("half written");
    // Plain Escape must not throw away a half-written report; only Ctrl+Escape closes the sheet.
    QTest::keyClick(sheet->editor(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet->editor(), Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ReportIssueSheetTest, CtrlReturnSubmits)
{
    auto sheet = open(session(false, "42"));
    sheet->setIssueText("via keyboard");
    // Ctrl+Return starts the submission from the editor and adds no line break to the text.
    QTest::keyClick(sheet->editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(sheet->isSubmitting());
    EXPECT_EQ(sheet->issueText(), "via keyboard");  // no line break typed
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->alert() != nullptr; }));
}

}  // namespace
