// The account page and the sign-in sheet on a real X display with the desktop's fonts: nothing is cut off
// or drawn over anything else. With PARLIVO_SCREENSHOT_DIR set, each screen is saved there as a PNG.
#include "account/AccountTestSupport.h"

#include "account/AccountView.h"
#include "account/AuthSheet.h"
#include "dictation/AudioRecorder.h"
#include "support/FakeAudio.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

using namespace parlivo;
using testserver::Reply;

namespace {

const QStringList kPageItems{"avatar", "name", "email", "loginButton", "signOutButton", "divider", "totalWordsRow",
                             "links", "version"};
const QStringList kLinkRows{"privacyPolicy", "termsOfService", "deleteAccount"};
const QStringList kSheetItems{"title", "errorMessage", "fields", "submit", "modeLink", "backLink", "cancel"};
const QStringList kSheetFields{"fullName", "codePrompt", "pendingEmail", "verificationCode", "email", "password",
                               "confirmPassword"};

void saveScreen(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("PARLIVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    testutil::spin(150);  // let the window manager and the compositor settle
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png")) << name.toStdString();
    // The whole X screen as well: the window among the others, as the user sees it.
    EXPECT_TRUE(window->screen()->grabWindow(0).save(dir + "/screen-" + name + ".png")) << name.toStdString();
}

class AccountScreens : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        writeUsageTotal(docs.path(), 48213);
        recorder = std::make_unique<AudioRecorder>(&input, &output, docs.path());
    }
    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<AuthSheet *>(window))
                delete window;
    }
    void checkSheet(AuthSheet *sheet, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        expectLaidOutCleanly(sheet, kSheetItems);
        expectLaidOutCleanly(child(sheet, "fields"), kSheetFields);
        saveScreen(sheet, name);
    }

    QTemporaryDir docs;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    std::unique_ptr<AudioRecorder> recorder;
};

TEST_F(AccountScreens, PageAsGuestAndSignedIn)
{
    // The page's share of the smallest main window (1100 by 650, less the widest sidebar).
    AccountView view(*recorder, *session, false, accountLinks(server.baseAddress()), network.get());
    view.resize(1100 - 280, 650);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    expectLaidOutCleanly(&view, kPageItems);
    expectLaidOutCleanly(child(&view, "links"), kLinkRows);
    saveScreen(&view, "account-guest");

    session->login("4711", QString::fromUtf8("ßophie Example-Longname"), "sophie.example@parlivo.test");
    testutil::spin(50);
    expectLaidOutCleanly(&view, kPageItems);
    expectLaidOutCleanly(child(&view, "links"), kLinkRows);
    saveScreen(&view, "account-signed-in");
}

TEST_F(AccountScreens, SheetInEachMode)
{
    AccountView view(*recorder, *session, false, accountLinks(server.baseAddress()), network.get());
    view.resize(820, 650);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setShowingAuthSheet(true);
    QPointer<AuthSheet> sheet = view.authSheet();
    ASSERT_TRUE(sheet);
    checkSheet(sheet, "sheet-login");

    child<QLineEdit>(sheet, "email")->setText("someone@parlivo.test");
    child<QLineEdit>(sheet, "password")->setText("wrong");
    server.setReply("email_login.php",
                    Reply::json(QByteArray(R"({"success":false,"message":"Invalid email or password. Please check )"
                                           R"(both and try again, or sign up for a new account."})")));
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->isLoading(); }));
    checkSheet(sheet, "sheet-login-error");

    child<QAbstractButton>(sheet, "modeLink")->click();
    child<QLineEdit>(sheet, "fullName")->setText("Sophie Example");
    child<QLineEdit>(sheet, "password")->setText("secret1");
    child<QLineEdit>(sheet, "confirmPassword")->setText("secret1");
    checkSheet(sheet, "sheet-signup");

    server.setReply("signup.php", Reply::json(QByteArray(R"({"success":false,"message":"An account with this )"
                                                         R"(email already exists. Log in or use another address."})")));
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->errorMessage().has_value(); }));
    checkSheet(sheet, "sheet-signup-error");

    server.setReply("signup.php",
                    Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"1","email":"someone@parlivo.test"}})")));
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->authMode() == AuthMode::verify; }));
    child<QLineEdit>(sheet, "verificationCode")->setText("12345");
    checkSheet(sheet, "sheet-verify");

    server.setReply("verify_email.php",
                    Reply::json(QByteArray(R"({"success":false,"message":"Invalid verification code. Check the )"
                                           R"(e-mail we sent and try again."})")));
    child<QLineEdit>(sheet, "verificationCode")->setText("123456");
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->errorMessage().has_value(); }));
    checkSheet(sheet, "sheet-verify-error");

    // Back to sign-up (the error stays) with a request under way.
    child<QAbstractButton>(sheet, "backLink")->click();
    server.setReply("signup.php", Reply::stall());
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(sheet->isLoading());
    checkSheet(sheet, "sheet-signup-loading");
}

}  // namespace
