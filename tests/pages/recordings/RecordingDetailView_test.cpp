/*
 * Exercises the recording detail pane through its child widgets, found by object name, with the
 * store and fake audio output from the recordings test support. The fixture's `local` records a
 * file in the store, optionally writes a segments side file and a title, and builds the library
 * entry. `show` then sizes and shows a view and lets the event loop settle. Tests click buttons
 * with `press`, read visible text with `labelText`, and check the effect on the fake output, the
 * clipboard, the store's files and the captured log. TearDown closes any share menu still open, so
 * a later lookup cannot find a stale one.
 */
#include "pages/recordings/RecordingDetailView.h"

#include "pages/recordings/HighlightedTranscriptionView.h"
#include "pages/recordings/PlainTranscriptView.h"
#include "pages/recordings/RecordingPlayback.h"
#include "pages/recordings/RecordingsStyle.h"

#include "RecordingsTestSupport.h"
#include "support/AccessibleTree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include <gtest/gtest.h>

using recordingstest::MailCatcher;
using recordingstest::Store;

namespace {

// Two timed lines, 0 to 2 and 2 to 4 seconds, whose words are the four words of the test
// transcript; with that text, several tests expect the highlighted view.
const char *kSegments = R"([{"text":" Hello there","start":0.0,"end":2.0},{"text":" general Kenobi","start":2.0,"end":4.0}])";

// Returns the first visible top-level menu named "shareMenu", or null. Menus from earlier presses
// remain top-level widgets, so callers close each one found before looking again.
QMenu *openShareMenu()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->objectName() == "shareMenu" && menu->isVisible())
            return menu;
    return nullptr;
}

class RecordingDetailTest : public ::testing::Test
{
protected:
    // Each close hides the menu it found, so the loop ends once no share menu is visible.
    void TearDown() override
    {
        while (QMenu *menu = openShareMenu())
            menu->close();
    }

    // The library entry of a recording of `seconds`, with its text and segments files as given.
    EnhancedRecording local(double seconds, std::optional<QString> text, const char *segments = nullptr,
                            std::optional<QString> title = {})
    {
        // Each call advances `count`, so recordings made in one test sit a minute apart from a
        // fixed base time and never share a timestamp.
        const QString path = store.record(QDateTime(QDate(2024, 6, 10), QTime(14, 5)).addSecs(++count * 60), seconds, text);
        // A null `segments` writes no segments file, which is how tests make an entry without
        // timed words.
        if (segments)
            recordingstest::writeFile(recordingstest::sidePath(path, "segments"), segments);
        // The title goes into the recorder's title map before the entry is built from the
        // recorder.
        if (title)
            store.recorder->titles()[path] = *title;
        return recordings::makeEnhancedRecording(*store.recorder, store.recordingAt(path));
    }

    std::unique_ptr<RecordingDetailView> show(const EnhancedRecording &entry)
    {
        // The view borrows the store's recorder and fake output, which the fixture keeps alive
        // longer than any view.
        auto view = std::make_unique<RecordingDetailView>(entry, store.recorder.get(), &store.output);
        view->resize(600, 600);
        view->show();
        // Lets layout and deferred work run before a test inspects the widgets.
        QApplication::processEvents();
        return view;
    }

    // Finds a descendant by object name and type. It returns null when absent or of another type.
    template<class T = QWidget>
    static T *part(QWidget *view, const char *name)
    {
        return view->findChild<T *>(name);
    }
    static QString labelText(QWidget *view, const char *name)
    {
        QApplication::processEvents();  // widgets added to a shown pane appear on the next turn
        if (auto *text = part<PlainTranscriptView>(view, name))
            return text->isVisible() ? text->text() : QString("<none>");
        auto *label = part<QLabel>(view, name);
        return label && label->isVisible() ? label->text() : QString("<none>");
    }
    // Clicks the named button with the left mouse button, as a user would.
    static void press(QWidget *view, const char *name) { QTest::mouseClick(part<QAbstractButton>(view, name), Qt::LeftButton); }

    // Supplies the recorder, its recordings folder and the fake output that records what was
    // played and from where.
    Store store;
    // Minutes added to the base time by each `local` call.
    int count = 0;
    // Captures log lines so tests can check for failure messages.
    testutil::LogCapture log;
};

TEST_F(RecordingDetailTest, ShowsTheTimedTranscriptOnlyWithTextAndWords)
{
    // Case table: highlighted only with non-empty text and parsable, non-empty segments. Text with
    // missing, empty or unparsable segments shows plain, and missing or empty text shows the
    // placeholder even when segments exist.
    struct Case
    {
        std::optional<QString> text;
        const char *segments;
        const char *shown;
    } cases[] = {
        {QString("Hello there general Kenobi"), kSegments, "highlighted"},
        {QString("Hello there general Kenobi"), nullptr, "plain"},
        {QString("Hello there general Kenobi"), "[]", "plain"},
        {QString("Hello there general Kenobi"), "not json", "plain"},
        {{}, kSegments, "placeholder"},
        {QString(""), kSegments, "placeholder"},
    };
    for (const Case &c : cases) {
        auto view = show(local(4, c.text, c.segments));
        QString shown = "nothing";
        // Checks highlighted, plain, then placeholder, so each case lands on exactly one outcome;
        // "nothing" means none matched and fails.
        if (view->highlightedTranscript())
            shown = "highlighted";
        else if (labelText(view.get(), "transcriptText") == "Hello there general Kenobi")
            shown = "plain";
        else if (labelText(view.get(), "transcriptPlaceholder") ==
                 "No transcription available. Hold Alt+Super to record and transcribe.")
            shown = "placeholder";
        EXPECT_EQ(shown, c.shown) << (c.segments ? c.segments : "no segments");
    }
    // The unparsable segments row is expected to leave a load failure in the log.
    EXPECT_TRUE(log.contains("❌ Failed to load segments: "));
}

// A screen reader reads the transcript as text whether its words are timed (and painted) or plain.
TEST_F(RecordingDetailTest, TheTranscriptReadsAsTextTimedOrPlain)
{
    // One pass with timed words and one without, so both transcript views must expose the same
    // accessible text.
    for (const char *segments : {kSegments, static_cast<const char *>(nullptr)}) {
        auto view = show(local(4, QString("Hello there general Kenobi"), segments));
        // Confirms which view this pass actually tests before checking accessibility.
        ASSERT_EQ(view->highlightedTranscript() != nullptr, segments != nullptr);
        QAccessibleInterface *iface = testutil::findAccessible(view.get(), "Transcription");
        ASSERT_NE(iface, nullptr) << (segments ? "timed" : "plain");
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_TRUE(iface->state().readOnly);
        QAccessibleTextInterface *text = iface->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(0, text->characterCount()), "Hello there general Kenobi");
        EXPECT_EQ(iface->text(QAccessible::Value), "Hello there general Kenobi");
        int start = 0, end = 0;
        // Offset 14 is the "n" in "general", which spans characters 12 to 18 of the text.
        EXPECT_EQ(text->textAtOffset(14, QAccessible::WordBoundary, &start, &end).trimmed(), "general");
        // The word's place on screen, where a screen magnifier follows the reading.
        const QRect general = text->characterRect(14);
        EXPECT_TRUE(general.isValid());
        // The character rectangle is in screen coordinates, so it is compared with the view's
        // rectangle mapped to the screen.
        EXPECT_TRUE(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(general.center()));
        // Mapping the centre back differs by view: the timed view answers 12, where "general"
        // starts, and the plain view the character 14 itself.
        EXPECT_EQ(text->offsetAtPoint(general.center()), segments ? 12 : 14) << "a timed word answers with its start";
    }
}

TEST_F(RecordingDetailTest, HeaderShowsTitleFileNameDateAndLength)
{
    // 62 seconds makes the badge "01:02": 62 / 60 gives 1 minute with 2 seconds left.
    auto titled = show(local(62, QString("Hello"), nullptr, QString("Weekly sync")));
    EXPECT_EQ(part<ElidingLabel>(titled.get(), "detailTitle")->fullText(), "Weekly sync");
    // With a title set, the file-name line shows the recording path's complete base name.
    EXPECT_EQ(labelText(titled.get(), "detailFileName"), QFileInfo(titled->recording().url).completeBaseName());
    EXPECT_EQ(labelText(titled.get(), "durationBadge"), "01:02");
    EXPECT_EQ(labelText(titled.get(), "detailDate"),
              QLocale().toString(titled->recording().date, "MMM d, yyyy HH:mm"));
    // A local entry has no cloud bar.
    EXPECT_EQ(part(titled.get(), "cloudBar"), nullptr);

    // No title: no file-name line. No length: no badge, a slider of at least one second, and forward
    // goes nowhere.
    EnhancedRecording bare = local(1, QString("Hello"));
    // The entry says zero length though its file holds one second.
    bare.duration = 0;
    auto view = show(bare);
    EXPECT_EQ(labelText(view.get(), "detailFileName"), "<none>");
    EXPECT_EQ(labelText(view.get(), "durationBadge"), "<none>");
    // The slider counts milliseconds, so 1000 is the one-second least maximum applied to a zero
    // length.
    EXPECT_EQ(part<QSlider>(view.get(), "positionSlider")->maximum(), 1000);
    press(view.get(), "forwardButton");
    // Forward from 0 clamps to the zero length, so the position stays 0.
    EXPECT_EQ(view->playback()->currentTime(), 0);
}

TEST_F(RecordingDetailTest, CloudEntryShowsItsTextWithCopyAndShare)
{
    // A cloud entry is built by hand; it is not in the store.
    EnhancedRecording cloud;
    cloud.id = QUuid::createUuid();
    cloud.url = "/tmp/cloud_42";
    cloud.date = QDateTime::currentDateTime();
    cloud.transcription = "Hello there general Kenobi";
    cloud.isCloud = true;
    cloud.cloudSoundId = 42;
    cloud.detectedLanguage = "en";
    cloud.duration = 30;
    // Had this file been read, the highlighted view would appear; the check below requires that it
    // does not.
    recordingstest::writeFile("/tmp/cloud_42.segments", kSegments);  // never read for a cloud entry
    auto view = show(cloud);
    // The view is already built, so removing the file now cannot change what it shows.
    QFile::remove("/tmp/cloud_42.segments");
    EXPECT_NE(part(view.get(), "cloudSymbol"), nullptr);
    // The language code shows in capitals.
    EXPECT_EQ(labelText(view.get(), "languageBadge"), "EN");
    EXPECT_EQ(labelText(view.get(), "detailFileName"), "<none>");
    EXPECT_EQ(labelText(view.get(), "durationBadge"), "<none>");
    EXPECT_EQ(view->highlightedTranscript(), nullptr);
    EXPECT_EQ(labelText(view.get(), "transcriptText"), "Hello there general Kenobi");
    // A cloud entry gets no player bar.
    EXPECT_EQ(part(view.get(), "playerBar"), nullptr);

    // Seeding the clipboard means an unchanged value proves copy did nothing.
    QApplication::clipboard()->setText("before");
    press(view.get(), "copyTextButton");
    EXPECT_EQ(QApplication::clipboard()->text(), "Hello there general Kenobi");

    // Without text: the placeholder; copy and share do nothing.
    cloud.id = QUuid::createUuid();
    // A new id makes this a different entry, now with empty text.
    cloud.transcription = "";
    auto empty = show(cloud);
    // The cloud placeholder wording differs from the local one, which names the record shortcut.
    EXPECT_EQ(labelText(empty.get(), "transcriptPlaceholder"), "No transcription text available.");
    QApplication::clipboard()->setText("before");
    press(empty.get(), "copyTextButton");
    press(empty.get(), "shareTextButton");
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    // Share on an entry without text opens no menu.
    EXPECT_EQ(openShareMenu(), nullptr);
}

TEST_F(RecordingDetailTest, PlaybackFollowsThePlayerAndTheHighlightFollowsPlayback)
{
    auto view = show(local(4, QString("Hello there general Kenobi"), kSegments));
    RecordingPlayback *playback = view->playback();
    HighlightedTranscriptionView *words = view->highlightedTranscript();
    ASSERT_NE(words, nullptr);
    // The play button's symbol tells the playing state.
    auto *play = part<CircleSymbolButton>(view.get(), "playButton");
    EXPECT_EQ(play->symbol(), QStringLiteral("play.fill"));

    press(view.get(), "playButton");
    EXPECT_TRUE(playback->isPlaying());
    EXPECT_EQ(play->symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(store.output.played.last(), view->recording().url);
    // Playing from idle hands the entry's file to the output starting at 0.
    EXPECT_EQ(store.output.lastStart, 0);

    // "general" spans 2.0 to 3.0 (7 of 13 characters of its line: 2 to 3.0769...).
    store.output.currentPosition = 2.5;
    // The pane picks the output's position up on a tick; this waits up to 500 ms for 2.5 to
    // arrive.
    ASSERT_TRUE(testutil::waitUntil([&] { return playback->currentTime() == 2.5; }, 500));
    // 2.5 seconds shows as "00:02": seconds are truncated.
    EXPECT_EQ(labelText(view.get(), "positionLabel"), "00:02");
    EXPECT_EQ(words->currentTime(), 2.5);
    // Word indexes run across both segments: Hello 0, there 1, general 2.
    EXPECT_EQ(transcript::currentWordIndex(words->segments(), words->currentTime()), 2);

    // Pause releases the player; play makes a new one where the last tick left off.
    press(view.get(), "playButton");
    // Pausing stops both the pane and the fake output but keeps the time last read.
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_FALSE(store.output.isPlaying());
    EXPECT_EQ(playback->currentTime(), 2.5);
    press(view.get(), "playButton");
    // The new player starts at 2.5, where the pause left the position.
    EXPECT_EQ(store.output.lastStart, 2.5);

    // The end of the file: within a tick the pane is idle again.
    store.output.finish();
    // Waits up to 200 ms for the pane to notice the end and go idle.
    ASSERT_TRUE(testutil::waitUntil([&] { return !playback->isPlaying(); }, 200));
    EXPECT_EQ(play->symbol(), QStringLiteral("play.fill"));
}

TEST_F(RecordingDetailTest, SkipsAndDragsMoveThePosition)
{
    // A 20-second recording, so skips clamp at 0 and 20.
    auto view = show(local(20, QString("Hello")));
    RecordingPlayback *playback = view->playback();
    // Idle: only the position moves; the next play starts there.
    playback->setCurrentTime(4);
    // From 4, rewind clamps at 0; from 17, forward clamps at 20; rewind from 20 then lands on 10,
    // one skip back.
    press(view.get(), "rewindButton");
    EXPECT_EQ(playback->currentTime(), 0);
    playback->setCurrentTime(17);
    press(view.get(), "forwardButton");
    EXPECT_EQ(playback->currentTime(), 20);
    press(view.get(), "rewindButton");
    EXPECT_EQ(playback->currentTime(), 10);
    // Idle skips never touch the output.
    EXPECT_TRUE(store.output.played.isEmpty());
    press(view.get(), "playButton");
    // The first play starts where idle skips left the position.
    EXPECT_EQ(store.output.lastStart, 10);

    // While playing, a skip and the end of a drag move the player.
    store.output.currentPosition = 12;
    // A skip forward from the playing position lands at the 20-second end, and the player is
    // started again from there.
    press(view.get(), "forwardButton");
    EXPECT_EQ(store.output.lastStart, 20);
    auto *slider = part<QSlider>(view.get(), "positionSlider");
    // Holding the slider down marks a drag. Position 5000 means 5 seconds and updates the shown
    // time at once, but the player waits.
    slider->setSliderDown(true);
    slider->setSliderPosition(5000);
    EXPECT_EQ(playback->currentTime(), 5);
    EXPECT_EQ(store.output.lastStart, 20);  // not until the drag ends
    // Releasing the slider ends the drag and starts the player at 5.
    slider->setSliderDown(false);
    EXPECT_EQ(store.output.lastStart, 5);
    // formatTime truncates seconds and keeps minutes past 59: 59.9 gives "00:59", and 3725 gives
    // 62 minutes 5 seconds.
    EXPECT_EQ(RecordingDetailView::formatTime(59.9), "00:59");
    EXPECT_EQ(RecordingDetailView::formatTime(3725), "62:05");
}

TEST_F(RecordingDetailTest, FileThatWillNotOpenLeavesThePaneIdle)
{
    EnhancedRecording entry = local(1, QString("Hello"));
    // The audio file is removed so that play fails to open it.
    QFile::remove(entry.url);
    auto view = show(entry);
    press(view.get(), "playButton");
    EXPECT_FALSE(view->playback()->isPlaying());
    EXPECT_TRUE(log.contains("❌ Failed to play: "));
    // A failed play never reaches the fake output.
    EXPECT_TRUE(store.output.played.isEmpty());
}

TEST_F(RecordingDetailTest, ASavedEditIsWhatIsShownSharedAndCounted)
{
    const EnhancedRecording entry = local(4, QString("Hello there general Kenobi"), kSegments);
    // Recording the four-word text counted four words.
    EXPECT_EQ(store.recorder->totalWordsAllTime(), 4);
    auto view = show(entry);
    // Press edit, replace the editor's text, press again: the same button enters editing and
    // saves.
    const auto save = [&](const QString &text) {
        press(view.get(), "editButton");
        auto *editor = part<QPlainTextEdit>(view.get(), "transcriptionEditor");
        ASSERT_NE(editor, nullptr);
        editor->setPlainText(text);
        press(view.get(), "editButton");
    };

    // Saved unchanged: the timed words still match the text and stay.
    press(view.get(), "editButton");
    auto *editor = part<QPlainTextEdit>(view.get(), "transcriptionEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), "Hello there general Kenobi");
    EXPECT_EQ(part<QAbstractButton>(view.get(), "editButton")->toolTip(), "Save changes");
    press(view.get(), "editButton");
    // Saving the unchanged text keeps the highlighted view and adds no words.
    EXPECT_NE(view->highlightedTranscript(), nullptr);
    EXPECT_EQ(store.recorder->totalWordsAllTime(), 4);

    // Changed: the saved text is shown in place of the old timed words; the segments file stays.
    save("Hello there, General Kenobi! You are a bold one.");
    // Saving leaves edit mode.
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(entry.url, "txt")),
              "Hello there, General Kenobi! You are a bold one.");
    EXPECT_EQ(view->transcriptionText(), "Hello there, General Kenobi! You are a bold one.");
    EXPECT_EQ(view->highlightedTranscript(), nullptr);
    EXPECT_EQ(labelText(view.get(), "transcriptText"), "Hello there, General Kenobi! You are a bold one.");
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(entry.url, "segments")), kSegments);
    // Only the words beyond those counted before are added, and saving again adds nothing.
    EXPECT_EQ(store.recorder->totalWordsAllTime(), 9);
    // The total went from 4 to 9 because the new text has 9 words and 4 were counted. Saving 9,
    // then 2, then 9 words again adds nothing, so a lower count in between does not reset what was
    // counted.
    save("Hello there, General Kenobi! You are a bold one.");
    save("General Kenobi.");
    save("Hello there, General Kenobi! You are a bold one.");
    EXPECT_EQ(store.recorder->totalWordsAllTime(), 9);
    // The count of this recording outlives the process.
    view.reset();
    // Reopening rebuilds the recorder from disk, as a new start would.
    store.reopen();
    // This text has 10 words, one more than the 9 already counted, so the total rises by exactly
    // one.
    store.recorder->saveTranscription("Hello there, General Kenobi! You are a bold one indeed.", entry.url);
    EXPECT_EQ(store.recorder->totalWordsAllTime(), 10);
    // So does the knowledge that the timed words belong to the old text: opened again, it shows plain.
    view = show(entry);
    // Reopened, the entry still shows plain, because the timed words belong to the older text.
    EXPECT_EQ(view->highlightedTranscript(), nullptr);
    EXPECT_EQ(labelText(view.get(), "transcriptText"), "Hello there, General Kenobi! You are a bold one indeed.");

    // Share sends the text last saved, not the entry's copy made before the edit.
    press(view.get(), "shareButton");
    ASSERT_NE(openShareMenu(), nullptr);
    // The first share action copies.
    openShareMenu()->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Hello there, General Kenobi! You are a bold one indeed.");

    // An empty text shows the placeholder.
    save("");
    // Saving an empty text shows the local placeholder.
    EXPECT_EQ(labelText(view.get(), "transcriptPlaceholder"),
              "No transcription available. Hold Alt+Super to record and transcribe.");

    // Leaving the pane while editing drops the edit.
    press(view.get(), "editButton");
    // The editor's text changes, but it is never saved.
    part<QPlainTextEdit>(view.get(), "transcriptionEditor")->setPlainText("never saved");
    view.reset();
    // The text file still holds the empty text saved before the unsaved edit.
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(entry.url, "txt")), "");

    // A first text typed by hand counts whole.
    const qint64 before = store.recorder->totalWordsAllTime();
    // An entry recorded without text, so the typed text's three words are all new.
    view = show(local(1, {}));
    save("typed by hand");
    EXPECT_EQ(store.recorder->totalWordsAllTime(), before + 3);
}

TEST_F(RecordingDetailTest, ShareOffersTheFileAndTheEntrysText)
{
    // Collects the mail URLs the Email action produces.
    MailCatcher mail;
    const EnhancedRecording withText = local(1, QString("Tea & cake?"));
    auto view = show(withText);
    press(view.get(), "shareButton");
    QMenu *menu = openShareMenu();
    ASSERT_NE(menu, nullptr);
    // Exactly two actions, Copy then Email.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Copy");
    EXPECT_EQ(menu->actions()[1]->text(), "Email");
    menu->actions()[0]->trigger();
    // Copy puts the file's URL and the text on the clipboard together.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(withText.url)});
    EXPECT_EQ(QApplication::clipboard()->text(), "Tea & cake?");
    menu->actions()[1]->trigger();
    ASSERT_EQ(mail.urls().size(), 1);
    const QUrl url = mail.urls()[0];
    EXPECT_EQ(url.scheme(), "mailto");
    // The decoded subject keeps "&" and "?", so they were encoded in the URL rather than splitting
    // its query.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded), "Tea & cake?");
    // The body is the text, a blank line, then the file's path.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded), "Tea & cake?\n\n" + withText.url);
    menu->close();

    // Without a text only the file goes.
    const EnhancedRecording bare = local(1, {});
    auto other = show(bare);
    press(other.get(), "shareButton");
    ASSERT_NE(openShareMenu(), nullptr);
    openShareMenu()->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(bare.url)});
    // Without a text, the clipboard's text is the file's path.
    EXPECT_EQ(QApplication::clipboard()->text(), bare.url);
    while (QMenu *open = openShareMenu())
        open->close();

    // An untitled entry is named by its text's start: the subject takes it on one line, the body as it is.
    const EnhancedRecording lines = local(1, QString("Tea\r\nand\ncake") + QChar(0x2029) + "later");
    auto third = show(lines);
    press(third.get(), "shareButton");
    ASSERT_NE(openShareMenu(), nullptr);
    openShareMenu()->actions()[1]->trigger();
    ASSERT_EQ(mail.urls().size(), 2);
    // Each break becomes one space in the subject, with CRLF counting as one.
    EXPECT_EQ(QUrlQuery(mail.urls()[1]).queryItemValue("subject", QUrl::FullyDecoded), "Tea and cake later");
    EXPECT_EQ(QUrlQuery(mail.urls()[1]).queryItemValue("body", QUrl::FullyDecoded),
              *lines.transcription + "\n\n" + lines.url);
}

TEST_F(RecordingDetailTest, ALongCjkLineWrapsBetweenCharactersInTheNarrowestPane)
{
    // One timed line of 60 characters: a single word, wider than the pane.
    const QString line = QString("今天我们在东京开会讨论新的项目计划和预算安排").repeated(3).left(60);
    const QByteArray segments =
        QString(R"([{"text":"%1","start":0.0,"end":6.0},{"text":"Done.","start":6.0,"end":7.0}])").arg(line).toUtf8();
    // The 8-second recording covers both segments, which end at 7 seconds.
    auto view = show(local(8, line + " Done.", segments.constData()));
    view->resize(400, 600);  // the page's narrowest detail pane
    QApplication::processEvents();

    // Time -1 comes before every word and 3 falls inside the long line, so the layout is checked
    // with no current word and with one.
    for (const double time : {-1.0, 3.0}) {
        view->playback()->setCurrentTime(time);
        QApplication::processEvents();
        HighlightedTranscriptionView *words = view->highlightedTranscript();
        ASSERT_NE(words, nullptr);
        const QList<HighlightedTranscriptionView::WordPiece> pieces = words->wordPieces();
        QString shown;
        int rows = 0;
        double lastTop = -1;
        for (const auto &piece : pieces) {
            EXPECT_LE(piece.frame.right(), words->width()) << piece.text.toStdString();
            // Only the long line's pieces are gathered; a change of top edge between pieces counts
            // a new row.
            if (piece.segment == 0) {
                shown += piece.text;
                rows += piece.frame.top() != lastTop;
                lastTop = piece.frame.top();
            }
        }
        // The gathered pieces must spell the whole line, so wrapping neither dropped nor repeated
        // characters.
        EXPECT_EQ(shown, line) << "time " << time;
        EXPECT_GE(rows, 2) << "time " << time;
        // The view is as tall as its rows, inside the transcript area's width.
        EXPECT_LE(words->mapTo(view.get(), QPoint(words->width(), 0)).x(), view->width());
        // The view is at least as tall as its own height for that width, so no row is cut off.
        EXPECT_GE(words->height(), words->heightForWidth(words->width()));
    }
}

TEST_F(RecordingDetailTest, APlainTranscriptWrapsALongWordInsideThePane)
{
    // 20 characters of prefix plus 28 repeats of 10 give 300, with no spaces to break at.
    const QString address = "https://example.com/" + QString("a1b2c3d4e5").repeated(28);
    ASSERT_EQ(address.size(), 300);
    const QString transcript = "See " + address + " for details";
    // Timed words of another text: the saved edit is shown plain.
    auto view = show(local(2, QString("Hello there general Kenobi"), kSegments));
    view->resize(400, 600);  // the page's narrowest detail pane
    // Entering editing and toggling again saves, as the edit button does.
    view->toggleEditing();
    part<QPlainTextEdit>(view.get(), "transcriptionEditor")->setPlainText(transcript);
    view->toggleEditing();
    QApplication::processEvents();

    auto *text = part<PlainTranscriptView>(view.get(), "transcriptText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), transcript);
    QWidget *area = part<QScrollArea>(view.get(), "transcriptArea")->viewport();
    // The text's right edge stays inside the scroll area's viewport.
    EXPECT_LE(text->mapTo(area, QPoint(text->width(), 0)).x(), area->width());
    int lines = 0;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            // Each laid-out line fits the text's viewport, so the long word was broken across
            // lines.
            EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), text->viewport()->width()) << "line " << lines;
            ++lines;
        }
    }
    // At the 400-pixel width, the 300-character word alone needs several lines.
    EXPECT_GE(lines, 4);
    // All its lines show: the area scrolls, not the text.
    EXPECT_GE(text->height(), int(text->document()->size().height()));
    // The text's own scroll bar has nothing to scroll.
    EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
}

}  // namespace
