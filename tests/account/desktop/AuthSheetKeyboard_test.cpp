// The sign-in sheet from the keyboard on a real X display with a window manager: keys pressed through the X
// server go where the real focus is. A double press on the busy submit button changes nothing, and an
// accepted sign-up hands the focus to the code field.
#include "account/AccountTestSupport.h"

#include "account/AccountView.h"
#include "account/AuthSheet.h"
#include "dictation/AudioRecorder.h"
#include "support/FakeAudio.h"
#include "support/WindowManager.h"
#include "support/XKeys.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>

using namespace parlivo;
using testserver::Reply;

namespace {

class AuthSheetKeyboard : public AccountTest
{
protected:
    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<AuthSheet *>(window))
                delete window;
    }

    QTemporaryDir docs;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
};

TEST_F(AuthSheetKeyboard, SignUpAndVerifyWithDoublePresses)
{
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {  // also at scale 2, in a child of its own
        QString output;
        EXPECT_TRUE(testutil::passesAtScale("2", &output)) << output.toStdString();
    }
    testutil::WindowManager windowManager;
    ASSERT_TRUE(testutil::WindowManager::running());
    AudioRecorder recorder(&input, &output, docs.path());
    AccountView view(recorder, *session, false, accountLinks(server.baseAddress()), network.get());
    view.resize(820, 650);
    view.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == &view; }));

    testutil::XKeys keys;
    auto focused = [] { return QApplication::focusWidget(); };
    child(&view, "loginButton")->setFocus();
    ASSERT_TRUE(keys.press("space"));
    QPointer<AuthSheet> sheet = view.authSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == sheet; }))
        << "the window manager gives the new sheet the focus";
    QWidget *submit = child(sheet, "submit");

    // Over to sign-up with the mode link, the form filled in, on to the submit button.
    for (int tabs = 0; tabs < 10 && focused() != child(sheet, "modeLink"); ++tabs)
        ASSERT_TRUE(keys.press("Tab"));
    ASSERT_TRUE(keys.press("space"));
    ASSERT_EQ(sheet->authMode(), AuthMode::signup);
    child<QLineEdit>(sheet, "fullName")->setText("Ada");
    child<QLineEdit>(sheet, "email")->setText("ada@example.test");
    child<QLineEdit>(sheet, "password")->setText("secret1");
    child<QLineEdit>(sheet, "confirmPassword")->setText("secret1");
    child(sheet, "confirmPassword")->setFocus();
    ASSERT_TRUE(keys.press("Tab"));
    ASSERT_EQ(focused(), submit);

    // A double press while the sign-up is under way: the second one lands on the busy button.
    server.setReply("signup.php", Reply::held(Reply::json(QByteArray(
                                      R"({"success":true,"data":{"user_id":"1","email":"ada@example.test"}})"))));
    ASSERT_TRUE(keys.press({"space", "space"}));
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(sheet->authMode(), AuthMode::signup);
    EXPECT_EQ(focused(), submit);
    server.releaseHeld();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->authMode() == AuthMode::verify; }));
    EXPECT_EQ(focused(), child(sheet, "verificationCode"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Description),
              "Enter the 6-digit code sent to: ada@example.test");

    // The code typed, and the same double press on Verify.
    server.setReply("verify_email.php", Reply::held(Reply::json(QByteArray(
                                            R"({"success":true,"data":{"user_id":"1","email":"ada@example.test"}})"))));
    ASSERT_TRUE(keys.type("123456"));
    ASSERT_TRUE(keys.press({"Tab", "space", "space"}));
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(sheet->authMode(), AuthMode::verify);
    EXPECT_EQ(focused(), submit);
    server.releaseHeld();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(session->userName(), "Ada");
    EXPECT_EQ(server.requestsTo("signup.php").size(), 1);
    EXPECT_EQ(server.requestsTo("verify_email.php").size(), 1);
}

}  // namespace
