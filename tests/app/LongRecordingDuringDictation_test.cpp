// The long-recording sheet and the hotkey dictation share one recorder and one transcriber: a long recording
// asked for while a dictation records is refused, and the dictation goes on to its end; a dictation released
// while the long recording is transcribed follows it.
#include "app/DictationLoop.h"
#include "dictation/KeyboardMonitor.h"
#include "pages/recordings/LongRecordingView.h"
#include "pages/recordings/RecordingsStyle.h"

#include "pages/recordings/RecordingsTestSupport.h"
#include "platform/WavFile.h"
#include "support/FakeDesktop.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The hotkey is the Alt and Super bits together; press(0) later leaves no key held, which ends the
// dictation.
constexpr unsigned kHotkey = HotkeySource::Alt | HotkeySource::Super;

TEST(LongRecordingDuringDictation, TheSheetRefusesAndTheDictationIsTranscribedWhole)
{
    // One set of services feeds both the dictation loop and the sheet, so both use the same
    // recorder and transcriber.
    recordingstest::Services s;
    // The fake transcriber answers with this text, which the test then waits for in the focused
    // field.
    qputenv("FAKE_WHISPER_SAY", "Held dictation.");
    testutil::FakeKeyboardDesktop desktop;
    testutil::FakeField field{"GTK", ""};
    desktop.focus.field = &field;
    desktop.front.info = {field.pid, "gedit Gedit"};
    KeyboardMonitor monitor{&desktop.hotkeys, desktop.platform()};
    DictationLoop loop({s.recorder.get(), s.transcriber.get(), &monitor, s.settings.get()});
    loop.setupKeyboardMonitor();

    // Holding the hotkey starts the dictation's recording; its file is kept so that later checks
    // can show the sheet never replaced it.
    desktop.hotkeys.press(kHotkey);
    ASSERT_TRUE(s.recorder->isRecording());
    const QString dictation = s.recorder->currentRecordingURL();
    // Audio goes in while the dictation records; with the second push, the file is expected to
    // hold the 8000 frames checked at the end.
    s.input.pushConstant(3000, 4000);

    LongRecordingView sheet(*s.recorder, *s.transcriber, *s.session, *s.network, *s.settings);
    sheet.open();
    QApplication::processEvents();
    // The click goes to the sheet's window, so the Start button's rectangle is mapped into the
    // sheet's own coordinates first.
    const QRect start(sheet.startButton()->mapTo(&sheet, QPoint(0, 0)), sheet.startButton()->size());
    QTest::mouseClick(sheet.windowHandle(), Qt::LeftButton, {}, start.center());
    QApplication::processEvents();
    // The refusal leaves the sheet idle and the recorder still on the dictation's file.
    EXPECT_EQ(sheet.statusLabel()->text(), "A dictation is recording: start when it ends");
    EXPECT_EQ(sheet.controller().phase(), LongRecordingController::Phase::idle);
    EXPECT_TRUE(s.recorder->isRecording());
    EXPECT_EQ(s.recorder->currentRecordingURL(), dictation);

    // More audio after the refused click still lands in the dictation's recording.
    s.input.pushConstant(3000, 4000);
    desktop.hotkeys.press(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return field.value == "Held dictation."; }, 10000));
    EXPECT_FALSE(sheet.statusLabel()->isVisible());  // the refusal went with the dictation
    // 8000 frames means the audio from both pushes, before and after the refusal, stayed in one
    // file.
    EXPECT_EQ(WavReader::open(dictation, nullptr)->frames(), 8000);
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    EXPECT_EQ(s.recorder->recordings()[0].url, dictation);
    EXPECT_EQ(s.recorder->loadTranscription(dictation), "Held dictation.");
}

// A dictation released while the long recording's text is being made waits for it, then is transcribed,
// stored and typed; both texts are kept.
TEST(LongRecordingDuringDictation, ADictationReleasedWhileTheSheetTranscribesFollowsIt)
{
    recordingstest::Services s;
    qputenv("FAKE_WHISPER_RECORD", (s.dir.path() + "/runs.jsonl").toUtf8());
    // The fake's first run is the long recording, slowed by 1500 ms so that the dictation is
    // released while it is still being transcribed.
    qputenv("FAKE_WHISPER_SLEEP_MS_RUN1", "1500");
    qputenv("FAKE_WHISPER_SAY_RUN1", "The long one.");
    // The dictation's text is set for the fake's third run.
    qputenv("FAKE_WHISPER_SAY_RUN3", "The dictation.");
    testutil::FakeKeyboardDesktop desktop;
    testutil::FakeField field{"GTK", ""};
    desktop.focus.field = &field;
    desktop.front.info = {field.pid, "gedit Gedit"};
    KeyboardMonitor monitor{&desktop.hotkeys, desktop.platform()};
    DictationLoop loop({s.recorder.get(), s.transcriber.get(), &monitor, s.settings.get()});
    loop.setupKeyboardMonitor();

    LongRecordingView sheet(*s.recorder, *s.transcriber, *s.session, *s.network, *s.settings);
    sheet.controller().startRecording();
    ASSERT_EQ(sheet.controller().phase(), LongRecordingController::Phase::recording);
    const QString longRecording = s.recorder->currentRecordingURL();
    s.input.pushConstant(3000, 8000);
    // Stop & Save starts transcribing the long recording; the assert below makes sure that is
    // still running when the hotkey is pressed.
    sheet.controller().stopAndSave();
    ASSERT_TRUE(s.transcriber->isTranscribing());

    desktop.hotkeys.press(kHotkey);
    ASSERT_TRUE(s.recorder->isRecording());
    const QString dictation = s.recorder->currentRecordingURL();
    s.input.pushConstant(3000, 8000);
    desktop.hotkeys.press(0);

    // The limit of 15000 ms leaves room for the slow first run plus the dictation's own; on
    // failure, the field's text is printed.
    ASSERT_TRUE(testutil::waitUntil([&] { return field.value == "The dictation."; }, 15000)) << field.value.toStdString();
    EXPECT_EQ(s.recorder->loadTranscription(longRecording), "The long one.");
    EXPECT_EQ(s.recorder->loadTranscription(dictation), "The dictation.");
    // Two stored recordings show the long recording and the dictation were both kept.
    EXPECT_EQ(s.recorder->recordings().size(), 2);
}

}  // namespace
