/*
 * Tests the sign-in sheet and the two free functions behind it against a scripted test server.
 * isFormValid and fieldAtFault are checked directly from tables. The AuthSheetTest fixture opens
 * sheets bound to the fixture's session and network, drives them through child widgets found by
 * object name, and waits on the event loop until a request ends or the sheet deletes itself on
 * closing. Per-endpoint replies set with setReply, including stalled and slow ones, let a test act
 * while a request is still in flight and then check the session the reply leaves behind.
 */
#include "AccountTestSupport.h"

#include "account/AuthSheet.h"
#include "platform/widgets/ProgressIndicator.h"
#include "account/PlainButton.h"
#include "platform/AppAccentColor.h"

#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace parlivo;
using testserver::Reply;

namespace {

// Length rules count user-perceived characters, not UTF-16 code units, and whitespace counts as
// content. Login needs a non-empty email and password. Sign-up needs a name, an email, a password
// of at least six characters and an equal confirmation. Verify needs a code of exactly six
// characters. For example, family.repeated(5) is forty code units but five characters, so it
// fails, while repeated(6) passes. " 12345" is six characters with its space, so it is valid.
TEST(IsFormValid, CountsUserPerceivedCharactersAndTrimsNothing)
{
    const QString eAcute = QString::fromUtf8("e\u0301");        // one character, two code units
    const QString family = QString::fromUtf8("👨‍👩‍👧");            // one character, eight code units
    // The same text in two normal forms: six code units against seven, but six characters either
    // way, so only the equality rule is at stake in the row that uses them.
    const QString precomposed = QString::fromUtf8("caf\u00e9!!");
    const QString decomposed = QString::fromUtf8("cafe\u0301!!");
    struct Case
    {
        AuthMode mode;
        AuthFields fields;
        bool valid;
    };
    const Case cases[] = {
        {AuthMode::login, {"", "", "", "", ""}, false},
        {AuthMode::login, {"", "a@b", "", "", ""}, false},
        {AuthMode::login, {"", "", "pw", "", ""}, false},
        {AuthMode::login, {"", " ", " ", "", ""}, true},
        {AuthMode::signup, {"N", "e", "12345", "12345", ""}, false},
        {AuthMode::signup, {"N", "e", "123456", "123456", ""}, true},
        {AuthMode::signup, {"N", "e", "123456", "123457", ""}, false},
        {AuthMode::signup, {"N", "e", "123456", "12345", ""}, false},
        {AuthMode::signup, {"", "e", "123456", "123456", ""}, false},
        {AuthMode::signup, {"N", "", "123456", "123456", ""}, false},
        {AuthMode::signup, {" ", " ", "      ", "      ", ""}, true},
        // Five characters made of ten and forty code units are still five.
        {AuthMode::signup, {"N", "e", eAcute.repeated(5), eAcute.repeated(5), ""}, false},
        {AuthMode::signup, {"N", "e", family.repeated(5), family.repeated(5), ""}, false},
        {AuthMode::signup, {"N", "e", family.repeated(6), family.repeated(6), ""}, true},
        // Canonically equivalent passwords match.
        {AuthMode::signup, {"N", "e", precomposed, decomposed, ""}, true},
        {AuthMode::verify, {"", "", "", "", "123456"}, true},
        {AuthMode::verify, {"", "", "", "", "AbC12x"}, true},
        {AuthMode::verify, {"", "", "", "", "12345"}, false},
        {AuthMode::verify, {"", "", "", "", "1234567"}, false},
        {AuthMode::verify, {"", "", "", "", " 12345"}, true},
        {AuthMode::verify, {"", "", "", "", eAcute.repeated(6)}, true},
        {AuthMode::verify, {"", "", "", "", family.repeated(2)}, false},
        // Other modes' fields don't matter.
        {AuthMode::verify, {"N", "e", "p", "q", ""}, false},
        {AuthMode::login, {"", "e", "p", "", "x"}, true},
    };
    // The message prints the mode as an integer and every field, so a failing row can be told
    // apart from the others.
    for (const Case &c : cases) {
        EXPECT_EQ(isFormValid(c.mode, c.fields), c.valid)
            << int(c.mode) << " name=" << c.fields.fullName.toStdString() << " email=" << c.fields.email.toStdString()
            << " pw=" << c.fields.password.toStdString() << " confirm=" << c.fields.confirmPassword.toStdString()
            << " code=" << c.fields.verificationCode.toStdString();
    }
}

// Helpers reach the sheet's parts only by object name, so renaming a child widget in AuthSheet
// breaks these tests.
class AuthSheetTest : public AccountTest
{
protected:
    // A sheet deleted when it closes, as the account page shows it.
    QPointer<AuthSheet> openSheet()
    {
        // Created without a parent, so it is a top-level widget that the destructor below can
        // still find if a test leaves it open.
        auto *sheet = new AuthSheet(*session, *network);
        // Closing now destroys the sheet and nulls the returned QPointer. Tests wait for
        // sheet.isNull() to see that a success closed it.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        return sheet;
    }
    // An ASSERT in a void helper only returns from the helper. The failure is recorded, but the
    // calling test goes on.
    static void type(AuthSheet &sheet, const char *field, const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>(&sheet, field);
        ASSERT_TRUE(edit);
        // Typing into a field that the current mode hides fails here, so each test also checks
        // which fields its mode shows.
        ASSERT_TRUE(edit->isVisibleTo(&sheet)) << field;
        edit->setText(text);
    }
    static QAbstractButton *submitButton(AuthSheet &sheet) { return child<QAbstractButton>(&sheet, "submit"); }
    static void submit(AuthSheet &sheet)
    {
        // QAbstractButton::click does nothing on a disabled button, so without this check a submit
        // that sends nothing could go unnoticed.
        ASSERT_TRUE(submitButton(sheet)->isEnabled());
        submitButton(sheet)->click();
    }
    static bool waitIdle(AuthSheet &sheet)
    {
        // Returns false if the wait times out. Callers wrap it in ASSERT_TRUE so a request that
        // never ends stops the test.
        return testutil::waitUntil([&] { return !sheet.isLoading(); });
    }
    static QStringList visibleFields(AuthSheet &sheet)
    {
        QStringList names;
        // The order of this list fixes the order of the result, which the tests compare as ordered
        // lists.
        for (const char *name : {"fullName", "email", "password", "confirmPassword", "verificationCode"})
            if (child<QLineEdit>(&sheet, name)->isVisibleTo(&sheet))
                names << name;
        return names;
    }
    // isVisibleTo rather than isVisible, so the answer depends only on the label's own state and
    // its place inside the sheet, not on whether the sheet is shown.
    static bool errorShown(AuthSheet &sheet) { return child<QLabel>(&sheet, "errorMessage")->isVisibleTo(&sheet); }

    ~AuthSheetTest() override
    {
        // Deletes any sheet from openSheet that is still open before the base fixture is torn
        // down. The stack sheet of the last test has already been destroyed by then, so it is not
        // deleted twice.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<AuthSheet *>(window))
                delete window;
    }
};

// Each mode has a fixed size: login is 420×350, sign-up is 420×480, and verify is 420×380.
TEST_F(AuthSheetTest, ModesShowTheirFieldsAtTheirSizes)
{
    QPointer<AuthSheet> sheet = openSheet();
    EXPECT_EQ(sheet->authMode(), AuthMode::login);
    EXPECT_EQ(sheet->size(), QSize(420, 350));
    EXPECT_EQ(labelText(sheet, "title"), "Login");
    EXPECT_EQ(labelText(sheet, "submitText"), "Login");
    EXPECT_EQ(visibleFields(*sheet), (QStringList{"email", "password"}));
    EXPECT_EQ(labelText(sheet, "modeQuestion") + labelText(sheet, "modeAction"), "Don't have an account? Sign Up");
    EXPECT_EQ(child<QLineEdit>(sheet, "password")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(errorShown(*sheet));
    EXPECT_FALSE(submitButton(*sheet)->isEnabled());
    EXPECT_TRUE(child<QWidget>(sheet, "modeLink")->isVisible());
    EXPECT_FALSE(child<QWidget>(sheet, "backLink")->isVisible());

    child<QAbstractButton>(sheet, "modeLink")->click();
    EXPECT_EQ(sheet->authMode(), AuthMode::signup);
    EXPECT_EQ(sheet->size(), QSize(420, 480));
    EXPECT_EQ(labelText(sheet, "title"), "Sign Up");
    EXPECT_EQ(labelText(sheet, "submitText"), "Sign Up");
    EXPECT_EQ(visibleFields(*sheet), (QStringList{"fullName", "email", "password", "confirmPassword"}));
    EXPECT_EQ(labelText(sheet, "modeQuestion") + labelText(sheet, "modeAction"), "Already have an account? Login");
    EXPECT_EQ(child<QLineEdit>(sheet, "confirmPassword")->echoMode(), QLineEdit::Password);

    type(*sheet, "fullName", "Ada");
    type(*sheet, "email", "ada@example.test");
    type(*sheet, "password", "secret");
    type(*sheet, "confirmPassword", "secret");
    // The default test server accepts this sign-up, which moves the sheet to the verify step once
    // the request ends.
    submit(*sheet);
    ASSERT_TRUE(waitIdle(*sheet));
    EXPECT_EQ(sheet->authMode(), AuthMode::verify);
    EXPECT_EQ(sheet->size(), QSize(420, 380));
    EXPECT_EQ(labelText(sheet, "title"), "Verify Email");
    EXPECT_EQ(labelText(sheet, "submitText"), "Verify");
    EXPECT_EQ(labelText(sheet, "codePrompt"), "Enter the 6-digit code sent to:");
    EXPECT_EQ(visibleFields(*sheet), QStringList{"verificationCode"});
    EXPECT_FALSE(child<QWidget>(sheet, "modeLink")->isVisible());
    EXPECT_TRUE(child<QWidget>(sheet, "backLink")->isVisible());

    // In every mode, with an error of two lines showing, the content fits the sheet.
    for (AuthMode mode : {AuthMode::verify, AuthMode::signup, AuthMode::login}) {
        // Verify has no mode link and the back link only leads back to sign-up, so the loop walks
        // verify, then sign-up, then login.
        if (mode == AuthMode::signup)
            child<QAbstractButton>(sheet, "backLink")->click();
        if (mode == AuthMode::login)
            sheet->toggleMode();
        ASSERT_EQ(sheet->authMode(), mode);
        // Forces a long error that needs several lines into view. Invalidating the layout makes
        // the new height count before the children are checked for overlap and fit.
        child<QLabel>(sheet, "errorMessage")->setText("A long error message from the server, long enough to need "
                                                      "two lines or even three lines under the title");
        child<QLabel>(sheet, "errorMessage")->show();
        sheet->layout()->invalidate();
        // Checked first among the sheet's own children, then inside the fields container, where
        // the widgets of all modes live together.
        expectLaidOutCleanly(sheet, {"title", "errorMessage", "fields", "submit", "modeLink", "backLink", "cancel"});
        expectLaidOutCleanly(child(sheet, "fields"), {"fullName", "codePrompt", "pendingEmail", "verificationCode",
                                                      "email", "password", "confirmPassword"});
    }
}

// Submit enabling follows isFormValid as each field changes through setText, not only through key
// presses.
TEST_F(AuthSheetTest, SubmitFollowsTheForm)
{
    QPointer<AuthSheet> sheet = openSheet();
    QAbstractButton *button = submitButton(*sheet);
    type(*sheet, "email", " ");
    EXPECT_FALSE(button->isEnabled());
    type(*sheet, "password", " ");
    EXPECT_TRUE(button->isEnabled());

    sheet->toggleMode();  // name and confirmation still empty
    EXPECT_FALSE(button->isEnabled());
    type(*sheet, "fullName", "N");
    // A five-character password fails even though the confirmation matches. At 188, a
    // six-character password still fails until the confirmation equals it.
    type(*sheet, "password", "12345");
    type(*sheet, "confirmPassword", "12345");
    EXPECT_FALSE(button->isEnabled());
    type(*sheet, "password", "123456");
    EXPECT_FALSE(button->isEnabled());
    type(*sheet, "confirmPassword", "123456");
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(AuthSheetTest, LoginSucceedsThroughTheSession)
{
    QPointer<AuthSheet> sheet = openSheet();
    // Typed in mixed case. The session at 215 ends up with the address in lower case.
    type(*sheet, "email", "Demo@Parlivo.TEST");
    type(*sheet, "password", testserver::DefaultService::kDemoPassword);
    submit(*sheet);

    // While the request runs: spinner on gray, submit busy (a click does nothing); everything else stays
    // usable.
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_TRUE(child<ProgressIndicator>(sheet, "spinner")->isVisible());
    EXPECT_TRUE(child<ProgressIndicator>(sheet, "spinner")->isAnimating());
    EXPECT_TRUE(child<PlainButton>(sheet, "submit")->isBusy());
    // While busy, the submit button's background is no longer the accent colour.
    EXPECT_NE(child<PlainButton>(sheet, "submit")->background(), appAccentColor());
    // A second click while loading must not send again. The single request counted at 217 confirms
    // it.
    submitButton(*sheet)->click();
    EXPECT_TRUE(sheet->isLoading());
    for (const char *name : {"email", "password", "modeLink", "cancel"})
        EXPECT_TRUE(child<QWidget>(sheet, name)->isEnabled()) << name;

    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(session->userName(), "Demo User");
    EXPECT_EQ(session->email(), "demo@parlivo.test");
    const auto sent = server.requestsTo("email_login.php");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().value("password").toString(), testserver::DefaultService::kDemoPassword);
}

// Three refusals: the server's default answer, success false with no message (which falls back to
// "Login failed"), and a message holding markup that must be shown as-is.
TEST_F(AuthSheetTest, FailedRequestsShowTheirTextAndKeepTheForm)
{
    struct Case
    {
        std::optional<Reply> reply;  // none: the test server's own answer
        QString text;
    };
    const Case cases[] = {
        {std::nullopt, "Invalid email or password"},
        {Reply::json(QByteArray(R"({"success":false})")), "Login failed"},
        {Reply::json(QByteArray(R"({"success":false,"message":"<b>Locked</b> & closed"})")), "<b>Locked</b> & closed"},
    };
    for (const Case &c : cases) {
        // Restores the default replies so that one case's scripted reply cannot answer the next
        // case.
        server.resetReplies();
        if (c.reply)
            server.setReply("email_login.php", *c.reply);
        QPointer<AuthSheet> sheet = openSheet();
        type(*sheet, "email", "demo@parlivo.test");
        type(*sheet, "password", "wrong");
        submit(*sheet);
        ASSERT_TRUE(waitIdle(*sheet));
        ASSERT_TRUE(sheet->errorMessage().has_value());
        EXPECT_EQ(*sheet->errorMessage(), c.text);
        QLabel *error = child<QLabel>(sheet, "errorMessage");
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.text);
        // PlainText keeps markup in server text from being rendered, as the third case shows.
        EXPECT_EQ(error->textFormat(), Qt::PlainText);
        EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(255, 59, 48));
        EXPECT_EQ(sheet->authMode(), AuthMode::login);
        EXPECT_EQ(child<QLineEdit>(sheet, "password")->text(), "wrong");
        EXPECT_TRUE(submitButton(*sheet)->isEnabled());
        EXPECT_FALSE(child<QWidget>(sheet, "spinner")->isVisible());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(session->isLoggedIn());

        // The next submit clears it.
        server.setReply("email_login.php", Reply::stall());
        submit(*sheet);
        EXPECT_FALSE(errorShown(*sheet));
        // Deletes this sheet before the next case opens another one.
        sheet->close();
    }
}

// The field that gets the focus after a refusal: login always points at the password, and verify
// at the code. Sign-up points at the confirmation when the second argument is true, otherwise at
// the email.
TEST(FieldAtFault, TheFieldToCorrectFirst)
{
    EXPECT_EQ(fieldAtFault(AuthMode::login, false), AuthField::password);
    EXPECT_EQ(fieldAtFault(AuthMode::signup, true), AuthField::confirmPassword);
    EXPECT_EQ(fieldAtFault(AuthMode::signup, false), AuthField::email);
    EXPECT_EQ(fieldAtFault(AuthMode::verify, false), AuthField::verificationCode);
}

// From the keyboard, as a screen reader user goes: the refused request sends the focus back to the field to
// correct, whose accessible description holds the error (screen readers speak it with the field). The
// password keeps its text; the next submit takes the description away.
TEST_F(AuthSheetTest, ARefusalIsSpokenWithTheFieldTheFocusReturnsTo)
{
    QPointer<AuthSheet> sheet = openSheet();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Reads the application's focus widget on each call, because every key press can move the
    // focus.
    auto focused = [] { return QApplication::focusWidget(); };
    auto description = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    };
    // Types into the focused field, Tab after each, then Space on the focused submit button.
    auto typeAndSubmit = [&](const QStringList &texts) {
        for (const QString &text : texts) {
            QTest::keyClicks(focused(), text);
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        // After the last Tab the focus must have reached submit, which checks the tab order from
        // the first field through to the button.
        ASSERT_EQ(focused(), submitButton(*sheet));
        QTest::keyClick(focused(), Qt::Key_Space);
        ASSERT_TRUE(waitIdle(*sheet));
    };

    child<QLineEdit>(sheet, "email")->setFocus();
    // Starting in email, the email is typed and Tab is pressed, then the password is typed and Tab
    // is pressed again to reach submit.
    typeAndSubmit({"demo@parlivo.test", "wrong"});
    ASSERT_EQ(sheet->errorMessage().value_or(""), "Invalid email or password");
    QLineEdit *password = child<QLineEdit>(sheet, "password");
    EXPECT_EQ(focused(), password);
    EXPECT_EQ(description(password), "Invalid email or password");
    EXPECT_EQ(password->text(), "wrong");
    // The field keeps it until the next try.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(description(password), "Invalid email or password");

    // Switching to sign-up clears the description, just as it clears the error.
    sheet->toggleMode();
    EXPECT_TRUE(password->accessibleDescription().isEmpty());
    child<QLineEdit>(sheet, "fullName")->setFocus();
    QTest::keyClick(focused(), Qt::Key_A);
    QTest::keyClick(focused(), Qt::Key_Tab);
    // The second Tab passes over email, leaving its refused-before address in place, so the
    // sign-up is refused at 314.
    QTest::keyClick(focused(), Qt::Key_Tab);  // the address stays
    // Cleared so the keystrokes replace the old text instead of adding to it.
    password->clear();
    typeAndSubmit({"secret1", "secret1"});
    QLineEdit *email = child<QLineEdit>(sheet, "email");
    EXPECT_EQ(focused(), email);
    EXPECT_EQ(description(email), "An account with this email already exists");
    EXPECT_TRUE(password->accessibleDescription().isEmpty());

    // Another address, and on to the code.
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    // The two empty entries only press Tab, leaving the password and confirmation as they were.
    typeAndSubmit({"new@parlivo.test", "", ""});
    ASSERT_EQ(sheet->authMode(), AuthMode::verify);
    EXPECT_TRUE(email->accessibleDescription().isEmpty());
    QLineEdit *code = child<QLineEdit>(sheet, "verificationCode");
    code->setFocus();
    typeAndSubmit({"000000"});
    EXPECT_EQ(focused(), code);
    EXPECT_EQ(description(code), "Invalid verification code");
}

// A refusal that arrives while the user types in another field leaves the focus there.
TEST_F(AuthSheetTest, ARefusalLeavesTheFocusInTheFieldBeingTyped)
{
    // A slow reply leaves time to move the focus before the refusal arrives.
    server.setReply("email_login.php", Reply::slow(QByteArray(R"({"success":false})"), 4, 60));
    QPointer<AuthSheet> sheet = openSheet();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    type(*sheet, "email", "demo@parlivo.test");
    type(*sheet, "password", "wrong");
    submit(*sheet);
    QLineEdit *email = child<QLineEdit>(sheet, "email");
    // The focus moves to email while the request is still pending.
    email->setFocus();
    ASSERT_TRUE(waitIdle(*sheet));
    EXPECT_EQ(QApplication::focusWidget(), email);
    // The error still goes to the password field's description, even though the focus stays where
    // the user put it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(child<QLineEdit>(sheet, "password"))->text(QAccessible::Description),
              "Login failed");
}

TEST_F(AuthSheetTest, SignUpThenVerifyTheAddressTheServerReturned)
{
    QPointer<AuthSheet> sheet = openSheet();
    sheet->toggleMode();
    type(*sheet, "fullName", "Ada Lovelace");
    type(*sheet, "email", "Ada@Example.TEST");
    type(*sheet, "password", "engine1843");
    type(*sheet, "confirmPassword", "engine1843");
    submit(*sheet);
    ASSERT_TRUE(waitIdle(*sheet));
    ASSERT_EQ(sheet->authMode(), AuthMode::verify);
    EXPECT_FALSE(session->isLoggedIn());
    // The pending address is the lower-case one, not the mixed-case text typed at 355.
    EXPECT_EQ(sheet->pendingEmail(), "ada@example.test");
    EXPECT_EQ(labelText(sheet, "pendingEmail"), "ada@example.test");
    const auto signup = server.requestsTo("signup.php");
    ASSERT_EQ(signup.size(), 1);
    EXPECT_EQ(signup[0].json().value("full_name").toString(), "Ada Lovelace");
    // The sign-up request carries the session's user id from before login.
    EXPECT_EQ(signup[0].json().value("user_id").toString(), session->userId());

    // A wrong code keeps the step and shows the server's text; the right one logs in.
    type(*sheet, "verificationCode", "654321");
    submit(*sheet);
    ASSERT_TRUE(waitIdle(*sheet));
    EXPECT_EQ(sheet->errorMessage().value_or(""), "Invalid verification code");
    EXPECT_EQ(sheet->authMode(), AuthMode::verify);
    type(*sheet, "verificationCode", testserver::DefaultService::kVerificationCode);
    submit(*sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(session->userName(), "Ada Lovelace");
    EXPECT_EQ(session->email(), "ada@example.test");
}

// The server answers sign-up with a different address than the one typed. Verification must use
// that address.
TEST_F(AuthSheetTest, VerificationGoesToPendingEmailNotTheTypedOne)
{
    server.setReply("signup.php",
                    Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"555","email":"routed@example.test"}})")));
    server.setReply("verify_email.php",
                    Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"555","email":"routed@example.test"}})")));
    QPointer<AuthSheet> sheet = openSheet();
    sheet->toggleMode();
    type(*sheet, "fullName", "Typed Name");
    type(*sheet, "email", "typed@example.test");
    type(*sheet, "password", "123456");
    type(*sheet, "confirmPassword", "123456");
    submit(*sheet);
    ASSERT_TRUE(waitIdle(*sheet));
    EXPECT_EQ(labelText(sheet, "pendingEmail"), "routed@example.test");
    // Letters and mixed case are accepted, since only the length of six characters is checked.
    type(*sheet, "verificationCode", "ab12CD");
    submit(*sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));
    const auto verify = server.requestsTo("verify_email.php");
    ASSERT_EQ(verify.size(), 1);
    EXPECT_EQ(verify[0].json().value("email").toString(), "routed@example.test");
    EXPECT_EQ(verify[0].json().value("verification_code").toString(), "ab12CD");
    // No user_name in the reply: the name typed at sign-up.
    EXPECT_EQ(session->userName(), "Typed Name");
    EXPECT_EQ(session->userId(), "555");
}

TEST_F(AuthSheetTest, LoginReplyWithoutNameLogsInWithAnEmptyName)
{
    server.setReply("email_login.php",
                    Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"9","email":"x@example.test"}})")));
    // A login and logout with an old name first, so the empty name at 422 shows that no earlier
    // value carries over.
    session->login("1", "Old Name", "old@example.test");
    session->logout();
    QPointer<AuthSheet> sheet = openSheet();
    type(*sheet, "email", "x@example.test");
    type(*sheet, "password", "p");
    submit(*sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(session->userName(), "");
    EXPECT_EQ(session->email(), "x@example.test");
    EXPECT_EQ(session->userId(), "9");
}

TEST_F(AuthSheetTest, SwitchingModesKeepsWhatWasTyped)
{
    server.setReply("signup.php", Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"1","email":"p@x"}})")));
    QPointer<AuthSheet> sheet = openSheet();
    sheet->toggleMode();
    type(*sheet, "fullName", "Name");
    type(*sheet, "email", "mail@x");
    type(*sheet, "password", "123456");
    type(*sheet, "confirmPassword", "123456");
    submit(*sheet);
    ASSERT_TRUE(waitIdle(*sheet));
    // Only the verification is refused, so the sheet stays on verify with the error "Expired".
    server.setReply("verify_email.php", Reply::json(QByteArray(R"({"success":false,"message":"Expired"})")));
    type(*sheet, "verificationCode", "000000");
    submit(*sheet);
    ASSERT_TRUE(waitIdle(*sheet));

    // "← Back to Sign Up" keeps every field and the error.
    child<QAbstractButton>(sheet, "backLink")->click();
    EXPECT_EQ(sheet->authMode(), AuthMode::signup);
    EXPECT_EQ(sheet->errorMessage().value_or(""), "Expired");
    EXPECT_TRUE(errorShown(*sheet));
    const AuthFields kept = sheet->fields();
    EXPECT_EQ(kept.fullName, "Name");
    EXPECT_EQ(kept.email, "mail@x");
    EXPECT_EQ(kept.password, "123456");
    EXPECT_EQ(kept.confirmPassword, "123456");
    EXPECT_EQ(kept.verificationCode, "000000");

    // Login <-> sign-up clears the error and the confirmation only.
    child<QAbstractButton>(sheet, "modeLink")->click();
    EXPECT_EQ(sheet->authMode(), AuthMode::login);
    EXPECT_FALSE(sheet->errorMessage().has_value());
    EXPECT_FALSE(errorShown(*sheet));
    const AuthFields after = sheet->fields();
    EXPECT_EQ(after.fullName, "Name");
    EXPECT_EQ(after.email, "mail@x");
    EXPECT_EQ(after.password, "123456");
    EXPECT_EQ(after.confirmPassword, "");
    EXPECT_EQ(after.verificationCode, "000000");

    // Submitting a sign-up whose passwords differ sends nothing.
    child<QAbstractButton>(sheet, "modeLink")->click();
    // The confirmation now differs, which disables the button. This is why submit() is called
    // directly below rather than clicked.
    type(*sheet, "confirmPassword", "1234567");
    server.clearRequests();
    sheet->submit();
    EXPECT_EQ(sheet->errorMessage().value_or(""), "Passwords do not match");
    EXPECT_FALSE(sheet->isLoading());
    // Gives any request that was sent time to reach the server before the empty request list is
    // checked.
    testutil::spin(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthSheetTest, ReturnInAFieldClicksNothing)
{
    QPointer<AuthSheet> sheet = openSheet();
    // No button is default or auto-default, which are the buttons Qt presses when Return is hit in
    // a dialog.
    for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    }
    type(*sheet, "email", testserver::DefaultService::kDemoEmail);
    type(*sheet, "password", testserver::DefaultService::kDemoPassword);
    for (const char *field : {"email", "password"}) {
        QTest::keyClick(child<QLineEdit>(sheet, field), Qt::Key_Return);
        QTest::keyClick(child<QLineEdit>(sheet, field), Qt::Key_Enter);
    }
    // Time for any request triggered by Return or Enter to show up at the server.
    testutil::spin(100);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthSheetTest, ALoginAnsweredAfterCancelStillLogsIn)
{
    struct Case
    {
        const char *endpoint;
        QByteArray reply;
        QString name;  // the name the session ends up with
    };
    const Case cases[] = {
        {"email_login.php", R"({"success":true,"data":{"user_id":"70","user_name":"Late","email":"late@x"}})", "Late"},
        // Verification without user_name: the name typed before the sheet went away.
        {"verify_email.php", R"({"success":true,"data":{"user_id":"71","email":"late@x"}})", "Typed Before"},
    };
    for (const Case &c : cases) {
        session->logout();
        server.resetReplies();
        server.setReply("signup.php", Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"1","email":"late@x"}})")));
        // Only the endpoint under test is slow. The sign-up needed to reach verification answers
        // at once.
        server.setReply(c.endpoint, Reply::slow(c.reply, 8, 30));
        QPointer<AuthSheet> sheet = openSheet();
        // The verify case first goes through sign-up, so the session has the typed name to fall
        // back on.
        if (QString(c.endpoint) == "verify_email.php") {
            sheet->toggleMode();
            type(*sheet, "fullName", "Typed Before");
            type(*sheet, "email", "late@x");
            type(*sheet, "password", "123456");
            type(*sheet, "confirmPassword", "123456");
            submit(*sheet);
            ASSERT_TRUE(waitIdle(*sheet));
            type(*sheet, "verificationCode", "123456");
        } else {
            type(*sheet, "email", "late@x");
            type(*sheet, "password", "p");
        }
        server.clearRequests();
        submit(*sheet);
        // Cancels only after the request has reached the server, so the reply is certain to arrive
        // after the sheet is gone.
        ASSERT_TRUE(testutil::waitUntil([&] { return !server.requestsTo(c.endpoint).isEmpty(); }));
        child<QAbstractButton>(sheet, "cancel")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));
        // Right after the cancel the session is still logged out. The late reply logs it in
        // afterwards.
        EXPECT_FALSE(session->isLoggedIn());
        ASSERT_TRUE(testutil::waitUntil([&] { return session->isLoggedIn(); })) << c.endpoint;
        EXPECT_EQ(session->userName(), c.name) << c.endpoint;
        EXPECT_EQ(session->email(), "late@x");
    }
}

TEST_F(AuthSheetTest, EveryShowingStartsEmptyAndIgnoresRepliesToAnEarlierOne)
{
    // A stack sheet without WA_DeleteOnClose, so reject only hides it and the same object is shown
    // again.
    AuthSheet sheet(*session, *network);
    sheet.show();
    sheet.toggleMode();
    type(sheet, "fullName", "N");
    type(sheet, "email", "e@x");
    type(sheet, "password", "123456");
    type(sheet, "confirmPassword", "123456");
    server.setReply("signup.php", Reply::slow(R"({"success":false,"message":"Too late"})", 4, 30));
    submit(sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return !server.requestsTo("signup.php").isEmpty(); }));
    // Hidden while the slow sign-up reply is still on its way.
    sheet.reject();
    EXPECT_FALSE(sheet.isVisible());

    // Showing again resets the sheet to an empty login form of the login size.
    sheet.show();
    const auto expectFresh = [&] {
        EXPECT_EQ(sheet.authMode(), AuthMode::login);
        EXPECT_EQ(sheet.size(), QSize(420, 350));
        EXPECT_FALSE(sheet.isLoading());
        EXPECT_FALSE(sheet.errorMessage().has_value());
        EXPECT_TRUE(sheet.pendingEmail().isEmpty());
        const AuthFields f = sheet.fields();
        EXPECT_TRUE(f.fullName.isEmpty() && f.email.isEmpty() && f.password.isEmpty() && f.confirmPassword.isEmpty()
                    && f.verificationCode.isEmpty());
        EXPECT_EQ(labelText(&sheet, "title"), "Login");
    };
    expectFresh();
    // Long enough for the earlier sign-up's refusal to arrive. The second check shows it changed
    // nothing and put up no error.
    testutil::spin(600);  // the earlier showing's reply arrives
    expectFresh();
    EXPECT_FALSE(errorShown(sheet));
}

}  // namespace
