#include "AccountTestSupport.h"

#include "account/AccountLinkButton.h"
#include "account/AccountView.h"
#include "account/AuthSheet.h"
#include "platform/widgets/SymbolView.h"
#include "dictation/AudioRecorder.h"
#include "platform/AppAccentColor.h"
#include "support/FakeAudio.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QUrl>

using namespace parlivo;
using testserver::DefaultService;
using testserver::Reply;

namespace {

// Collects the addresses handed to the desktop's browser.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedUrls() override
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList urls;

public slots:
    void open(const QUrl &url) { urls << url.toString(); }
};

TEST(AvatarInitial, FirstUserPerceivedCharacterInUpperCase)
{
    const struct
    {
        bool loggedIn;
        QString name;
        QString initial;
    } cases[] = {
        {false, "ada", "?"},
        {false, "", "?"},
        {true, "ada", "A"},
        {true, "", ""},
        {true, " ada", " "},
        {true, QString::fromUtf8("ßara"), "SS"},
        {true, QString::fromUtf8("\uFB01ona"), "FI"},                      // the "fi" ligature
        {true, QString::fromUtf8("e\u0301mile"), QString::fromUtf8("E\u0301")},  // e + combining acute
        {true, QString::fromUtf8("😀 smile"), QString::fromUtf8("😀")},
        {true, QString::fromUtf8("👩‍💻dev"), QString::fromUtf8("👩‍💻")},
        {true, QString::fromUtf8("🇩🇪 flag"), QString::fromUtf8("🇩🇪")},
        {true, QString::fromUtf8("ölga"), QString::fromUtf8("Ö")},
        {true, QString::fromUtf8("東京"), QString::fromUtf8("東")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(avatarInitial(c.loggedIn, c.name), c.initial) << c.loggedIn << " " << c.name.toStdString();
}

TEST(AccountLinks, PagesBelowTheServiceFolder)
{
    const AccountLinks links = accountLinks("https://api.example.test");
    EXPECT_EQ(links.privacyPolicyURL, "https://api.example.test/Brindlecove/php/promo/privacy-policy.html");
    EXPECT_EQ(links.termsOfServiceURL, "https://api.example.test/Brindlecove/php/promo/terms-of-service.html");
    EXPECT_EQ(links.deleteAccountURL, "https://api.example.test/Brindlecove/php/data_deletion_request.php");
}

class AccountViewTest : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        writeUsageTotal(docs.path(), 1234567);
        recorder = std::make_unique<AudioRecorder>(&input, &output, docs.path());
        view = std::make_unique<AccountView>(*recorder, *session, false, accountLinks(server.baseAddress()),
                                             network.get());
        view->resize(900, 700);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<AuthSheet *>(window))
                delete window;
    }

    QWidget *shown(const char *name) const
    {
        QWidget *w = child(view.get(), name);
        return w && w->isVisibleTo(view.get()) ? w : nullptr;
    }
    AvatarCircle *avatar() const { return child<AvatarCircle>(view.get(), "avatar"); }
    QStringList linkTitles() const
    {
        QStringList titles;
        for (AccountLinkButton *row : view->findChildren<AccountLinkButton *>())
            if (row->isVisibleTo(view.get()))
                titles << row->title();
        return titles;
    }

    // The sheet as the page shows it, opened with Space on "Login / Sign Up" and active.
    AuthSheet *openSheetFromTheKeyboard()
    {
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QWidget *login = child(view.get(), "loginButton");
        login->setFocus();
        QTest::keyClick(login, Qt::Key_Space);
        AuthSheet *sheet = view->authSheet();
        EXPECT_NE(sheet, nullptr);
        if (sheet) {
            sheet->activateWindow();
            // (QTest::qWaitForWindowActive counts a dialog active while its parent is.)
            EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == sheet; }));
        }
        return sheet;
    }
    // Types each text into the focused field and goes on with Tab.
    static void typeAndTab(const QStringList &texts)
    {
        for (const QString &text : texts) {
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }
    QVariant stored(const QString &key) const
    {
        return QSettings(settingsDir.path() + "/session.ini", QSettings::IniFormat).value(key);
    }

    QTemporaryDir docs;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<AccountView> view;
};

TEST_F(AccountViewTest, GuestAndSignedInForms)
{
    const auto expectGuest = [&] {
        EXPECT_EQ(avatar()->text(), "?");
        EXPECT_EQ(avatar()->fill(), QColor(142, 142, 147));
        EXPECT_EQ(labelText(view.get(), "name"), "Guest");
        EXPECT_EQ(shown("email"), nullptr);
        EXPECT_NE(shown("loginButton"), nullptr);
        EXPECT_EQ(shown("signOutButton"), nullptr);
        EXPECT_EQ(linkTitles(), (QStringList{"PRIVACY POLICY", "TERMS OF SERVICE"}));
        EXPECT_EQ(labelText(view.get(), "version"), "Version 0.50.1");
    };
    expectGuest();

    session->login("4711", "<b>ada</b> lovelace", "ada@example.test");
    EXPECT_EQ(avatar()->text(), "<");
    EXPECT_EQ(avatar()->fill(), appAccentColor());
    EXPECT_EQ(labelText(view.get(), "name"), "<b>ada</b> lovelace");
    EXPECT_EQ(child<QLabel>(view.get(), "name")->textFormat(), Qt::PlainText);
    EXPECT_EQ(labelText(view.get(), "email"), "ada@example.test");
    EXPECT_EQ(child<QLabel>(view.get(), "email")->textFormat(), Qt::PlainText);
    EXPECT_NE(shown("email"), nullptr);
    EXPECT_EQ(shown("loginButton"), nullptr);
    EXPECT_NE(shown("signOutButton"), nullptr);
    EXPECT_EQ(linkTitles(), (QStringList{"PRIVACY POLICY", "TERMS OF SERVICE", "DELETE ACCOUNT"}));
    for (const char *row : {"privacyPolicy", "deleteAccount"}) {
        const bool red = QString(row) == "deleteAccount";
        const auto *button = child<AccountLinkButton>(view.get(), row);
        EXPECT_EQ(button->isDestructive(), red);
        EXPECT_EQ(child<QLabel>(button, "title")->palette().color(QPalette::WindowText) == QColor(255, 59, 48), red)
            << row;
        EXPECT_EQ(child<SymbolView>(button, "symbol")->color() == QColor(255, 59, 48), red) << row;
    }

    // An empty name: an accent circle with nothing in it and an empty name line.
    session->login("4711", "", "ada@example.test");
    EXPECT_EQ(avatar()->text(), "");
    EXPECT_EQ(avatar()->fill(), appAccentColor());
    EXPECT_EQ(labelText(view.get(), "name"), "");

    child<QAbstractButton>(view.get(), "signOutButton")->click();
    expectGuest();
    EXPECT_FALSE(session->isLoggedIn());
    EXPECT_EQ(session->userId(), "4711");
}

// A name and an address of one long word break inside the word, on a few lines: the page asks no more width
// than with a short name, and each line is inside it.
TEST_F(AccountViewTest, ALongUnbrokenNameAndAddressWrapInsideThePage)
{
    session->login("4711", "ada", "ada@example.test");
    QApplication::processEvents();
    const int shortWidth = view->minimumSizeHint().width();
    session->login("4711", QString("x").repeated(300), QString("y").repeated(200) + "@example.test");
    QApplication::processEvents();
    EXPECT_LE(view->minimumSizeHint().width(), shortWidth);
    for (const char *name : {"name", "email"}) {
        auto *label = child<QLabel>(view.get(), name);
        const int line = label->fontMetrics().lineSpacing();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
        EXPECT_GT(label->height(), line * 3 / 2) << name << " on more than one line";
        EXPECT_LE(label->height(), 3 * line + 2) << name << " on a few lines at most";
        EXPECT_LE(QRect(label->mapTo(view.get(), QPoint(0, 0)), label->size()).right(), view->width()) << name;
    }
}

TEST_F(AccountViewTest, TotalWordsAsBareDigitsFollowingTheRecorder)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(labelText(view.get(), "totalWords"), "Total words transcribed: 1234567");
    recorder->saveTranscription("Three more words", docs.path() + "/Parlivo/recordings/recording_1.wav");
    EXPECT_EQ(labelText(view.get(), "totalWords"), "Total words transcribed: 1234570");
    QLocale::setDefault(QLocale::c());
}

TEST_F(AccountViewTest, LinksOpenTheirPagesInTheBrowser)
{
    OpenedUrls opened;
    session->login("1", "A", "a@x");
    for (const char *row : {"privacyPolicy", "termsOfService", "deleteAccount"})
        child<QAbstractButton>(view.get(), row)->click();
    const QString folder = server.baseAddress() + "/Brindlecove/php/";
    EXPECT_EQ(opened.urls, (QStringList{folder + "promo/privacy-policy.html", folder + "promo/terms-of-service.html",
                                        folder + "data_deletion_request.php"}));
    // "DELETE ACCOUNT" only opens the page.
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(session->userId(), "1");

    // Addresses that don't parse as URLs open nothing.
    opened.urls.clear();
    AccountView broken(*recorder, *session, false, AccountLinks{"", "not a url", "http://exa mple.test/x"},
                       network.get());
    broken.openPrivacyPolicy();
    broken.openTermsOfService();
    broken.openDeleteAccount();
    EXPECT_TRUE(opened.urls.isEmpty()) << opened.urls.join(", ").toStdString();
}

TEST_F(AccountViewTest, LoginThroughTheSheetAndEachShowingStartsEmpty)
{
    EXPECT_FALSE(view->showingAuthSheet());
    child<QAbstractButton>(view.get(), "loginButton")->click();
    ASSERT_TRUE(view->showingAuthSheet());
    QPointer<AuthSheet> sheet = view->authSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() != Qt::NonModal);
    child<QLineEdit>(sheet, "email")->setText("typed@x");
    child<QAbstractButton>(sheet, "modeLink")->click();
    child<QAbstractButton>(sheet, "cancel")->click();
    EXPECT_FALSE(view->showingAuthSheet());
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));

    child<QAbstractButton>(view.get(), "loginButton")->click();
    sheet = view->authSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->authMode(), AuthMode::login);
    EXPECT_EQ(child<QLineEdit>(sheet, "email")->text(), "");
    child<QLineEdit>(sheet, "email")->setText(testserver::DefaultService::kDemoEmail);
    child<QLineEdit>(sheet, "password")->setText(testserver::DefaultService::kDemoPassword);
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !view->showingAuthSheet(); }));
    EXPECT_EQ(labelText(view.get(), "name"), "Demo User");
    EXPECT_EQ(avatar()->text(), "D");
    EXPECT_EQ(labelText(view.get(), "email"), testserver::DefaultService::kDemoEmail);
}

// From the keyboard: Space on "Login / Sign Up", a login in the sheet, and the focus is on "Sign Out" where the
// login button was; Space on it, and the focus is back on "Login / Sign Up".
TEST_F(AccountViewTest, LoginAndSignOutHandTheFocusToEachOther)
{
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QWidget *login = child(view.get(), "loginButton");
    QWidget *signOut = child(view.get(), "signOutButton");
    login->setFocus();
    QTest::keyClick(login, Qt::Key_Space);
    QPointer<AuthSheet> sheet = view->authSheet();
    ASSERT_TRUE(sheet);
    child<QLineEdit>(sheet, "email")->setText(testserver::DefaultService::kDemoEmail);
    child<QLineEdit>(sheet, "password")->setText(testserver::DefaultService::kDemoPassword);
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !view->showingAuthSheet(); }));
    EXPECT_EQ(view->focusWidget(), signOut);

    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(signOut, Qt::Key_Space);
    ASSERT_FALSE(session->isLoggedIn());
    EXPECT_EQ(QApplication::focusWidget(), login);
}

TEST_F(AccountViewTest, PageClosedDuringALogin)
{
    server.setReply("email_login.php",
                    testserver::Reply::slow(R"({"success":true,"data":{"user_id":"8","user_name":"Late","email":"l@x"}})",
                                            8, 30));
    view->setShowingAuthSheet(true);
    QPointer<AuthSheet> sheet = view->authSheet();
    ASSERT_TRUE(sheet);
    child<QLineEdit>(sheet, "email")->setText("l@x");
    child<QLineEdit>(sheet, "password")->setText("p");
    child<QAbstractButton>(sheet, "submit")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !server.requestsTo("email_login.php").isEmpty(); }));
    view.reset();
    EXPECT_TRUE(sheet.isNull());
    ASSERT_TRUE(testutil::waitUntil([&] { return session->isLoggedIn(); }));
    EXPECT_EQ(session->userName(), "Late");
}

// A sign-in the user cancelled is answered only after a newer one was sent from a new showing of the sheet:
// the older answer is dropped, whatever became of the newer one, and the page and the stored session keep
// what the newer one left. With nothing newer sent, the older answer still logs the user in.
TEST_F(AccountViewTest, AnOlderSignInNeverOverridesANewerOne)
{
    const QByteArray older = R"({"success":true,"data":{"user_id":"7001","user_name":"Older","email":"older@x"}})";
    enum class Newer { succeeds, refused, none };
    struct Case
    {
        const char *held;  // the older request
        Newer newer;       // the login sent from the next showing of the sheet
    };
    const Case cases[] = {
        {"email_login.php", Newer::succeeds},
        {"verify_email.php", Newer::succeeds},
        {"email_login.php", Newer::refused},
        {"email_login.php", Newer::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.held) + " then " + std::to_string(int(c.newer)));
        session->logout();
        server.resetReplies();
        log.clear();
        server.queueReplies(c.held, {Reply::held(Reply::json(older))});

        view->setShowingAuthSheet(true);
        QPointer<AuthSheet> sheet = view->authSheet();
        ASSERT_TRUE(sheet);
        if (QString(c.held) == "verify_email.php") {
            child<QAbstractButton>(sheet, "modeLink")->click();
            child<QLineEdit>(sheet, "fullName")->setText("Older");
            child<QLineEdit>(sheet, "email")->setText("older@x");
            child<QLineEdit>(sheet, "password")->setText("123456");
            child<QLineEdit>(sheet, "confirmPassword")->setText("123456");
            child<QAbstractButton>(sheet, "submit")->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return sheet->authMode() == AuthMode::verify; }));
            child<QLineEdit>(sheet, "verificationCode")->setText(DefaultService::kVerificationCode);
        } else {
            child<QLineEdit>(sheet, "email")->setText("older@x");
            child<QLineEdit>(sheet, "password")->setText("p");
        }
        child<QAbstractButton>(sheet, "submit")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount() == 1; }));
        child<QAbstractButton>(sheet, "cancel")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));

        view->setShowingAuthSheet(true);
        sheet = view->authSheet();
        ASSERT_TRUE(sheet);
        child<QLineEdit>(sheet, "email")->setText(DefaultService::kDemoEmail);
        child<QLineEdit>(sheet, "password")->setText(c.newer == Newer::succeeds ? DefaultService::kDemoPassword
                                                                                : "wrong");
        if (c.newer != Newer::none)
            child<QAbstractButton>(sheet, "submit")->click();
        if (c.newer == Newer::succeeds) {
            ASSERT_TRUE(testutil::waitUntil([&] { return !view->showingAuthSheet(); }));
        } else if (c.newer == Newer::refused) {
            ASSERT_TRUE(testutil::waitUntil([&] { return sheet->errorMessage().has_value(); }));
        }
        if (sheet)
            child<QAbstractButton>(sheet, "cancel")->click();

        server.releaseHeld();
        if (c.newer == Newer::none) {
            ASSERT_TRUE(testutil::waitUntil([&] { return session->isLoggedIn(); }));
            EXPECT_EQ(stored("userId").toString(), "7001");
            EXPECT_EQ(labelText(view.get(), "name"), "Older");
            continue;
        }
        // The answer is dropped when it arrives, and the drop is logged.
        EXPECT_TRUE(testutil::waitUntil([&] { return log.contains("earlier sign-in"); }))
            << log.lines().join('\n').toStdString();
        const bool newerSucceeds = c.newer == Newer::succeeds;
        EXPECT_EQ(session->isLoggedIn(), newerSucceeds);
        EXPECT_EQ(stored("isLoggedIn").toBool(), newerSucceeds);
        if (newerSucceeds) {
            EXPECT_EQ(session->userId(), "200001");
            EXPECT_EQ(stored("userId").toString(), "200001");
            EXPECT_EQ(stored("userName").toString(), "Demo User");
            EXPECT_EQ(labelText(view.get(), "name"), "Demo User");
        } else {
            EXPECT_NE(session->userId(), "7001");
            EXPECT_NE(stored("userId").toString(), "7001");
            EXPECT_EQ(labelText(view.get(), "name"), "Guest");
        }
    }
}

// From the keyboard, through every step: while a request is pending the focus stays on the busy submit
// button, which a screen reader hears as busy and unavailable, and a second Space does nothing (the mode
// link next to it would flip the sheet). An accepted sign-up hands the focus to the code field, which says
// where the code was sent.
TEST_F(AccountViewTest, TheFocusStaysOnTheBusyButtonAndMovesOnToTheCode)
{
    QPointer<AuthSheet> sheet = openSheetFromTheKeyboard();
    ASSERT_TRUE(sheet);
    auto focused = [] { return QApplication::focusWidget(); };
    QAbstractButton *submit = child<QAbstractButton>(sheet, "submit");
    // Space on the focused submit button twice, as a double press; the answer is held until released.
    auto pressTwiceWhileHeld = [&](const char *endpoint, AuthMode mode) {
        ASSERT_EQ(focused(), submit) << (focused() ? focused()->objectName().toStdString() : "none");
        server.clearRequests();
        QTest::keyClick(focused(), Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount() == 1; }));
        EXPECT_TRUE(sheet->isLoading());
        EXPECT_EQ(focused(), submit);
        const QAccessible::State state = QAccessible::queryAccessibleInterface(submit)->state();
        EXPECT_TRUE(state.busy);
        EXPECT_TRUE(state.disabled);
        QTest::keyClick(focused(), Qt::Key_Space);
        EXPECT_EQ(sheet->authMode(), mode);
        EXPECT_EQ(focused(), submit);
        EXPECT_FALSE(sheet->errorMessage().has_value());
        // A second request would be held as well and keep the sheet loading.
        server.releaseHeld();
        ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->isLoading(); }));
        EXPECT_EQ(server.requestsTo(endpoint).size(), 1);
    };

    // A refused login: back to the password.
    server.setReply("email_login.php", Reply::held(Reply::json(QByteArray(R"({"success":false})"))));
    child<QLineEdit>(sheet, "email")->setFocus();
    typeAndTab({"ada@example.test", "wrong"});
    pressTwiceWhileHeld("email_login.php", AuthMode::login);
    EXPECT_EQ(sheet->errorMessage().value_or(""), "Login failed");
    EXPECT_EQ(focused(), child(sheet, "password"));

    // Over to sign-up, which is accepted: on to the code.
    sheet->toggleMode();
    server.setReply("signup.php",
                    Reply::held(Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"1","email":"ada@example.test"}})"))));
    child<QLineEdit>(sheet, "fullName")->setFocus();
    QTest::keyClicks(focused(), "Ada");
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTest::keyClick(focused(), Qt::Key_Tab);  // the address stays
    child<QLineEdit>(sheet, "password")->clear();
    typeAndTab({"secret1", "secret1"});
    pressTwiceWhileHeld("signup.php", AuthMode::signup);
    ASSERT_EQ(sheet->authMode(), AuthMode::verify);
    QLineEdit *code = child<QLineEdit>(sheet, "verificationCode");
    EXPECT_EQ(focused(), code);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(code)->text(QAccessible::Description),
              "Enter the 6-digit code sent to: ada@example.test");

    // A refused code, then the right one.
    server.setReply("verify_email.php", Reply::held(Reply::json(QByteArray(R"({"success":false})"))));
    typeAndTab({"000000"});
    pressTwiceWhileHeld("verify_email.php", AuthMode::verify);
    EXPECT_EQ(focused(), code);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(code)->text(QAccessible::Description), "Verification failed");
    server.setReply("verify_email.php",
                    Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"1","email":"ada@example.test"}})")));
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    typeAndTab({"123456"});
    ASSERT_EQ(focused(), submit);
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return session->isLoggedIn(); }));
    EXPECT_EQ(session->userName(), "Ada");
}

}  // namespace

#include "AccountView_test.moc"
