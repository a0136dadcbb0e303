// The sidebar with a real recorder (fake microphone), transcriber, session and test service server.
#include "pages/sidebar/SidebarText.h"
#include "pages/sidebar/SidebarView.h"

#include "dictation/AudioRecorder.h"
#include "dictation/WhisperTranscriber.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "pages/PagesTestSupport.h"
#include "pages/sidebar/ReferFriendSheet.h"
#include "pages/sidebar/ReportIssueSheet.h"
#include "platform/AppAccentColor.h"
#include "service/NetworkService.h"
#include "service/ServerModels.h"
#include "service/UserSession.h"
#include "support/FakeAudio.h"
#include "support/FakeDesktop.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;

namespace {

// Signed out always shows Guest and "?", whatever name is stored, and so does an empty name. The
// initial is the name's first character as a reader sees it, upper-cased: ß becomes "SS", e with
// its combining accent stays together, an emoji keeps its skin tone, and a leading space is kept
// as the initial.
TEST(SidebarText, DisplayNameAndAvatarInitial)
{
    const struct
    {
        bool loggedIn;
        QString userName;
        QString name;
        QString initial;
    } cases[] = {
        {true, "anna", "anna", "A"},
        {true, "", "Guest", "?"},
        {false, "Anna", "Guest", "?"},
        {false, "", "Guest", "?"},
        {true, QString::fromUtf8("ßen"), QString::fromUtf8("ßen"), "SS"},          // grows when upper-cased
        {true, QString::fromUtf8("e\u0301mile"), QString::fromUtf8("e\u0301mile"), QString::fromUtf8("E\u0301")},
        {true, QString::fromUtf8("👍🏽 fan"), QString::fromUtf8("👍🏽 fan"), QString::fromUtf8("👍🏽")},  // emoji + skin tone
        {true, QString::fromUtf8("東京"), QString::fromUtf8("東京"), QString::fromUtf8("東")},
        {true, " lead", " lead", " "},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sidebarDisplayName(c.loggedIn, c.userName), c.name) << c.userName.toStdString();
        EXPECT_EQ(sidebarAvatarInitial(c.loggedIn, c.userName), c.initial) << c.userName.toStdString();
    }
}

TEST(SidebarText, StatusPrefersRecording)
{
    // Neither recording nor transcribing gives no status; when both happen, recording is the one
    // shown.
    EXPECT_FALSE(sidebarStatus(false, false).has_value());
    EXPECT_EQ(sidebarStatus(true, false)->text, "Recording...");
    EXPECT_TRUE(sidebarStatus(true, true)->recording);
    EXPECT_EQ(sidebarStatus(true, true)->text, "Recording...");
    EXPECT_EQ(sidebarStatus(false, true)->text, "Transcribing...");
    EXPECT_FALSE(sidebarStatus(false, true)->recording);
}

class SidebarTest : public ::testing::Test
{
protected:
    // The recorder reads from the fake microphone and keeps files in the temporary directory; the
    // transcriber gets a resource path the test never creates and a language callback that always
    // returns "auto".
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        network = std::make_unique<NetworkService>(server.baseAddress());
        recorder = std::make_unique<AudioRecorder>(&input, &output, m_dir.path());
        transcriber = std::make_unique<WhisperTranscriber>(m_dir.path() + "/no-resources", [] { return QString("auto"); });
    }

    // Writes all four keys, even empty ones, then syncs so the new UserSession reads them; each
    // call replaces the previous session.
    void makeSession(bool loggedIn, const QString &userId, const QString &userName, const QString &email)
    {
        auto store = std::make_unique<QSettings>(m_dir.path() + "/session.ini", QSettings::IniFormat);
        store->setValue("isLoggedIn", loggedIn);
        store->setValue("userId", userId);
        store->setValue("userName", userName);
        store->setValue("email", email);
        store->sync();
        session = std::make_unique<UserSession>(std::move(store), *network);
    }

    SidebarView &open()
    {
        // Without a session made by the test, a signed-out one with stored id 9123456 and no name
        // or email is used.
        if (!session)
            makeSession(false, "9123456", "", "");
        window.resize(240, 750);
        // Zero margins let the sidebar fill the 240-pixel window; the window owns the sidebar as
        // its parent.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        sidebar = new SidebarView(*recorder, *transcriber, *session, *network, clipboard, opener, &window);
        layout->addWidget(sidebar);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return *sidebar;
    }

    QTemporaryDir m_dir;
    testserver::TestServiceServer server;
    std::unique_ptr<NetworkService> network;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<WhisperTranscriber> transcriber;
    std::unique_ptr<UserSession> session;
    testutil::FakeClipboard clipboard;
    testutil::FakeUrlOpener opener;
    QWidget window;
    SidebarView *sidebar = nullptr;
};

TEST_F(SidebarTest, RowsInOrderWithTheHintAndVersion)
{
    SidebarView &view = open();
    // The sidebar may range from 220 to 280 pixels wide and asks for 240.
    EXPECT_GE(view.minimumWidth(), 220);
    EXPECT_LE(view.maximumWidth(), 280);
    EXPECT_EQ(view.sizeHint().width(), 240);
    EXPECT_EQ(labelText(&view, "hotkeyHint"), "Hold Alt+Super to record");
    EXPECT_EQ(labelText(&view, "version"), "Version 0.50.1");

    // Top to bottom: two pages, three links, two pages.
    const QList<QWidget *> rows = {view.pageButton(NavigationItem::recordings), view.pageButton(NavigationItem::chatAI),
                                   view.linkButton("Refer a Friend"),           view.linkButton("Rate us"),
                                   view.linkButton("Report an Issue"),          view.pageButton(NavigationItem::settings),
                                   view.pageButton(NavigationItem::account)};
    QStringList titles;
    for (int i = 0; i < rows.size(); ++i) {
        ASSERT_NE(rows[i], nullptr) << i;
        titles << labelText(rows[i], "title");
        if (i > 0) {
            // Each row must lie below the one before it, which fixes the order top to bottom.
            EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
        }
    }
    EXPECT_EQ(titles, (QStringList{"Recordings", "Chat AI", "Refer a Friend", "Rate us", "Report an Issue", "Settings",
                                   "Account"}));
    // The version sits at the bottom of the column.
    auto *version = view.findChild<QLabel *>("version");
    // The version label sits more than 100 pixels below the last row.
    EXPECT_GT(version->y(), rows.last()->geometry().bottom() + 100);
}

TEST_F(SidebarTest, PressingAPageRowSelectsIt)
{
    SidebarView &view = open();
    // The spy is set up before any click so it counts every change.
    QSignalSpy changed(&view, &SidebarView::selectedItemChanged);
    EXPECT_EQ(view.selectedItem(), NavigationItem::recordings);
    EXPECT_TRUE(view.pageButton(NavigationItem::recordings)->isSelected());

    click(view.pageButton(NavigationItem::settings));
    EXPECT_EQ(view.selectedItem(), NavigationItem::settings);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<NavigationItem>(), NavigationItem::settings);
    // Exactly the selected row is marked, tinted with the accent colour and filled with it at 10%
    // opacity; every other row keeps the primary label colour and no fill.
    for (NavigationItem item : allNavigationItems()) {
        SidebarButton *button = view.pageButton(item);
        const bool selected = item == NavigationItem::settings;
        EXPECT_EQ(button->isSelected(), selected);
        EXPECT_EQ(button->tint(), selected ? appAccentColor() : style::primaryLabel());
        EXPECT_EQ(button->fill(), selected ? style::withOpacity(appAccentColor(), 0.1) : QColor(Qt::transparent));
    }

    // The selected row again: same page, no change announced. The window setting it: rows follow.
    click(view.pageButton(NavigationItem::settings));
    EXPECT_EQ(changed.count(), 1);
    // setSelectedItem moves the marking to another row without any click.
    view.setSelectedItem(NavigationItem::account);
    EXPECT_TRUE(view.pageButton(NavigationItem::account)->isSelected());
    EXPECT_FALSE(view.pageButton(NavigationItem::settings)->isSelected());
}

TEST_F(SidebarTest, SignedInUserBox)
{
    // Signed in as "anna": the initial "A" on the accent colour, the email and the id line are
    // shown.
    makeSession(true, "100001", "anna", "anna@example.com");
    SidebarView &view = open();
    EXPECT_EQ(view.nameLabel()->text(), "anna");
    EXPECT_EQ(view.avatarText(), "A");
    EXPECT_EQ(view.avatarColor(), appAccentColor());
    EXPECT_TRUE(shownIn(view.emailLabel(), &view));
    EXPECT_EQ(view.emailLabel()->fullText(), "anna@example.com");
    EXPECT_EQ(view.userIdLabel()->text(), "ID: 100001");

    // Logging out updates the box at once; the id stays.
    session->logout();
    EXPECT_EQ(view.nameLabel()->text(), "Guest");
    EXPECT_EQ(view.avatarText(), "?");
    EXPECT_EQ(view.avatarColor(), style::gray());
    EXPECT_FALSE(shownIn(view.emailLabel(), &view));
    EXPECT_TRUE(shownIn(view.userIdLabel(), &view));
}

TEST_F(SidebarTest, SignedInWithoutNameShowsGuestOnTheAccentCircleAndTheEmail)
{
    // Signed in without a name: Guest and "?", yet the circle keeps the accent colour and the
    // email shows, so colour and email follow the sign-in state.
    makeSession(true, "100001", "", "anna@example.com");
    SidebarView &view = open();
    EXPECT_EQ(view.nameLabel()->text(), "Guest");
    EXPECT_EQ(view.avatarText(), "?");
    EXPECT_EQ(view.avatarColor(), appAccentColor());
    EXPECT_TRUE(shownIn(view.emailLabel(), &view));
}

TEST_F(SidebarTest, SignedOutWithStoredNameShowsGuestOnGrayWithoutEmail)
{
    makeSession(false, "9123456", "Anna", "anna@example.com");
    SidebarView &view = open();
    EXPECT_EQ(view.nameLabel()->text(), "Guest");
    EXPECT_EQ(view.avatarColor(), style::gray());
    EXPECT_FALSE(shownIn(view.emailLabel(), &view));
    // A device-made id is shown like a server one.
    EXPECT_EQ(view.userIdLabel()->text(), "ID: 9123456");
}

TEST_F(SidebarTest, UserIdLineAppearsWhenTheSessionObtainsOne)
{
    makeSession(false, "", "", "");  // the session asks the server for an id
    SidebarView &view = open();
    // The id may already have arrived by now, so the hidden line is only checked while it is still
    // empty.
    if (session->userId().isEmpty()) {
        EXPECT_FALSE(shownIn(view.userIdLabel(), &view));
    }
    // Once the session has an id, the line appears with it without reopening the sidebar.
    ASSERT_TRUE(testutil::waitUntil([&] { return !session->userId().isEmpty(); }));
    EXPECT_TRUE(shownIn(view.userIdLabel(), &view));
    EXPECT_EQ(view.userIdLabel()->text(), "ID: " + session->userId());
}

TEST_F(SidebarTest, LongNameWrapsLongEmailStaysOnOneLine)
{
    makeSession(true, "1", "Maximilian Alexander Konstantin von Habsburg-Lothringen",
                "maximilian.alexander.konstantin@habsburg-lothringen.example.com");
    SidebarView &view = open();
    const int line = view.emailLabel()->fontMetrics().height();
    // The name wraps to more than one and a half lines, while the email stays on one line and ends
    // in an ellipsis; the sidebar stays within 280 pixels.
    EXPECT_GT(view.nameLabel()->height(), view.nameLabel()->fontMetrics().height() * 3 / 2);
    EXPECT_LE(view.emailLabel()->height(), line + 2);
    EXPECT_TRUE(view.emailLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_LE(view.width(), 280);
}

// A name of one word as long as a name may be breaks inside the word and takes two lines at most, within
// the sidebar.
TEST_F(SidebarTest, AnUnbrokenNameTakesTwoLinesAtMost)
{
    // A name of the longest allowed length with no break points at all.
    const QString longest = QString("x").repeated(parlivo::kMaxUserNameLength);
    makeSession(true, "1", longest, "x@example.com");
    SidebarView &view = open();
    QLabel *name = view.nameLabel();
    const int line = name->fontMetrics().lineSpacing();
    // Between one and a half and two lines (plus 2 pixels of slack); heightForWidth gives the same
    // bound, so a layout asking for the height gets no more.
    EXPECT_GT(name->height(), line * 3 / 2);
    EXPECT_LE(name->height(), 2 * line + 2);
    EXPECT_LE(name->heightForWidth(name->width()), 2 * line + 2);
    EXPECT_LE(QRect(name->mapTo(&view, QPoint(0, 0)), name->size()).right(), view.width());
    EXPECT_LE(view.width(), 280);
    // The name is broken across lines, not cut short: the text is unchanged.
    EXPECT_EQ(name->text(), longest);
}

TEST_F(SidebarTest, StatusRowFollowsRecordingAndTranscribing)
{
    SidebarView &view = open();
    EXPECT_FALSE(shownIn(view.statusRow(), &view));

    // Starting to record shows the red status row straight away.
    recorder->startRecording();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_TRUE(shownIn(view.statusRow(), &view));
    EXPECT_EQ(view.statusText(), "Recording...");
    EXPECT_EQ(view.statusColor(), style::red());

    // Recording and transcribing: still red. The transcriber is busy from the call until its completion.
    bool done = false;
    // The file does not exist; only the callback's call matters, and done records it.
    transcriber->transcribe(m_dir.path() + "/missing.wav", [&](const TranscriptionResult &) { done = true; });
    ASSERT_TRUE(transcriber->isTranscribing());
    EXPECT_EQ(view.statusText(), "Recording...");

    // Once recording stops, transcribing is the only activity, and both the row and its label turn
    // orange.
    recorder->stopRecording();
    EXPECT_EQ(view.statusText(), "Transcribing...");
    EXPECT_EQ(view.statusColor(), style::orange());
    EXPECT_EQ(textColor(view.findChild<QLabel *>("statusText")), style::orange());

    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    // The row hides once the transcriber's callback has run.
    EXPECT_FALSE(shownIn(view.statusRow(), &view));
}

TEST_F(SidebarTest, RateUsDoesNothing)
{
    SidebarView &view = open();
    QSignalSpy changed(&view, &SidebarView::selectedItemChanged);
    click(view.linkButton("Rate us"));
    // The spin lets queued events run before checking that nothing opened, changed or was
    // launched.
    testutil::spin(50);
    EXPECT_EQ(view.reportIssueSheet(), nullptr);
    EXPECT_EQ(view.referFriendSheet(), nullptr);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(SidebarTest, ReportAnIssueOpensAFreshSheetEachTime)
{
    SidebarView &view = open();
    click(view.linkButton("Report an Issue"));
    ReportIssueSheet *sheet = view.reportIssueSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->setIssueText("draft");
    click(sheet->cancelButton());
    // The view drops its pointer to the closed sheet, though not necessarily at once, hence the
    // wait.
    ASSERT_TRUE(testutil::waitUntil([&] { return view.reportIssueSheet() == nullptr; }));

    click(view.linkButton("Report an Issue"));
    ASSERT_NE(view.reportIssueSheet(), nullptr);
    // The reopened sheet is a new one: the earlier draft is gone, Submit is disabled and no alert
    // is left.
    EXPECT_TRUE(view.reportIssueSheet()->issueText().isEmpty());
    EXPECT_FALSE(view.reportIssueSheet()->submitButton()->isEnabled());
    EXPECT_EQ(view.reportIssueSheet()->alert(), nullptr);
}

TEST_F(SidebarTest, ReferAFriendSheetCarriesTheInvitationAndStartsUncopied)
{
    SidebarView &view = open();
    click(view.linkButton("Refer a Friend"));
    ReferFriendSheet *sheet = view.referFriendSheet();
    ASSERT_NE(sheet, nullptr);
    // The invitation starts with the app's name, includes the hotkey hint and ends with the
    // download link.
    EXPECT_TRUE(sheet->shareText().startsWith("Check out Parlivo: AI Voice Typing! "));
    EXPECT_TRUE(sheet->shareText().contains("Just hold Alt+Super to record, release to transcribe and type!"));
    EXPECT_TRUE(sheet->shareText().endsWith("Download now: https://parlivo.app"));
    sheet->copyToClipboard();
    EXPECT_EQ(sheet->copyButton()->text(), "Copied!");
    // The close button is found by its object name.
    click(sheet->findChild<QWidget *>("closeButton"));
    ASSERT_TRUE(testutil::waitUntil([&] { return view.referFriendSheet() == nullptr; }));
    // The clipboard keeps the text; the next opening starts with "Copy Link".
    EXPECT_TRUE(clipboard.text().endsWith("https://parlivo.app"));
    click(view.linkButton("Refer a Friend"));
    ASSERT_NE(view.referFriendSheet(), nullptr);
    EXPECT_EQ(view.referFriendSheet()->copyButton()->text(), "Copy Link");
    EXPECT_FALSE(view.referFriendSheet()->copied());
}

}  // namespace
