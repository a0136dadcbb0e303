// The dictation loop with the real recorder (fake microphone), the real transcriber running the fake
// whisper-cli, and the keyboard monitor on fake desktop pieces.
#include "app/AccessibilityPermissionView.h"
#include "app/AppDelegate.h"
#include "app/DictationLoop.h"
#include "app/MainView.h"

#include "dictation/AudioRecorder.h"
#include "dictation/CaptureSession.h"
#include "dictation/KeyboardMonitor.h"
#include "dictation/PermissionHelper.h"
#include "dictation/RecordingFiles.h"
#include "dictation/TranscriptionFailureNotice.h"
#include "dictation/WhisperTranscriber.h"
#include "settings/SettingsManager.h"

#include "support/FakeAudio.h"
#include "support/FakeDesktop.h"
#include "support/FullDisk.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr unsigned kHotkey = HotkeySource::Alt | HotkeySource::Super;
const QString kSaid = "Hello from the fake whisper.";

class DictationLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("Documents"));
        installWhisper();

        m_desktop.focus.field = &m_field;
        m_desktop.front.info = {m_field.pid, "gedit Gedit"};
        m_settings.setToneBarEnabled(true);
        m_settings.setAutoUploadEnabled(true);
        m_loop->setupKeyboardMonitor();
    }

    void TearDown() override { clearWhisperSteering(); }

    // <resources>/bin/whisper-cli (the fake) and a dummy models/ggml-small.bin, and no steering of the fake.
    void installWhisper()
    {
        clearWhisperSteering();
        QDir(resources()).removeRecursively();
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("resources/bin"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("resources/models"));
        ASSERT_TRUE(QFile::link(testutil::fixtureProgram("fake-whisper-cli"), resources() + "/bin/whisper-cli"));
        QFile model(resources() + "/models/ggml-small.bin");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("dummy model");
        model.close();
        qputenv("FAKE_WHISPER_RECORD", (m_dir.path() + "/runs.jsonl").toUtf8());
    }

    static void clearWhisperSteering()
    {
        for (const QString &name : QProcessEnvironment::systemEnvironment().keys())
            if (name.startsWith("FAKE_WHISPER_"))
                qunsetenv(name.toUtf8().constData());
    }

public:
    QString resources() const { return m_dir.path() + "/resources"; }

protected:
    QString documents() const { return m_dir.path() + "/Documents"; }
    int whisperRuns() const
    {
        QFile f(m_dir.path() + "/runs.jsonl");
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

    // Holds the hotkey while the microphone hears `level` for half a second; returns the recording's path.
    QString dictate(qint16 level = 3000)
    {
        m_desktop.hotkeys.press(kHotkey);
        const QString path = m_recorder.currentRecordingURL();
        m_input.pushConstant(level, 8000);
        m_desktop.hotkeys.press(HotkeySource::Super);
        m_desktop.hotkeys.press(0);
        return path;
    }

    bool waitIdle(int timeoutMs = 10000)
    {
        return testutil::waitUntil([&] { return !m_transcriber.isTranscribing(); }, timeoutMs);
    }

    struct Aside
    {
        QString aside;
        bool sound;
    };

    // Each aside is dictated alone, then before, inside and after a sentence, one line each: a sound goes and leaves
    // the sentence alone, or is rejected alone; spoken words are typed and kept whole. Checks the typed text, the
    // tone bar, `.txt`, metadata, segments and the log line.
    void dictateAsidesWhereverTheyStand(const QList<Aside> &cases)
    {
        const QString sentence = "Please send the report tomorrow morning.";
        for (const Aside &c : cases) {
            const QStringList alone = {c.aside};
            const QStringList beside = {c.aside + " " + sentence,
                                        "Please send the report " + c.aside + " tomorrow morning.",
                                        sentence + " " + c.aside};
            for (const QStringList &lines : {alone, beside}) {
                SCOPED_TRACE((lines.join('\n')).toStdString());
                const QStringList segments = !c.sound             ? lines
                                             : lines.size() == 1 ? QStringList()
                                                                 : QStringList{sentence, sentence, sentence};
                const QString typed = segments.join(' ');
                const bool kept = !typed.isEmpty();
                qputenv("FAKE_WHISPER_SAY", lines.join('\n').toUtf8());
                m_field.value.clear();
                m_toneBar.clear();
                m_log.clear();
                const QString path = dictate();
                // Done once the text is typed and offered in the tone bar, or refused.
                EXPECT_TRUE(testutil::waitUntil(
                    [&] { return !m_toneBar.isEmpty() || m_log.contains("❌ Transcription error: "); }, 10000));
                testutil::spin(50);
                EXPECT_EQ(m_field.value.toStdString(), typed.toStdString());
                EXPECT_EQ(m_toneBar, kept ? QStringList{typed} : QStringList());
                EXPECT_EQ(QFile::exists(path), kept);
                QFile text(parlivo::sideFilePath(path, "txt"));
                const std::optional<QString> saved = text.open(QIODevice::ReadOnly)
                                                         ? std::optional<QString>(QString::fromUtf8(text.readAll()))
                                                         : std::nullopt;
                EXPECT_EQ(saved, kept ? std::optional<QString>(typed) : std::nullopt);
                QFile metadata(parlivo::metadataFilePath(m_recorder.metadataDirectory(), path));
                const std::optional<QString> stored =
                    metadata.open(QIODevice::ReadOnly)
                        ? parlivo::decodeMetadata(QJsonDocument::fromJson(metadata.readAll()).object()).transcription
                        : std::nullopt;
                EXPECT_EQ(stored, kept ? std::optional<QString>(typed) : std::nullopt);
                QFile segmentsFile(parlivo::sideFilePath(path, "segments"));
                QStringList savedSegments;
                if (segmentsFile.open(QIODevice::ReadOnly))
                    for (const QJsonValue &segment : QJsonDocument::fromJson(segmentsFile.readAll()).array())
                        savedSegments << segment.toObject()["text"].toString();
                EXPECT_EQ(savedSegments, segments);
                EXPECT_EQ(m_log.contains("ℹ️ Non-speech markers left out: " + c.aside), c.sound);
            }
        }
    }

    QTemporaryDir m_dir;
    testutil::FakeAudioInput m_input;
    testutil::FakeAudioOutput m_output;
    AudioRecorder m_recorder{&m_input, &m_output, documents()};
    QString m_language = "auto";  // the speech language whisper is asked for
    WhisperTranscriber m_transcriber{resources(), [this] { return m_language; }};
    testutil::FakeKeyboardDesktop m_desktop;
    testutil::FakeField m_field{"GTK", ""};
    KeyboardMonitor m_monitor{&m_desktop.hotkeys, m_desktop.platform()};
    SettingsManager m_settings{std::make_unique<QSettings>(m_dir.path() + "/settings.ini", QSettings::IniFormat)};

    testutil::FakeNotifier m_notifier;
    QStringList m_toneBar;
    QList<QStringList> m_uploads;
    QString m_userId = "user-1";
    DictationHooks m_hooks{[this](const QString &text) { m_toneBar << text; }, [this] { return m_userId; },
                           [this](const QString &user, const QString &path) { m_uploads << QStringList{user, path}; }};
    std::unique_ptr<DictationLoop> m_loop = std::make_unique<DictationLoop>(
        DictationLoop::Services{&m_recorder, &m_transcriber, &m_monitor, &m_settings, &m_notifier}, m_hooks);
    testutil::LogCapture m_log;
};

TEST_F(DictationLoopTest, ADictationIsStoredTypedUploadedAndOfferedInTheToneBar)
{
    QElapsedTimer clock;
    clock.start();
    const QString path = dictate();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(m_recorder.isRecording());

    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    const qint64 typedAt = clock.elapsed();
    EXPECT_GE(typedAt, DictationLoop::kTranscribeDelayMs + DictationLoop::kInsertDelayMs);
    EXPECT_EQ(m_recorder.loadTranscription(path), kSaid);
    EXPECT_EQ(m_uploads, (QList<QStringList>{{"user-1", path}}));
    EXPECT_TRUE(m_toneBar.isEmpty());  // 0.3 s after the typing

    ASSERT_TRUE(testutil::waitUntil([&] { return !m_toneBar.isEmpty(); }, 2000));
    EXPECT_GE(clock.elapsed() - typedAt, DictationLoop::kToneBarDelayMs - 20);
    EXPECT_EQ(m_toneBar, QStringList{kSaid});
    EXPECT_EQ(whisperRuns(), 2);  // the text, then the segments
}

TEST_F(DictationLoopTest, ToneBarAndUploadFollowTheSettings)
{
    struct Case
    {
        const char *name;
        bool toneBar, autoUpload;
        QString userId;
        bool expectToneBar, expectUpload;
    };
    const Case cases[] = {
        {"tone bar off", false, true, "user-1", false, true},
        {"upload off", true, false, "user-1", true, false},
        {"no user id", true, true, "", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.setToneBarEnabled(c.toneBar);
        m_settings.setAutoUploadEnabled(c.autoUpload);
        m_userId = c.userId;
        m_toneBar.clear();
        m_uploads.clear();
        m_field.value.clear();
        const QString path = dictate();
        ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
        testutil::spin(DictationLoop::kToneBarDelayMs + 100);
        EXPECT_EQ(m_recorder.loadTranscription(path), kSaid);
        EXPECT_EQ(m_toneBar.size(), c.expectToneBar ? 1 : 0);
        EXPECT_EQ(m_uploads.size(), c.expectUpload ? 1 : 0);
    }
}

// The disk runs full while the hotkey is held: the recording stops with what was written, and the release
// neither transcribes the cut-off audio nor deletes it. Once there is space the hotkey works as before.
TEST_F(DictationLoopTest, AFullDiskStopsTheRecordingAndKeepsItUntranscribed)
{
    testutil::FullDisk disk(documents() + "/Parlivo/recordings");
    SKIP_WITHOUT_FULL_DISK(disk);
    parlivo::notifyRecordingWriteFailures(m_recorder, m_notifier);
    QSignalSpy failed(&m_recorder, &AudioRecorder::recordingWriteFailed);
    m_desktop.hotkeys.press(kHotkey);
    const QString path = m_recorder.currentRecordingURL();
    ASSERT_FALSE(path.isEmpty());
    m_input.pushConstant(3000, 1600);
    disk.fill();
    m_input.pushConstant(3000, 8000);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed.count() == 1; }, 2000));
    EXPECT_FALSE(m_recorder.isRecording());
    m_desktop.hotkeys.press(HotkeySource::Super);
    m_desktop.hotkeys.press(0);

    testutil::spin(DictationLoop::kTranscribeDelayMs + 300);
    EXPECT_EQ(whisperRuns(), 0);
    EXPECT_FALSE(m_log.contains("Transcription error"));
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(m_recorder.recordings().size(), 1);
    EXPECT_EQ(m_recorder.recordings().front().url, path);
    EXPECT_TRUE(m_field.value.isEmpty());
    // The user is told, once, with the system's reason.
    ASSERT_EQ(m_notifier.shown.size(), 1);
    EXPECT_EQ(m_notifier.shown[0].title, "Recording stopped");
    EXPECT_TRUE(m_notifier.shown[0].body.startsWith("The recording could not be written: " + failed.at(0).at(0).toString()))
        << m_notifier.shown[0].body.toStdString();

    disk.release();
    const QString next = dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    EXPECT_EQ(m_recorder.loadTranscription(next), kSaid);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The microphone is lost under the keys (the sound server went away): the user is told at once, and what was
// heard until then is transcribed and typed when the keys go up.
TEST_F(DictationLoopTest, AMicrophoneLostUnderTheKeysIsToldAndWhatWasHeardIsTyped)
{
    parlivo::notifyRecordingInputLosses(m_recorder, m_notifier);
    m_desktop.hotkeys.press(kHotkey);
    const QString path = m_recorder.currentRecordingURL();
    m_input.pushConstant(3000, 8000);
    m_input.endCapture("The connection to the sound server was lost (Connection terminated)");
    ASSERT_TRUE(testutil::waitUntil([&] { return !m_recorder.isRecording(); }, 2000));
    ASSERT_EQ(m_notifier.shown.size(), 1);
    EXPECT_EQ(m_notifier.shown[0].title, "Recording stopped");
    EXPECT_EQ(m_notifier.shown[0].body, "The microphone was lost: The connection to the sound server was lost "
                                        "(Connection terminated)\nWhat was recorded until then is kept.");
    testutil::spin(DictationLoop::kTranscribeDelayMs + 100);
    EXPECT_EQ(whisperRuns(), 0);  // not before the keys go up

    m_desktop.hotkeys.press(HotkeySource::Super);
    m_desktop.hotkeys.press(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    EXPECT_EQ(m_recorder.loadTranscription(path), kSaid);
    EXPECT_EQ(whisperRuns(), 2);  // the text, then the segments
    ASSERT_EQ(m_recorder.recordings().size(), 1);

    // The next dictation records and types as usual; a release with nothing lost transcribes nothing more.
    const QString next = dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return m_recorder.loadTranscription(next) == kSaid; }, 10000));
    ASSERT_TRUE(testutil::waitUntil([&] { return whisperRuns() == 4; }, 10000));  // its segments too
    m_desktop.hotkeys.press(HotkeySource::Super);
    m_desktop.hotkeys.press(0);
    testutil::spin(DictationLoop::kTranscribeDelayMs + 300);
    EXPECT_EQ(whisperRuns(), 4);
    EXPECT_EQ(m_notifier.shown.size(), 1);
}

TEST_F(DictationLoopTest, FailuresKeepOrDeleteTheRecordingAndTellTheUserWhy)
{
    struct Case
    {
        const char *name;
        std::function<void(DictationLoopTest &)> setUp;
        qint16 level;
        QString logStart;
        bool deleted;
        QString notice;  // the notification's body; empty: none
    };
    const Case cases[] = {
        {"noise rejected", [](DictationLoopTest &) {}, 0, "❌ Transcription error: Invalid transcription: ", true, {}},
        {"program fails",
         [](DictationLoopTest &) {
             qputenv("FAKE_WHISPER_EXIT", "1");
             qputenv("FAKE_WHISPER_STDERR", "whisper_init: loading model\nerror: failed to read the WAV file\n");
         },
         3000, "❌ Transcription error: Transcription failed: ", false,
         "Transcription failed: whisper_init: loading model\nerror: failed to read the WAV file"},
        {"output not UTF-8", [](DictationLoopTest &) { qputenv("FAKE_WHISPER_STDOUT", "[00:00:00.000 --> 00:00:01.000]   caf\xe9\n"); },
         3000, "❌ Transcription error: Invalid output from whisper", false, "Invalid output from whisper"},
        {"no model", [](DictationLoopTest &t) { QFile::remove(t.resources() + "/models/ggml-small.bin"); }, 3000,
         "❌ Transcription error: Model not found at: ", false, "Model not found at: %1/models/ggml-small.bin\n"
         "Put ggml-small.bin in %1/models (see the README)."},
        {"no program", [](DictationLoopTest &t) { QFile::remove(t.resources() + "/bin/whisper-cli"); }, 3000,
         "❌ Transcription error: whisper-cli not found at: ", false, "whisper-cli not found at: %1/bin/whisper-cli\n"
         "Put whisper-cli in %1/bin (see the README)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(*this);
        m_log.clear();
        m_notifier.shown.clear();
        const QString path = dictate(c.level);
        ASSERT_TRUE(testutil::waitUntil([&] { return m_log.contains("❌ Transcription error: "); }, 10000));
        testutil::spin(50);
        EXPECT_TRUE(m_log.lines().filter("❌ Transcription error: ").first().startsWith(c.logStart))
            << m_log.lines().join('\n').toStdString();
        EXPECT_EQ(QFile::exists(path), !c.deleted);
        bool listed = false;
        for (const AudioRecorder::Recording &r : m_recorder.recordings())
            listed = listed || r.url == path;
        EXPECT_EQ(listed, !c.deleted);
        EXPECT_FALSE(m_recorder.loadTranscription(path).has_value());
        EXPECT_TRUE(m_field.value.isEmpty());
        EXPECT_TRUE(m_uploads.isEmpty());
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(m_notifier.shown.isEmpty());
        } else {
            ASSERT_EQ(m_notifier.shown.size(), 1);
            EXPECT_EQ(m_notifier.shown[0].title, "Transcription failed");
            EXPECT_EQ(m_notifier.shown[0].body, c.notice.contains("%1") ? c.notice.arg(resources()) : c.notice);
        }
        installWhisper();
    }
}

// A press while the previous dictation is still being transcribed records as usual; its text follows the
// running one, and each text is typed in the order spoken.
TEST_F(DictationLoopTest, PressesDuringATranscriptionAreRecordedAndTranscribedInTurn)
{
    // Runs 1, 3 and 5 make the texts (2, 4 and 6 the segments); the first is slow.
    qputenv("FAKE_WHISPER_SLEEP_MS_RUN1", "1500");
    qputenv("FAKE_WHISPER_SAY_RUN1", "One.");
    qputenv("FAKE_WHISPER_SAY_RUN3", "Two.");
    qputenv("FAKE_WHISPER_SAY_RUN5", "Three.");
    const QString first = dictate();

    // Pressed again inside the 0.3 s before the first transcription, released while it runs.
    m_desktop.hotkeys.press(kHotkey);
    ASSERT_TRUE(m_recorder.isRecording());
    const QString second = m_recorder.currentRecordingURL();
    m_input.pushConstant(3000, 8000);
    ASSERT_TRUE(testutil::waitUntil([&] { return m_transcriber.isTranscribing(); }, 2000));
    m_desktop.hotkeys.press(0);

    // Pressed and released during the transcription.
    const QString third = dictate();
    ASSERT_FALSE(third.isEmpty());
    EXPECT_EQ(QStringList({first, second, third}).removeDuplicates(), 0);
    EXPECT_EQ(m_recorder.recordings().size(), 3);
    EXPECT_TRUE(m_field.value.isEmpty());

    // The tone bar follows each typing: it shows the order the texts were typed in.
    ASSERT_TRUE(testutil::waitUntil([&] { return m_toneBar.size() == 3; }, 15000)) << m_toneBar.join('|').toStdString();
    EXPECT_EQ(m_toneBar, QStringList({"One.", "Two.", "Three."}));
    for (const char *text : {"One.", "Two.", "Three."})
        EXPECT_TRUE(m_field.value.contains(text)) << m_field.value.toStdString();
    EXPECT_EQ(m_recorder.loadTranscription(first), "One.");
    EXPECT_EQ(m_recorder.loadTranscription(second), "Two.");
    EXPECT_EQ(m_recorder.loadTranscription(third), "Three.");
    EXPECT_EQ(m_uploads.size(), 3);
    EXPECT_TRUE(m_notifier.shown.isEmpty());
}

// A recording deleted from the library while it waits, or while it is being transcribed, stays deleted: no
// text, segments or metadata file comes back for it, nothing is typed, counted or uploaded.
TEST_F(DictationLoopTest, ARecordingDeletedBeforeItsTextArrivesStaysDeleted)
{
    qputenv("FAKE_WHISPER_SLEEP_MS_RUN1", "1500");
    qputenv("FAKE_WHISPER_SAY_RUN1", "Kept.");
    qputenv("FAKE_WHISPER_SAY_RUN3", "Never.");
    const QString transcribed = dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return m_transcriber.isTranscribing(); }, 2000));
    const QString waiting = dictate();
    ASSERT_EQ(m_recorder.recordings().size(), 2);
    testutil::spin(700);  // whisper-cli has read the first one's audio and works on it
    ASSERT_TRUE(m_transcriber.isTranscribing());
    for (const AudioRecorder::Recording &r : m_recorder.recordings())
        m_recorder.deleteRecording(r);
    ASSERT_TRUE(m_recorder.recordings().isEmpty());

    ASSERT_TRUE(waitIdle());
    testutil::spin(DictationLoop::kTranscribeDelayMs + DictationLoop::kInsertDelayMs + 300);
    ASSERT_TRUE(waitIdle());
    // The one that waited never ran (the first may lose its segments run to the deletion).
    QFile runs(m_dir.path() + "/runs.jsonl");
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    const QByteArray args = runs.readAll();
    EXPECT_TRUE(args.contains(QFileInfo(transcribed).fileName().toUtf8()));
    EXPECT_FALSE(args.contains(QFileInfo(waiting).fileName().toUtf8()));
    for (const QString &path : {transcribed, waiting}) {
        for (const char *extension : {"txt", "segments"})
            EXPECT_FALSE(QFileInfo::exists(parlivo::sideFilePath(path, extension))) << extension;
        EXPECT_FALSE(QFileInfo::exists(parlivo::metadataFilePath(m_recorder.metadataDirectory(), path)));
        EXPECT_FALSE(m_recorder.loadTranscription(path));
    }
    EXPECT_TRUE(m_field.value.isEmpty()) << m_field.value.toStdString();
    EXPECT_TRUE(m_toneBar.isEmpty());
    EXPECT_TRUE(m_uploads.isEmpty());
    EXPECT_EQ(m_recorder.totalWordsAllTime(), 0);
    EXPECT_TRUE(QDir(m_recorder.recordingsDirectory()).isEmpty());
}

// A dictation whose recording cannot start says why, whatever the reason.
TEST_F(DictationLoopTest, ARecordingThatCannotStartTellsTheUserWhy)
{
    const QString recordings = documents() + "/Parlivo/recordings";
    struct Case
    {
        const char *name;
        std::function<void()> breakIt;
        std::function<void()> mend;
        QString why;
    };
    const QList<Case> cases = {
        {"the file cannot be made", [&] {
             QDir(recordings).removeRecursively();
             QFile f(recordings);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         [&] {
             QFile::remove(recordings);
             QDir().mkpath(recordings);
         },
         "Cannot create "},
        {"the microphone refuses", [&] { m_input.failStart = true; }, [&] { m_input.failStart = false; },
         "fake input refused to start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        m_notifier.shown.clear();
        dictate();
        EXPECT_FALSE(m_recorder.isRecording());
        ASSERT_EQ(m_notifier.shown.size(), 1);
        EXPECT_EQ(m_notifier.shown[0].title, "Recording could not start");
        EXPECT_TRUE(m_notifier.shown[0].body.contains(c.why)) << m_notifier.shown[0].body.toStdString();
        EXPECT_TRUE(m_notifier.shown[0].body.endsWith("Nothing was recorded."));
        testutil::spin(DictationLoop::kTranscribeDelayMs + 100);
        EXPECT_EQ(whisperRuns(), 0);
        EXPECT_TRUE(m_recorder.recordings().isEmpty());
        c.mend();
    }
    dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
}

// A microphone that never answers (a suspended source) costs the main thread nothing: the start fails after
// its time limit, with a notification, held keys or not; its late answer changes nothing.
TEST_F(DictationLoopTest, AMicrophoneThatNeverStartsFailsInTimeAndKeepsTheAppAnswering)
{
    m_input.holdStarts = true;
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(50);

    QElapsedTimer clock;
    clock.start();
    m_desktop.hotkeys.press(kHotkey);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_TRUE(m_recorder.isStarting());
    EXPECT_FALSE(m_recorder.isRecording());
    ASSERT_TRUE(testutil::holdsWithin([&] { return !m_notifier.shown.isEmpty(); }, 5000));
    EXPECT_GE(clock.elapsed(), CaptureSession::kStartTimeoutMs - 50);
    EXPECT_GE(ticks, 20);  // the event loop ran all along
    EXPECT_EQ(m_notifier.shown[0].title, "Recording could not start");
    EXPECT_TRUE(m_notifier.shown[0].body.contains("did not start within 2 seconds")) << m_notifier.shown[0].body.toStdString();
    EXPECT_FALSE(m_recorder.isStarting());
    EXPECT_FALSE(m_input.isStartHeld());
    EXPECT_EQ(m_input.abandonedStarts, 1);
    m_desktop.hotkeys.press(0);

    // The device answers at last: nothing records, nothing is listed, no file stays.
    m_input.answerAbandonedStart();
    testutil::spin(DictationLoop::kTranscribeDelayMs + 100);
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_TRUE(m_recorder.recordings().isEmpty());
    EXPECT_TRUE(QDir(documents() + "/Parlivo/recordings").isEmpty());
    EXPECT_EQ(m_notifier.shown.size(), 1);

    // Keys let go before the time limit: the failure is still told.
    m_notifier.shown.clear();
    m_desktop.hotkeys.press(kHotkey);
    m_desktop.hotkeys.press(0);
    ASSERT_TRUE(testutil::holdsWithin([&] { return !m_notifier.shown.isEmpty(); }, 5000));
    EXPECT_EQ(m_notifier.shown[0].title, "Recording could not start");

    // A microphone that starts only after the keys went up: that recording holds nothing the user said and
    // is dropped without a word.
    m_notifier.shown.clear();
    m_desktop.hotkeys.press(kHotkey);
    m_desktop.hotkeys.press(0);
    m_input.answerStart();
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_FALSE(m_input.isRunning());
    testutil::spin(DictationLoop::kTranscribeDelayMs + 100);
    EXPECT_TRUE(m_recorder.recordings().isEmpty());
    EXPECT_TRUE(QDir(documents() + "/Parlivo/recordings").isEmpty());
    EXPECT_TRUE(m_notifier.shown.isEmpty());
    EXPECT_EQ(whisperRuns(), 0);

    // A microphone that answers while the keys are held records as usual.
    m_desktop.hotkeys.press(kHotkey);
    m_input.answerStart();
    ASSERT_TRUE(m_recorder.isRecording());
    m_input.pushConstant(3000, 8000);
    m_desktop.hotkeys.press(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    ASSERT_TRUE(waitIdle());

    // Tapped, then pressed again before the slow microphone answered: the second press is not lost, it
    // records once the microphone runs.
    m_field.value.clear();
    m_desktop.hotkeys.press(kHotkey);
    m_desktop.hotkeys.press(0);
    m_desktop.hotkeys.press(kHotkey);
    m_input.answerStart();
    ASSERT_TRUE(m_recorder.isRecording());
    m_input.pushConstant(3000, 8000);
    m_desktop.hotkeys.press(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000)) << m_field.value.toStdString();
    EXPECT_TRUE(m_notifier.shown.isEmpty());
}

TEST_F(DictationLoopTest, TheHotkeyLeavesARecordingItDidNotStartAlone)
{
    // A long recording runs on the same recorder; pressing and releasing the hotkey meanwhile, running or
    // paused, must not stop it or hand it to the dictation path, and the user is told nothing was recorded.
    m_recorder.startRecording();
    const QString longRecording = m_recorder.currentRecordingURL();
    ASSERT_TRUE(m_recorder.isRecording());
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        if (paused)
            m_recorder.pauseRecording();
        m_notifier.shown.clear();
        m_desktop.hotkeys.press(kHotkey);
        m_desktop.hotkeys.press(0);
        testutil::spin(DictationLoop::kTranscribeDelayMs + 100);
        EXPECT_TRUE(m_recorder.isRecording());
        EXPECT_EQ(m_recorder.currentRecordingURL(), longRecording);
        EXPECT_FALSE(m_transcriber.isTranscribing());
        ASSERT_EQ(m_notifier.shown.size(), 1);
        EXPECT_EQ(m_notifier.shown[0].title, "Recording could not start");
        EXPECT_EQ(m_notifier.shown[0].body, "A long recording is using the microphone.\nNothing was recorded.");
    }
    m_recorder.stopRecording();

    // The next dictation works as usual, and its own press gives no notice.
    m_notifier.shown.clear();
    dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    EXPECT_TRUE(m_notifier.shown.isEmpty());
}

// A sentence that holds one of the phrases the model invents from silence is speech like any other: typed
// and kept. Only the phrase with little else around it is thrown away.
TEST_F(DictationLoopTest, ASentenceHoldingANoisePhraseIsTypedAndKept)
{
    struct Case
    {
        QString said;
        bool kept;
    };
    const Case cases[] = {
        {"please send the report tomorrow morning, and subscribe me to the weekly newsletter", true},
        {"I am away this week. Please unsubscribe me from the list", true},
        {"Thanks for watching the kids while I was away", true},
        {"Unsubscribe me", true},
        {"I subscribed.", true},
        {"Subscribers only", true},
        {"Thanks for watching!", false},
        {"Please SUBSCRIBE now", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        qputenv("FAKE_WHISPER_SAY", c.said.toUtf8());
        m_field.value.clear();
        m_log.clear();
        const QString path = dictate();
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return c.kept ? m_field.value == c.said : m_log.contains("❌ Transcription error: "); }, 10000));
        testutil::spin(50);
        EXPECT_EQ(QFile::exists(path), c.kept);
        EXPECT_EQ(m_recorder.loadTranscription(path), c.kept ? std::optional<QString>(c.said) : std::nullopt);
        EXPECT_EQ(m_field.value, c.kept ? c.said : QString());
        EXPECT_EQ(m_log.contains("Transcription contains error pattern"), !c.kept);
    }
}

// whisper's own marks of what is not speech ("[BLANK_AUDIO]", "(inaudible)", "(typing)") are never typed or
// kept: what was said beside them is judged alone, and a dictation of nothing else is thrown away.
TEST_F(DictationLoopTest, NonSpeechMarkersAreNeitherTypedNorKept)
{
    struct Case
    {
        QString said;  // the timed lines whisper-cli prints
        QString typed;  // empty: rejected
        QStringList segments;
    };
    const Case cases[] = {
        {"Please call me back tomorrow.\n[BLANK_AUDIO]", "Please call me back tomorrow.",
         {"Please call me back tomorrow."}},
        {"[Music]\nWelcome back to the meeting.", "Welcome back to the meeting.", {"Welcome back to the meeting."}},
        {"Sounds good.\n[BLANK_AUDIO]", "Sounds good.", {"Sounds good."}},
        {"Let us meet [blank_audio] at noon.\n(inaudible) See you there.", "Let us meet at noon. See you there.",
         {"Let us meet at noon.", "See you there."}},
        {"[MUSIC] [Applause]\nOkay, [Music] done.", "Okay, done.", {"Okay, done."}},
        {"(clears throat) Okay, let's start.\n[Music]. We can meet at noon. (phone ringing)",
         "Okay, let's start. We can meet at noon.", {"Okay, let's start.", "We can meet at noon."}},
        {"The budget (foreign aid included) rose.\nHe said \"[Music] hello\" ([Applause]) twice.",
         "The budget (foreign aid included) rose. He said \"hello\" twice.",
         {"The budget (foreign aid included) rose.", "He said \"hello\" twice."}},
        {"(car horn honking) Please call me back.\n(Sighs.)", "Please call me back.", {"Please call me back."}},
        {"We can meet at noon. (clears his throat)\n(engine revving) (water running)", "We can meet at noon.",
         {"We can meet at noon."}},
        {"Bring the food (and the music) tomorrow.\nThe concert (with the children singing) starts at noon.",
         "Bring the food (and the music) tomorrow. The concert (with the children singing) starts at noon.",
         {"Bring the food (and the music) tomorrow.", "The concert (with the children singing) starts at noon."}},
        {"[BLANK_AUDIO]", "", {}},
        {"[Music]\n(applause)", "", {}},
        {"(speaking Spanish)\n(doorbell rings) (sobs)", "", {}},
        {"(typing)", "", {}},
        {"(keyboard clicking) (soft music)\n*sniffs*", "", {}},
        {"Please SUBSCRIBE now\n[BLANK_AUDIO]", "", {}},
        {"[Music]\nThanks for watching!", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        const bool kept = !c.typed.isEmpty();
        qputenv("FAKE_WHISPER_SAY", c.said.toUtf8());
        m_field.value.clear();
        m_log.clear();
        const QString path = dictate();
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return kept ? m_field.value == c.typed : m_log.contains("❌ Transcription error: "); }, 10000));
        testutil::spin(50);
        EXPECT_EQ(m_field.value, c.typed);
        EXPECT_EQ(QFile::exists(path), kept);
        QFile text(parlivo::sideFilePath(path, "txt"));
        const std::optional<QString> saved =
            text.open(QIODevice::ReadOnly) ? std::optional<QString>(QString::fromUtf8(text.readAll())) : std::nullopt;
        EXPECT_EQ(saved, kept ? std::optional<QString>(c.typed) : std::nullopt);
        QFile metadata(parlivo::metadataFilePath(m_recorder.metadataDirectory(), path));
        const std::optional<QString> stored =
            metadata.open(QIODevice::ReadOnly)
                ? parlivo::decodeMetadata(QJsonDocument::fromJson(metadata.readAll()).object()).transcription
                : std::nullopt;
        EXPECT_EQ(stored, kept ? std::optional<QString>(c.typed) : std::nullopt);
        QFile segmentsFile(parlivo::sideFilePath(path, "segments"));
        QStringList segments;
        if (segmentsFile.open(QIODevice::ReadOnly))
            for (const QJsonValue &segment : QJsonDocument::fromJson(segmentsFile.readAll()).array())
                segments << segment.toObject()["text"].toString();
        EXPECT_EQ(segments, c.segments);
    }
}

// Room sounds go wherever they stand; words a speaker said in parentheses stay whole, though they hold a sound word.
// Each aside is dictated alone, then before, inside and after a sentence, one line each.
TEST_F(DictationLoopTest, RoomSoundsAreLeftOutAndSpokenAsidesKeptWhereverTheyStand)
{
    const QList<Aside> cases = {
        {"(rain)", true},
        {"(wind)", true},
        {"(traffic)", true},
        {"(heavy rain)", true},
        {"(engine starts)", true},
        {"(rain falling)", true},
        {"(phone beeps twice)", true},
        {"(she laughs)", true},
        {"(thunder)", true},
        {"(light rain)", true},
        {"(car horn honks twice)", true},
        {"(he coughs)", true},
        {"(wind howling outside)", true},
        {"(knock on wood)", false},
        {"(runs on Linux)", false},
        {"(opens in a new window)", false},
        {"(crashes on startup)", false},
        {"(rings a bell)", false},
        {"(breathing room)", false},
        {"(runs in the background)", false},
        {"(clicks into place)", false},
        {"(music room)", false},
        {"(traffic light)", false},
    };
    dictateAsidesWhereverTheyStand(cases);
}

// Captions over the whole language go wherever they stand: any thing, instrument or weather making a sound, music
// and voices described, in capitals, in square brackets of any length. Words the grammar can't read whole stay.
TEST_F(DictationLoopTest, CaptionsOfTheWholeLanguageAreLeftOutAndDoubtKeepsTheWords)
{
    const QList<Aside> cases = {
        {"(shower running)", true},
        {"(violin playing)", true},
        {"(gate opens)", true},
        {"(music swells)", true},
        {"(indistinct voices)", true},
        {"(SPEAKING FRENCH)", true},
        {"(wind gusting)", true},
        {"[birds chirping in the distance]", true},
        {"(faucet dripping)", true},
        {"(static typing)", false},
        {"(second wind)", false},
        {"(perfect storm)", false},
        {"(Operation Desert Storm)", false},
        {"(pops up on your computer)", false},
        {"(acid rain)", false},
        {"(shows up in your inbox)", false},
    };
    dictateAsidesWhereverTheyStand(cases);
}

// Plain room sounds go, whatever their words; spoken words that hold a sound word stay; captions in the language
// whisper was asked for go as English ones do, and a word that is no caption word there stays.
TEST_F(DictationLoopTest, PlainRoomSoundsAndCaptionsOfTheChosenLanguageAreLeftOut)
{
    dictateAsidesWhereverTheyStand({
        {"(jazz music)", true},
        {"(police sirens approaching)", true},
        {"(music fades out)", true},
        {"(quiet quitting)", false},
        {"(radio silence)", false},
    });
    m_language = "es";
    dictateAsidesWhereverTheyStand({{"(risas)", true}, {"[Música animada]", true}, {"(Barcelona)", false}});
}

// A sound that goes leaves the text as if it had never been there: one mark where two met, no empty quotes.
TEST_F(DictationLoopTest, ARemovedSoundLeavesThePunctuationRight)
{
    struct Case
    {
        QString said;
        QString typed;
    };
    const Case cases[] = {
        {"Please send the report, (coughs), tomorrow morning.", "Please send the report, tomorrow morning."},
        {"Please send the report. (coughs). Tomorrow we meet.", "Please send the report. Tomorrow we meet."},
        {"Please send the report \"(coughs)\" tomorrow morning.", "Please send the report tomorrow morning."},
        {"Please send it; (coughs); tomorrow \u2014 [Music] \u2014 at noon.",
         "Please send it; tomorrow \u2014 at noon."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        qputenv("FAKE_WHISPER_SAY", c.said.toUtf8());
        m_field.value.clear();
        m_toneBar.clear();
        const QString path = dictate();
        ASSERT_TRUE(testutil::waitUntil([&] { return !m_toneBar.isEmpty(); }, 10000));
        EXPECT_EQ(m_field.value, c.typed);
        EXPECT_EQ(m_toneBar, QStringList{c.typed});
        EXPECT_EQ(m_recorder.loadTranscription(path), std::optional<QString>(c.typed));
        QFile segmentsFile(parlivo::sideFilePath(path, "segments"));
        ASSERT_TRUE(segmentsFile.open(QIODevice::ReadOnly));
        const QJsonArray segments = QJsonDocument::fromJson(segmentsFile.readAll()).array();
        ASSERT_EQ(segments.size(), 1);
        EXPECT_EQ(segments.at(0).toObject()["text"].toString(), c.typed);
    }
}

// "Quit" while a dictation is transcribed by a program that never ends (and ignores the request to end) and
// another waits for its turn: the program is gone once the app's loop has ended, and both recordings stay,
// untranscribed.
TEST_F(DictationLoopTest, QuitStopsTheRunningTranscriptionAndKeepsTheRecordings)
{
    qputenv("FAKE_WHISPER_HANG", "stubborn");
    const QString running = dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return whisperRuns() == 1; }, 10000));
    const QString waiting = dictate();
    testutil::spin(DictationLoop::kTranscribeDelayMs + 200);

    AppDelegate delegate;
    QTimer::singleShot(0, &delegate, &AppDelegate::quitApp);
    QCoreApplication::exec();
    QFile runs(m_dir.path() + "/runs.jsonl");
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    const qint64 pid = QJsonDocument::fromJson(runs.readLine()).object()["pid"].toInteger();
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "whisper-cli " << pid << " outlived the quit";
    EXPECT_EQ(whisperRuns(), 1);
    for (const QString &path : {running, waiting}) {
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_FALSE(m_recorder.loadTranscription(path).has_value());
    }
    testutil::spin(100);
    EXPECT_TRUE(m_field.value.isEmpty());
}

TEST_F(DictationLoopTest, AnEmptyTextChangesNothing)
{
    m_desktop.hotkeys.press(kHotkey);
    const QString path = m_recorder.currentRecordingURL();
    m_recorder.stopRecording();
    m_desktop.hotkeys.press(0);
    m_loop->handleTranscriptionResult(QString(), path);
    testutil::spin(DictationLoop::kInsertDelayMs + DictationLoop::kToneBarDelayMs + 100);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(m_recorder.loadTranscription(path).has_value());
    EXPECT_TRUE(m_monitor.lastTypedText().isEmpty());
    EXPECT_TRUE(m_uploads.isEmpty());
    EXPECT_TRUE(m_toneBar.isEmpty());
}

TEST_F(DictationLoopTest, TheHotkeyOutlivesTheLoopThatArmedIt)
{
    m_loop.reset();
    dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    ASSERT_TRUE(testutil::waitUntil([&] { return m_toneBar.size() == 1; }, 2000));

    // A second root view: the monitor is started already, the newest callbacks win.
    QStringList secondToneBar;
    DictationHooks hooks = m_hooks;
    hooks.showToneBar = [&](const QString &text) { secondToneBar << text; };
    DictationLoop second({&m_recorder, &m_transcriber, &m_monitor, &m_settings}, hooks);
    second.setupKeyboardMonitor();
    EXPECT_TRUE(m_log.hasLine("⚠️ Keyboard monitoring already active, skipping duplicate setup"));
    m_toneBar.clear();
    m_field.value.clear();
    dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return secondToneBar.size() == 1; }, 10000));
    EXPECT_TRUE(m_toneBar.isEmpty());
}

// --- The root view's part ------------------------------------------------------------------------------

TEST_F(DictationLoopTest, RootViewArmsTheHotkeyOnceAndOffersThePermissionSheet)
{
    for (bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        testutil::FakeKeyboardDesktop desktop;
        KeyboardMonitor monitor(&desktop.hotkeys, desktop.platform());
        testutil::FakeAccessibilityStatus status;
        status.bus = trusted;
        testutil::FakeUrlOpener opener;
        PermissionHelper permissions(&status, &opener);
        MainView view({{&m_recorder, &m_transcriber, &monitor, &m_settings}, &permissions, m_hooks, nullptr});
        EXPECT_EQ(desktop.hotkeys.starts, 0);
        QElapsedTimer sinceShown;
        sinceShown.start();
        view.show();
        view.hide();
        view.show();
        EXPECT_EQ(desktop.hotkeys.starts, 1);
        EXPECT_TRUE(view.dictationLoop().isSetup());

        // Not before its delay; once it has passed, as soon as the event loop runs.
        testutil::spin(MainView::kPermissionSheetDelayMs - 200);
        if (sinceShown.elapsed() < MainView::kPermissionSheetDelayMs)
            EXPECT_FALSE(view.showAccessibilityPermission());
        testutil::spin(int(std::max<qint64>(0, MainView::kPermissionSheetDelayMs - sinceShown.elapsed() + 100)));
        if (!trusted)
            EXPECT_TRUE(testutil::waitUntil([&] { return view.showAccessibilityPermission(); }));
        EXPECT_EQ(view.showAccessibilityPermission(), !trusted);
        if (!trusted) {
            ASSERT_NE(view.accessibilityPermissionView(), nullptr);
            EXPECT_TRUE(view.accessibilityPermissionView()->isVisible());
            view.accessibilityPermissionView()->reject();
            EXPECT_FALSE(view.showAccessibilityPermission());
        }
    }
}

// The disk runs full between the release and the text: it is typed all the same, the user is told it was
// not saved, and the library keeps it until a later save finds space.
TEST_F(DictationLoopTest, ATextThatCannotBeSavedIsTypedReportedAndSavedLater)
{
    testutil::FullDisk disk(documents() + "/Parlivo/metadata");
    SKIP_WITHOUT_FULL_DISK(disk);
    parlivo::notifyTranscriptionSaveFailures(m_recorder, m_notifier);
    disk.fill();
    const QString path = dictate();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(m_notifier.shown.size(), 1);
    EXPECT_EQ(m_notifier.shown[0].title, "Transcription not saved");
    EXPECT_TRUE(m_notifier.shown[0].body.contains(QFileInfo(path).fileName()));
    EXPECT_TRUE(m_notifier.shown[0].body.contains(disk.reason())) << m_notifier.shown[0].body.toStdString();
    const QString textFile = path.left(path.lastIndexOf('.')) + ".txt";
    EXPECT_FALSE(QFileInfo::exists(textFile));
    EXPECT_TRUE(m_recorder.hasUnsavedTranscription(path));
    EXPECT_EQ(m_recorder.loadTranscription(path), kSaid);
    EXPECT_EQ(m_recorder.totalWordsAllTime(), 0);

    disk.release();
    m_field.value.clear();
    const QString next = dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return m_field.value == kSaid; }, 10000));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m_recorder.hasUnsavedTranscription(path));
    QFile saved(textFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), kSaid.toUtf8());
    EXPECT_EQ(m_recorder.totalWordsAllTime(), 10);
    EXPECT_EQ(m_notifier.shown.size(), 1);
}

// An automatic upload's answer is only the user's who sent it: after a sign-in as someone else it is
// logged as dropped instead.
TEST(DictationLoopUpload, TheAnswerIsLoggedOnlyForTheUserIdItWasSentFor)
{
    testutil::LogCapture log;
    NetworkService::UploadResponse accepted;
    accepted.success = true;
    accepted.sound_id = 17;
    DictationLoop::handleAutoUploadResult(accepted, "42", "42");
    DictationLoop::handleAutoUploadResult(accepted, "42", "5151");
    DictationLoop::handleAutoUploadResult(parlivo::ServiceError::timedOut(), "42", "5151");
    EXPECT_EQ(log.lines(), (QStringList{"✅ Auto-uploaded transcription: 17",
                                        "⚠️ Dropped an upload answer meant for user_id 42",
                                        "⚠️ Dropped an upload answer meant for user_id 42"}));
}

}  // namespace
