/*
 * Tests for the long-recording sheet, driven by mouse clicks, keys, accessibility actions and a
 * faked microphone, transcriber, server and disk. Each test builds a fresh Services bundle and
 * opens a sheet over its recorder, transcriber, session, network and settings, then steps the
 * sheet's controller through its phases: idle, recording, paused, transcribing, lost input and
 * failed save. Every check reads either the widgets' text, colours, visibility and focus, or the
 * controller's phase, the files beside the recording and the requests the fake server saw. Waits
 * poll with a time limit rather than sleeping a fixed time, because transcription and microphone
 * answers arrive asynchronously.
 */
#include "pages/recordings/LongRecordingView.h"

#include "dictation/CaptureSession.h"
#include "pages/recordings/RecordingsStyle.h"
#include "platform/AppAccentColor.h"
#include "platform/WavFile.h"

#include "RecordingsTestSupport.h"

#include "dictation/TranscriptionFailureNotice.h"
#include "support/AccessibleTree.h"
#include "support/FakeDesktop.h"
#include "support/FullDisk.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using recordingstest::Services;
using Phase = LongRecordingController::Phase;

namespace {

// Holds the helpers every test uses, plus a log capture that lives as long as the test so lines
// logged anywhere during it can be checked at the end.
class LongRecordingViewTest : public ::testing::Test
{
protected:
    // Builds the sheet on the bundle's services and opens it. The services are passed by
    // reference, so the bundle has to outlive the returned sheet. Processing events afterwards
    // lets the first layout and show take effect before anything is measured.
    std::unique_ptr<LongRecordingView> open(Services &s)
    {
        auto sheet = std::make_unique<LongRecordingView>(*s.recorder, *s.transcriber, *s.session, *s.network, *s.settings);
        sheet->open();
        QApplication::processEvents();
        return sheet;
    }
    // Lets pending events run before reading visibility, so a change the controller has queued is
    // counted.
    static bool shown(QWidget *w)
    {
        QApplication::processEvents();
        return w->isVisible();
    }
    // Labels are coloured through their palette, so the window-text role is what the colour checks
    // compare.
    static QColor textColor(QWidget *w) { return w->palette().color(QPalette::WindowText); }
    // Lets the time pass after Start within which Pause and Stop are not taken.
    static void waitOutClickGuard() { testutil::spin(LongRecordingView::kClickGuardMs + 50); }
    // `w`'s rectangle in the sheet's window.
    static QRect inSheet(QWidget *w, LongRecordingView &sheet) { return QRect(w->mapTo(&sheet, QPoint(0, 0)), w->size()); }

    // Opens the sheet as the active window, for keys.
    std::unique_ptr<LongRecordingView> openForKeys(Services &s)
    {
        // Keys reach only the focus widget of the active window, so the sheet is activated and the
        // test waits for the window manager to confirm it.
        auto sheet = open(s);
        sheet->activateWindow();
        // EXPECT rather than ASSERT, because googletest's ASSERT macros can only return from
        // functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }
    // Records a moment, fills the disk as Stop is clicked, and waits until the text could not be saved.
    // Returns the recording's path.
    QString recordAndStopOnAFullDisk(Services &s, LongRecordingView &sheet, testutil::FullDisk &disk)
    {
        // Stop is clicked only after the click guard, or the click would be ignored and the
        // recording would go on.
        QTest::mouseClick(sheet.startButton(), Qt::LeftButton);
        s.input.pushConstant(2000, 8000);
        waitOutClickGuard();
        QTest::mouseClick(sheet.stopButton(), Qt::LeftButton);
        // The path is read right after Stop, while it still names this recording. The text file
        // checked later sits beside it.
        const QString url = sheet.controller().recordingURL();
        // The disk is filled only after Stop, so the audio is already written whole and only the
        // transcribed text fails to be stored.
        disk.fill();
        // The 15 s limit leaves room for the fake transcription to finish before the save is
        // tried.
        testutil::waitUntil([&] { return sheet.controller().phase() == Phase::saveFailed; }, 15000);
        return url;
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    // Presses `key` where the focus is.
    static void key(Qt::Key key)
    {
        // A missing focus widget fails the test here instead of sending the key nowhere.
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), key);
        // Events are processed so the button's action and any focus move it causes have happened
        // before the caller checks them.
        QApplication::processEvents();
    }

    // Captures log lines for hasLine and contains.
    testutil::LogCapture log;
};

TEST_F(LongRecordingViewTest, FreshSheetWaitsToStart)
{
    Services s;
    // A new sheet shows a zero clock, no status or word count, a resting meter, the placeholder
    // text and only Start.
    auto sheet = open(s);
    EXPECT_EQ(sheet->size(), QSize(700, 550));
    EXPECT_EQ(sheet->timeLabel()->text(), "00:00.00");
    EXPECT_EQ(textColor(sheet->timeLabel()), parlivo::style::primaryLabel());
    EXPECT_FALSE(shown(sheet->statusLabel()));
    EXPECT_FALSE(sheet->levelMeter()->isActive());
    // Fifty bars, all at the 0.1 floor the meter rests on when inactive.
    EXPECT_EQ(sheet->levelMeter()->shownLevels(), QList<double>(50, 0.1));
    EXPECT_FALSE(shown(sheet->wordCountLabel()));
    EXPECT_EQ(sheet->transcriptionLabel()->text(), "Transcription will appear here as you record...");
    EXPECT_TRUE(shown(sheet->startButton()));
    EXPECT_EQ(sheet->startButton()->text(), "Start Recording");
    EXPECT_FALSE(shown(sheet->stopButton()));
}

// On a screen lower than the sheet (1920 by 1080 at scale 2: 960 by 540), the sheet fits the screen and
// the transcription box gives up the height: every control keeps the room it needs.
TEST_F(LongRecordingViewTest, TheSheetFitsASmallScreen)
{
    // The parent run relaunches this same test in a child process with a fake screen. The child's
    // environment sets this variable, so there the body below runs instead of another relaunch.
    if (!qEnvironmentVariableIsSet("PARLIVO_SMALL_SCREEN")) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath("screens.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // One 1920 by 1080 screen at device pixel ratio 1. QT_SCALE_FACTOR 2 then halves it to 960
        // by 540 logical pixels, lower than the sheet.
        config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                     R"( "logicalDpi": 96, "dpr": 1}]})");
        config.close();
        QString output;
        EXPECT_TRUE(testutil::passesInChild({{"QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName()},
                                             {"QT_SCALE_FACTOR", "2"},
                                             {"PARLIVO_SMALL_SCREEN", "1"}},
                                            &output))
            << output.toStdString();
        // The child's result and output stand for this run.
        return;
    }
    Services s;
    auto sheet = open(s);
    const QRect available = sheet->screen()->availableGeometry();
    // Checks first that the screen really is lower than the sheet, so the test cannot pass without
    // squeezing anything.
    ASSERT_LT(available.height(), LongRecordingView::kHeight);
    EXPECT_LE(sheet->frameGeometry().height(), available.height());
    EXPECT_EQ(sheet->width(), LongRecordingView::kWidth);
    // These three keep at least their minimum height and lie wholly inside the sheet, so the lost
    // height has to come from elsewhere.
    for (QWidget *w : std::initializer_list<QWidget *>{sheet->timeLabel(), sheet->startButton(), sheet->levelMeter()}) {
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        EXPECT_TRUE(sheet->rect().contains(inSheet(w, *sheet))) << w->objectName().toStdString();
    }
    auto *box = sheet->findChild<QWidget *>("transcriptionBox");
    ASSERT_NE(box, nullptr);
    // The box shrinks but keeps more than 40 pixels and stays above Start.
    EXPECT_GT(box->height(), 40);
    EXPECT_LT(inSheet(box, *sheet).bottom(), inSheet(sheet->startButton(), *sheet).top());
}

TEST_F(LongRecordingViewTest, ControlsFollowRecordingPausingAndTranscribing)
{
    Services s("");
    s.settings->setAutoUploadEnabled(true);
    // Input is queued before the sheet opens, so the capture has samples as soon as it starts.
    s.input.pushConstant(0, 1);
    auto sheet = open(s);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    EXPECT_TRUE(shown(sheet->pauseButton()));
    EXPECT_TRUE(shown(sheet->stopButton()));
    EXPECT_EQ(sheet->pauseButton()->text(), "Pause");
    EXPECT_EQ(sheet->statusLabel()->text(), "Recording");
    EXPECT_EQ(textColor(sheet->statusLabel()), parlivo::style::red());
    EXPECT_EQ(textColor(sheet->timeLabel()), appAccentColor());
    EXPECT_TRUE(sheet->levelMeter()->isActive());
    s.input.pushConstant(3000, 16000);
    // A clock that leaves zero within 2 s proves that time is counted while recording.
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->timeLabel()->text() != "00:00.00"; }, 2000));

    // Pause is ignored within the guard after Start, so the test waits it out before clicking.
    waitOutClickGuard();
    QTest::mouseClick(sheet->pauseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->pauseButton()->text(), "Resume");
    // While paused the button offers Resume and shows the play symbol.
    EXPECT_EQ(sheet->pauseButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(sheet->statusLabel()->text(), "Paused");
    EXPECT_EQ(textColor(sheet->statusLabel()), parlivo::style::orange());
    EXPECT_EQ(textColor(sheet->timeLabel()), parlivo::style::primaryLabel());
    EXPECT_FALSE(sheet->levelMeter()->isActive());
    // The bars sink to the floor over 0.3 s.
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->levelMeter()->shownLevels() == QList<double>(50, 0.1); }, 1000));
    // A second click on the same button resumes. No guard wait is needed, as the guard follows
    // only Start.
    QTest::mouseClick(sheet->pauseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->pauseButton()->text(), "Pause");

    // The fake transcriber says this text. The sheet shows it with the line break as a space and
    // the double space kept, "one two  three four", and counts 4 words.
    qputenv("FAKE_WHISPER_SAY", "one two  three\nfour");
    QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->busyLabel()->text(), "Transcribing...");
    EXPECT_TRUE(shown(sheet->busyLabel()));
    EXPECT_EQ(sheet->statusLabel()->text(), "Transcribing...");
    // No user id: the text is stored and the sheet closes itself.
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->isVisible(); }, 15000));
    EXPECT_EQ(sheet->transcriptionLabel()->text(), "one two  three four");
    EXPECT_EQ(sheet->wordCountLabel()->text(), "4 words");
    // The upload is skipped and logged, yet the transcription is still stored and the sheet
    // closes.
    EXPECT_TRUE(log.hasLine("⚠️ No user_id for cloud upload"));
}

TEST_F(LongRecordingViewTest, ClosingWhileRecordingKeepsTheRecordingUntranscribed)
{
    Services s;
    auto sheet = open(s);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    s.input.pushConstant(2000, 8000);
    // Close is clicked with no guard wait: unlike Pause and Stop, it is taken at once, and it
    // stops the capture.
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(s.recorder->isRecording());
    sheet.reset();  // the sheet goes away: its clean-up finds nothing more to stop
    // Closing keeps the recording in the library.
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    // The pause gives a late transcription time to start, so the checks below would catch one.
    testutil::spin(200);
    EXPECT_FALSE(s.transcriber->isTranscribing());
    EXPECT_FALSE(QFileInfo::exists(recordingstest::sidePath(s.recorder->recordings()[0].url, "txt")));
    // Nothing was transcribed, so no text file exists and nothing was uploaded.
    EXPECT_TRUE(s.server.requestsTo("upload_sound_text.php").isEmpty());
}

TEST_F(LongRecordingViewTest, ClosingWhileTranscribingLetsTheWorkFinish)
{
    Services s;
    s.settings->setAutoUploadEnabled(true);
    auto sheet = open(s);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    s.input.pushConstant(2000, 8000);
    waitOutClickGuard();
    QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
    // The path is read before the sheet is destroyed, since the sheet owns the controller that
    // knows it.
    const QString url = sheet->controller().recordingURL();
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    sheet.reset();
    // The transcription and its upload carry on with no sheet left, and the text file is still
    // written beside the recording.
    ASSERT_TRUE(testutil::waitUntil([&] { return !s.server.requestsTo("upload_sound_text.php").isEmpty(); }, 15000));
    EXPECT_TRUE(QFileInfo::exists(recordingstest::sidePath(url, "txt")));
}

TEST_F(LongRecordingViewTest, StartThatFailsSaysSo)
{
    Services s;
    s.input.failStart = true;
    auto sheet = open(s);
    // The recorder is made before the click, so it hears the first failure announcement.
    testutil::NotificationRecorder announced;
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    // A failed start leaves Start on screen, with the reason in the status label.
    EXPECT_TRUE(shown(sheet->startButton()));
    EXPECT_TRUE(shown(sheet->statusLabel()));
    EXPECT_EQ(sheet->statusLabel()->text(), "Recording could not start");
    // Spoken once, wherever the focus is; again when a later try fails too.
    EXPECT_EQ(announced.shown(), QStringList{"Recording could not start"});
    // A second failing click adds a second announcement, so a repeated failure is never silent.
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    EXPECT_EQ(announced.shown(), QStringList(2, "Recording could not start"));
}

TEST_F(LongRecordingViewTest, StartTheMicrophoneNeverAnswersSaysSoInTime)
{
    Services s;
    // Starts are held until the test answers them, and here they never are.
    s.input.holdStarts = true;
    auto sheet = open(s);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    // Start is disabled while the controller waits, so the request cannot be sent twice.
    EXPECT_FALSE(sheet->startButton()->isEnabled());  // waiting for the microphone
    ASSERT_TRUE(testutil::holdsWithin([&] { return sheet->statusLabel()->text() == "Recording could not start"; },
                                      CaptureSession::kStartTimeoutMs + 2000));
    EXPECT_TRUE(shown(sheet->startButton()));
    EXPECT_TRUE(sheet->startButton()->isEnabled());
    // A start that times out leaves the sheet open and Start usable again.
    EXPECT_TRUE(sheet->isVisible());
}

// From the keyboard alone. A control that waits for the microphone keeps the focus, so the next Space
// never lands on another button (Close would end the recording, Stop would end it early).
TEST_F(LongRecordingViewTest, FromTheKeyboardTheFocusStaysWithTheControlThatWaits)
{
    Services s;
    s.input.holdStarts = true;
    auto sheet = openForKeys(s);
    // Tab is pressed at most five times to reach Start, so a focus chain that never gets there
    // fails the assert below instead of looping.
    for (int i = 0; i < 5 && focused() != sheet->startButton(); ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(focused(), sheet->startButton()) << "Start is reached with Tab";

    key(Qt::Key_Space);
    ASSERT_TRUE(sheet->controller().isStarting());
    EXPECT_FALSE(sheet->startButton()->isEnabled());
    EXPECT_NE(focused(), sheet->closeButton());
    // Had the focus moved to Close, this Space would have closed the sheet. It is still open and
    // still starting.
    key(Qt::Key_Space);  // while the microphone starts
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->controller().isStarting());

    // Releases the held start so the controller reaches recording.
    s.input.answerStart();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().phase() == Phase::recording; }));
    EXPECT_EQ(focused(), sheet->pauseButton()) << "Pause takes Start's place";

    // The first Space after the guard pauses, and focus stays on the same button.
    waitOutClickGuard();
    key(Qt::Key_Space);
    EXPECT_EQ(sheet->controller().phase(), Phase::paused);
    EXPECT_EQ(focused(), sheet->pauseButton());
    key(Qt::Key_Space);  // Resume: the microphone starts again
    ASSERT_TRUE(sheet->controller().isResuming());
    EXPECT_NE(focused(), sheet->stopButton());
    // Pressed while resuming. Had the focus been on Stop, this would have stopped the recording.
    key(Qt::Key_Space);
    EXPECT_EQ(sheet->controller().phase(), Phase::paused) << "not stopped while resuming";
    s.input.answerStart();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().phase() == Phase::recording; }));
    EXPECT_EQ(focused(), sheet->pauseButton());
    // The screen-reader name follows the button, back to Pause once recording resumes.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->pauseButton())->text(QAccessible::Name), "Pause");

    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), sheet->stopButton());
    // Escape closes the sheet, as its Close button does.
    key(Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // Escape rejects the dialog, so its result is Rejected, as after Close.
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

TEST_F(LongRecordingViewTest, AStartThatFailsGivesTheFocusBackToStart)
{
    Services s;
    s.input.holdStarts = true;
    // The held start is answered with a failure, which tests the focus after a start that waited
    // and then failed.
    s.input.failStart = true;
    auto sheet = openForKeys(s);
    sheet->startButton()->setFocus();
    key(Qt::Key_Space);
    ASSERT_TRUE(sheet->controller().isStarting());
    s.input.answerStart();
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->controller().isStarting(); }));
    EXPECT_EQ(sheet->statusLabel()->text(), "Recording could not start");
    // Start comes back enabled and takes the focus again, so the next Space retries.
    EXPECT_EQ(focused(), sheet->startButton());
}

TEST_F(LongRecordingViewTest, DoubleClickOnStartKeepsRecording)
{
    // Double-clicks at 10%, 50% and 90% across Start, since Pause and Stop each cover only part of
    // it once recording.
    for (const double across : {0.1, 0.5, 0.9}) {
        Services s;
        auto sheet = open(s);
        QWindow *window = sheet->windowHandle();
        ASSERT_NE(window, nullptr);
        const QRect start = inSheet(sheet->startButton(), *sheet);
        const QPoint at(start.left() + int(start.width() * across), start.center().y());
        // The double-click goes to the window at a point, so its second click hits whatever widget
        // lies there after the first click has started recording.
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(sheet->controller().phase(), Phase::recording) << across;
        EXPECT_TRUE(sheet->isVisible()) << across;
        // No recording was listed, which shows the second click neither stopped nor closed
        // anything.
        EXPECT_TRUE(s.recorder->recordings().isEmpty()) << across;

        // Once the moment has passed, a click where Stop now lies stops.
        const QRect stop = inSheet(sheet->stopButton(), *sheet);
        waitOutClickGuard();
        QTest::mouseClick(window, Qt::LeftButton, {}, stop.center());
        // After the guard, the click is taken and transcription starts.
        EXPECT_EQ(sheet->controller().phase(), Phase::transcribing) << across;
        ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->isVisible(); }, 15000)) << across;
    }
}

TEST_F(LongRecordingViewTest, PauseAndStopTakeStartsPlaceOnScreen)
{
    // What the guard above is for: the second click of a double-click on Start lands on Pause or Stop.
    Services s;
    auto sheet = open(s);
    // Start's rectangle is read before the click, while Start is still laid out where it appears.
    const QRect start = inSheet(sheet->startButton(), *sheet);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(start.intersects(inSheet(sheet->pauseButton(), *sheet)));
    EXPECT_TRUE(start.intersects(inSheet(sheet->stopButton(), *sheet)));
    // The controller's cleanup is called directly, as no Stop click ends this recording.
    sheet->controller().cleanup();
}

TEST_F(LongRecordingViewTest, ResumeThatCannotCaptureSaysSoAndCanStillBeSaved)
{
    Services s("");
    auto sheet = open(s);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    s.input.pushConstant(2000, 8000);
    waitOutClickGuard();
    QTest::mouseClick(sheet->pauseButton(), Qt::LeftButton);
    // Set between Pause and Resume, so only the resume fails and the part already recorded stays.
    s.input.failStart = true;
    QTest::mouseClick(sheet->pauseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->statusLabel()->text(), "Recording could not start");
    EXPECT_EQ(textColor(sheet->statusLabel()), parlivo::style::red());
    EXPECT_EQ(sheet->pauseButton()->text(), "Resume");
    // After the failed resume the sheet stays paused, the meter stays idle and the button still
    // offers Resume.
    EXPECT_FALSE(sheet->levelMeter()->isActive());
    const QString frozen = sheet->timeLabel()->text();
    // Over 250 ms the clock must not move, which shows no time is counted while nothing is
    // captured.
    testutil::spin(250);
    EXPECT_EQ(sheet->timeLabel()->text(), frozen);

    waitOutClickGuard();
    // Stop still works from this state: the part recorded before the pause is transcribed, and its
    // text file is written.
    QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->isVisible(); }, 15000));
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(recordingstest::sidePath(s.recorder->recordings()[0].url, "txt")));
}

// The microphone goes away under the recording (the sound server was restarted, the stream killed): the sheet
// leaves "Recording" with its clock stopped, says why, and saves what was recorded when asked to, reached by
// the keyboard from Stop & Save and through its accessible action.
TEST_F(LongRecordingViewTest, AMicrophoneLostEndsTheRecordingAndOffersToSaveIt)
{
    Services s("");
    auto sheet = openForKeys(s);
    bool closed = false;
    QObject::connect(sheet.get(), &QDialog::finished, [&] { closed = true; });
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    s.input.pushConstant(2000, 8000);
    // At least three ticks of the clock, so some audio has been captured before the microphone is
    // taken away.
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().elapsedTicks() >= 3; }, 2000));
    // Focus is put on Stop so the test can see it move to Save Recording once Stop is hidden.
    sheet->stopButton()->setFocus();
    const QString url = sheet->controller().recordingURL();
    // Made after Start, so only the announcement of the lost microphone is caught.
    testutil::NotificationRecorder announced;
    // The capture ends with this reason. The sheet shows it after "The microphone was lost: " and
    // announces the same line.
    s.input.endCapture("The sound server ended the recording stream (Entity killed)");
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().phase() == Phase::inputLost; }, 2000));
    // Spoken wherever the focus is.
    EXPECT_EQ(announced.shown(), QStringList{"The microphone was lost: The sound server ended the recording "
                                             "stream (Entity killed)"});

    EXPECT_EQ(sheet->statusLabel()->text(), "The microphone was lost");
    EXPECT_EQ(textColor(sheet->statusLabel()), parlivo::style::red());
    EXPECT_EQ(textColor(sheet->timeLabel()), parlivo::style::primaryLabel());
    EXPECT_FALSE(sheet->levelMeter()->isActive());
    const QString frozen = sheet->timeLabel()->text();
    // Over 250 ms the clock must stay frozen once input is lost.
    testutil::spin(250);
    EXPECT_EQ(sheet->timeLabel()->text(), frozen);
    EXPECT_FALSE(shown(sheet->stopButton()));
    EXPECT_FALSE(shown(sheet->pauseButton()));
    EXPECT_TRUE(shown(sheet->inputLostLabel()));
    EXPECT_EQ(sheet->inputLostLabel()->text(), "The microphone was lost: The sound server ended the recording "
                                               "stream (Entity killed)\nWhat was recorded until then is kept.");
    EXPECT_EQ(focused(), sheet->saveRecordingButton());
    // Kept whole and listed, not yet transcribed.
    EXPECT_FALSE(s.recorder->isRecording());
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    // The 8000 frames pushed above are all in the file, so nothing captured before the loss was
    // dropped.
    EXPECT_EQ(WavReader::open(url, nullptr)->frames(), 8000);
    EXPECT_FALSE(QFileInfo::exists(recordingstest::sidePath(url, "txt")));
    // The sheet stays open and waits for Save Recording or Close.
    EXPECT_FALSE(closed);

    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(sheet.get());
    EXPECT_NE(testutil::findAccessible(tree, "The microphone was lost", QAccessible::StaticText), nullptr);
    QAccessibleInterface *save = testutil::findAccessible(tree, "Save Recording", QAccessible::Button);
    ASSERT_NE(save, nullptr);
    // The button's default accessible action alone starts the transcription, as a screen reader
    // would trigger it.
    ASSERT_TRUE(testutil::doDefaultAction(save));
    EXPECT_TRUE(testutil::waitUntil([&] { return sheet->statusLabel()->text() == "Transcribing..."; }, 2000));
    ASSERT_TRUE(testutil::waitUntil([&] { return closed; }, 15000));
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(url, "txt")), "Hello from the fake whisper.");
    // Saving transcribes the same recording, so the library still holds one entry and not a
    // second.
    EXPECT_EQ(s.recorder->recordings().size(), 1);
}

// Closed instead, the sheet leaves the recording in the library untranscribed; a sheet opened next starts anew.
TEST_F(LongRecordingViewTest, ClosingAfterTheMicrophoneWasLostKeepsTheRecording)
{
    Services s("");
    auto sheet = open(s);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    s.input.pushConstant(2000, 8000);
    s.input.endCapture("The connection to the sound server was lost (Connection terminated)");
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().phase() == Phase::inputLost; }, 2000));
    // Close after the loss leaves the recording, all 8000 frames, in the library untranscribed.
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    sheet.reset();
    // The wait gives a transcription time to start, which the check below rules out.
    testutil::spin(200);
    EXPECT_FALSE(s.transcriber->isTranscribing());
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    EXPECT_EQ(WavReader::open(s.recorder->recordings()[0].url, nullptr)->frames(), 8000);

    // A new sheet on the same services starts idle and records normally, so no lost-input state
    // carries over from the last sheet.
    auto next = open(s);
    EXPECT_EQ(next->controller().phase(), Phase::idle);
    QTest::mouseClick(next->startButton(), Qt::LeftButton);
    EXPECT_EQ(next->statusLabel()->text(), "Recording");
}

TEST_F(LongRecordingViewTest, StartDuringADictationSaysWhyUntilTheDictationEnds)
{
    Services s;
    // A dictation is already recording on the shared recorder when the sheet opens.
    s.recorder->startRecording();
    auto sheet = open(s);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->statusLabel()->text(), "A dictation is recording: start when it ends");
    EXPECT_TRUE(shown(sheet->statusLabel()));
    EXPECT_TRUE(shown(sheet->startButton()));
    // The refused start leaves the dictation running untouched.
    EXPECT_TRUE(s.recorder->isRecording());

    // When the dictation ends, the refusal is cleared and its status line hidden, without any
    // click.
    s.recorder->stopRecording();
    EXPECT_FALSE(sheet->controller().startFailed());
    EXPECT_FALSE(shown(sheet->statusLabel()));
    // And it starts now.
    waitOutClickGuard();
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->controller().phase(), LongRecordingController::Phase::recording);
    EXPECT_EQ(sheet->statusLabel()->text(), "Recording");
    // Rejecting the sheet ends the recording it started.
    sheet->reject();
}

// The disk runs full once the audio is kept: the text is transcribed but cannot be stored. The user is
// told; the sheet stays open with the text and why, and closes once Save Again has stored it.
TEST_F(LongRecordingViewTest, ATextThatCannotBeSavedKeepsTheSheetOpenUntilItIs)
{
    Services s;
    s.settings->setAutoUploadEnabled(true);
    // The store's whole folder on a disk of its own, deep in folders with long names: the reason names the path.
    s.recorder.reset();
    const QString documents =
        s.docs.path() + "/" + QStringList(4, QString("a-folder-with-a-rather-long-name-").repeated(3)).join('/');
    const QString folder = documents + "/Parlivo";
    ASSERT_TRUE(QDir().mkpath(folder));
    testutil::FullDisk disk(folder);
    // Skips the test where a full disk cannot be set up.
    SKIP_WITHOUT_FULL_DISK(disk);
    s.recorder = std::make_unique<AudioRecorder>(&s.input, &s.output, documents, [&s] { return s.clock; });
    testutil::FakeNotifier notifier;
    // Connects the recorder's save failures to the fake notifier, which the test counts below.
    parlivo::notifyTranscriptionSaveFailures(*s.recorder, notifier);

    auto sheet = open(s);
    bool closed = false;
    QObject::connect(sheet.get(), &QDialog::finished, [&] { closed = true; });
    testutil::NotificationRecorder announced;
    const QString url = recordAndStopOnAFullDisk(s, *sheet, disk);
    // The disk fills after the audio is written, so transcription succeeds and only storing the
    // text fails.
    ASSERT_EQ(sheet->controller().phase(), Phase::saveFailed);
    ASSERT_EQ(announced.shown().size(), 1);
    // One announcement, starting with the fixed title and carrying the disk's own reason.
    EXPECT_TRUE(announced.shown()[0].startsWith("Transcription not saved. ")) << announced.shown()[0].toStdString();
    EXPECT_TRUE(announced.shown()[0].contains(disk.reason())) << announced.shown()[0].toStdString();
    // A short wait shows the sheet does not close late.
    testutil::spin(100);
    EXPECT_FALSE(closed);
    // One upload, of the audio, which was written before the disk filled.
    EXPECT_EQ(s.server.requestsTo("upload_sound_text.php").size(), 1);  // the audio, which is whole
    EXPECT_FALSE(log.contains("✅ Saved transcription to: "));
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, "Transcription not saved");
    EXPECT_EQ(sheet->statusLabel()->text(), "Transcription not saved");
    EXPECT_EQ(sheet->transcriptionLabel()->text(), "Hello from the fake whisper.");
    EXPECT_TRUE(shown(sheet->saveAgainButton()));
    EXPECT_TRUE(sheet->saveErrorLabel()->text().contains(disk.reason())) << sheet->saveErrorLabel()->text().toStdString();
    // The recorder still holds the text as unsaved for this recording.
    EXPECT_TRUE(s.recorder->hasUnsavedTranscription(url));
    // The reason, over several lines, and Save Again have the room they need, below the transcription.
    QApplication::processEvents();
    QLabel *error = sheet->saveErrorLabel();
    // The label is at least as tall as its wrapped text needs at its width, so no line of the
    // reason is cut off.
    EXPECT_GE(error->height(), error->heightForWidth(error->width())) << error->text().toStdString();
    EXPECT_GE(sheet->saveAgainButton()->height(), sheet->saveAgainButton()->sizeHint().height());
    EXPECT_GE(sheet->saveAgainButton()->width(), sheet->saveAgainButton()->sizeHint().width());
    EXPECT_TRUE(sheet->rect().contains(inSheet(error, *sheet)));
    auto *box = sheet->findChild<QWidget *>("transcriptionBox");
    ASSERT_NE(box, nullptr);
    // The transcription box ends above the error, which keeps the reason and Save Again below the
    // text.
    EXPECT_LT(inSheet(box, *sheet).bottom(), inSheet(error, *sheet).top());

    // Still no space: it stays open, and says so again.
    QTest::mouseClick(sheet->saveAgainButton(), Qt::LeftButton);
    EXPECT_FALSE(closed);
    EXPECT_EQ(sheet->controller().phase(), Phase::saveFailed);
    EXPECT_EQ(announced.shown().size(), 2);

    disk.release();
    // With space freed, Save Again stores the text and closes the sheet within the click, so no
    // wait is needed.
    QTest::mouseClick(sheet->saveAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(url, "txt")), "Hello from the fake whisper.");
    EXPECT_FALSE(s.recorder->hasUnsavedTranscription(url));
    // The sheet goes first, as it holds references to the recorder.
    sheet.reset();
    s.recorder.reset();
}

// A text the sheet could not store is stored later without Save Again, by the recorder's retry or by a save of
// another recording (the next dictation): the sheet follows and closes as after a save that worked.
TEST_F(LongRecordingViewTest, ATextStoredByALaterSaveClosesTheSheet)
{
    // Runs twice: once the recorder's retry timer stores the text, once a save of another
    // recording does.
    for (const bool byTimer : {true, false}) {
        SCOPED_TRACE(byTimer ? "retry timer" : "another save");
        Services s;
        s.recorder.reset();
        const QString folder = s.docs.path() + "/Parlivo";
        // The folder is emptied and made again before the full disk is set up on it.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        testutil::FullDisk disk(folder);
        SKIP_WITHOUT_FULL_DISK(disk);
        s.reopen();
        // 300 ms lets the timer retry within the wait. 60000 ms keeps it from firing within the 5
        // s below, so in that run only the other save can close the sheet.
        s.recorder->setRetryIntervalMs(byTimer ? 300 : 60000);

        auto sheet = open(s);
        bool closed = false;
        QObject::connect(sheet.get(), &QDialog::finished, [&] { closed = true; });
        const QString url = recordAndStopOnAFullDisk(s, *sheet, disk);
        ASSERT_EQ(sheet->controller().phase(), Phase::saveFailed);
        // 400 ms passes the 300 ms interval while the disk is still full, so a retry has failed
        // and the sheet must still be open.
        testutil::spin(400);
        EXPECT_FALSE(closed);
        EXPECT_EQ(sheet->statusLabel()->text(), "Transcription not saved");

        disk.release();
        if (!byTimer) {
            const QString other = folder + "/recordings/recording_1.wav";
            // A file that is not audio is enough for saving a transcription beside it.
            recordingstest::writeFile(other, "not audio");
            // Saving this other text also stores the text that was pending, which closes the
            // sheet.
            EXPECT_TRUE(s.recorder->saveTranscription("another text", other));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return closed; }, 5000));
        // The sheet returns to idle with no save error left.
        EXPECT_EQ(sheet->controller().phase(), Phase::idle);
        EXPECT_TRUE(sheet->controller().saveError().isEmpty());
        EXPECT_FALSE(s.recorder->hasUnsavedTranscription(url));
        EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(url, "txt")), "Hello from the fake whisper.");
        // The sheet is destroyed before the recorder it refers to, in each run.
        sheet.reset();
        s.recorder.reset();
    }
}

// The same from the keyboard and a screen reader: Save Again takes the focus Stop had, the state reads
// through the accessibility tree, and Save Again's own action saves.
TEST_F(LongRecordingViewTest, SaveAgainIsReachedByKeyboardAndWorksByItsAction)
{
    Services s;
    s.recorder.reset();
    const QString folder = s.docs.path() + "/Parlivo";
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder));
    testutil::FullDisk disk(folder);
    SKIP_WITHOUT_FULL_DISK(disk);
    s.reopen();

    auto sheet = openForKeys(s);
    bool closed = false;
    QObject::connect(sheet.get(), &QDialog::finished, [&] { closed = true; });
    sheet->startButton()->setFocus();
    // Start is pressed with Space and Stop reached with Tab, all from the keyboard.
    key(Qt::Key_Space);
    s.input.pushConstant(2000, 8000);
    waitOutClickGuard();
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), sheet->stopButton());
    key(Qt::Key_Space);
    const QString url = sheet->controller().recordingURL();
    // The disk fills after Stop, so only the text fails to be stored.
    disk.fill();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().phase() == Phase::saveFailed; }, 15000));
    // Save Again takes the focus Stop had, so the next Space retries.
    EXPECT_EQ(focused(), sheet->saveAgainButton());

    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(sheet.get());
    EXPECT_NE(testutil::findAccessible(tree, "Transcription not saved", QAccessible::StaticText), nullptr);
    EXPECT_NE(testutil::findAccessible(tree, "Hello from the fake whisper.", QAccessible::StaticText), nullptr);
    QAccessibleInterface *saveAgain = testutil::findAccessible(tree, "Save Again", QAccessible::Button);
    ASSERT_NE(saveAgain, nullptr);
    // The accessibility tree reports Save Again as focused too, not just the widget.
    EXPECT_TRUE(saveAgain->state().focused);

    // A Space while the disk is still full keeps the sheet open in the failed phase.
    key(Qt::Key_Space);  // still no space
    EXPECT_EQ(sheet->controller().phase(), Phase::saveFailed);
    EXPECT_FALSE(closed);

    disk.release();
    // Once space is freed, the button's accessible action saves and closes the sheet.
    ASSERT_TRUE(testutil::doDefaultAction(saveAgain));
    ASSERT_TRUE(testutil::waitUntil([&] { return closed; }));
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(url, "txt")), "Hello from the fake whisper.");
    // The sheet is destroyed before the recorder, as it refers to it.
    sheet.reset();
    s.recorder.reset();
}

}  // namespace
