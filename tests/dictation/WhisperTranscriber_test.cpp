// The transcriber against tests/fixtures/fake_whisper_cli, installed as <resources>/bin/whisper-cli.
#include "dictation/WhisperTranscriber.h"

#include "dictation/TranscriptionFailureNotice.h"
#include "dictation/WhisperTranscriberProcess.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A 16 kHz mono 16-bit WAV: a tone loud enough to count as speech for the fake, or silence.
void writeWav(const QString &path, double seconds, bool tone)
{
    const int samples = int(seconds * 16000);
    QByteArray data(samples * 2, '\0');
    for (int i = 0; tone && i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(i * 0.17)), data.data() + 2 * i);
    QByteArray header("RIFF");
    auto le32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); header.append(b, 4); };
    auto le16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); header.append(b, 2); };
    le32(36 + data.size());
    header.append("WAVEfmt ");
    le32(16); le16(1); le16(1); le32(16000); le32(32000); le16(2); le16(16);
    header.append("data");
    le32(data.size());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header + data);
}

// Timed lines of whisper-cli's standard output.
QByteArray timed(const QList<QByteArray> &texts)
{
    QByteArray out = "\n";
    for (int i = 0; i < texts.size(); ++i)
        out += QStringLiteral("[00:00:%1.000 --> 00:00:%2.000]   ").arg(i, 2, 10, QChar('0')).arg(i + 1, 2, 10, QChar('0')).toUtf8()
               + texts[i] + "\n";
    return out + "\n";
}

std::string describe(const TranscriptionResult &result)
{
    if (const auto *text = std::get_if<QString>(&result))
        return "text: " + text->toStdString();
    return "error: " + std::get<TranscriptionError>(result).description().toStdString();
}

class WhisperTranscriberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearFakeEnv();
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("resources/bin"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("resources/models"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("Documents/Parlivo"));
        ASSERT_TRUE(QFile::link(testutil::fixtureProgram("fake-whisper-cli"), program()));
        QFile model(modelPath());
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("not really a model");
        model.close();
        writeWav(speech(), 0.25, true);
        setEnv("FAKE_WHISPER_RECORD", recordPath().toUtf8());
    }

    void TearDown() override
    {
        clearFakeEnv();
        for (const auto &[name, value] : m_savedEnv) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }

    static void clearFakeEnv()
    {
        for (const QString &entry : QProcessEnvironment::systemEnvironment().keys())
            if (entry.startsWith("FAKE_WHISPER_"))
                qunsetenv(entry.toUtf8().constData());
    }

    // Sets a variable of this process (the child inherits it); FAKE_WHISPER_* are cleared after each test,
    // others restored.
    void setEnv(const QByteArray &name, const QByteArray &value)
    {
        if (!name.startsWith("FAKE_WHISPER_"))
            m_savedEnv.append({name, qgetenv(name.constData())});
        qputenv(name.constData(), value);
    }

    QString resources() const { return m_dir.path() + "/resources"; }
    QString program() const { return resources() + "/bin/whisper-cli"; }
    QString modelPath() const { return resources() + "/models/ggml-small.bin"; }
    QString recordPath() const { return m_dir.path() + "/runs.jsonl"; }
    QString speech() const { return m_dir.path() + "/Documents/Parlivo/recording_1718000000.wav"; }
    QString segmentsFile() const { return m_dir.path() + "/Documents/Parlivo/recording_1718000000.segments"; }

    std::unique_ptr<WhisperTranscriber> make(const QString &resourcesDir)
    {
        return std::make_unique<WhisperTranscriber>(resourcesDir, [this] {
            std::lock_guard lock(m_languageMutex);
            return m_languages.size() > 1 ? m_languages.takeFirst() : m_languages.value(0);
        });
    }
    std::unique_ptr<WhisperTranscriber> make() { return make(resources()); }

    // The runs of the fake so far: {"pid", "run", "args", "env"}.
    QList<QJsonObject> runs() const
    {
        QList<QJsonObject> list;
        QFile file(recordPath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    list << QJsonDocument::fromJson(line).object();
        return list;
    }

    // Runs one transcription to its completion, checking it comes once and on the main thread.
    TranscriptionResult transcribe(WhisperTranscriber &transcriber, const QString &audio, int timeoutMs = 15000)
    {
        std::optional<TranscriptionResult> result;
        int calls = 0;
        bool onMainThread = false;
        transcriber.transcribe(audio, [&](const TranscriptionResult &r) {
            result = r;
            ++calls;
            onMainThread = QThread::currentThread() == qApp->thread();
        });
        EXPECT_TRUE(transcriber.isTranscribing());
        EXPECT_TRUE(testutil::waitUntil([&] { return result.has_value(); }, timeoutMs)) << "no completion";
        testutil::spin(20);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMainThread);
        EXPECT_FALSE(transcriber.isTranscribing());
        return result.value_or(TranscriptionError{TranscriptionError::Kind::transcriptionFailed, "<none>"});
    }

    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_savedEnv;
    std::mutex m_languageMutex;
    QStringList m_languages = {"auto"};  // one per read; the last one stays
};

TEST_F(WhisperTranscriberTest, RunsTwiceWithTheExactArgumentsAndEnvironment)
{
    setEnv("LD_LIBRARY_PATH", "/opt/inherited");
    setEnv("DYLD_LIBRARY_PATH", "/replaced");
    setEnv("PARLIVO_TEST_SENTINEL", "kept");
    setEnv("FAKE_WHISPER_SAY", "Hello there.\nBye.");
    m_languages = {"zh-TW", "pt"};  // the language is read anew for the second run
    auto transcriber = make();
    QSignalSpy transcribing(transcriber.get(), &WhisperTranscriber::isTranscribingChanged);
    QSignalSpy last(transcriber.get(), &WhisperTranscriber::lastTranscriptionChanged);
    testutil::LogCapture log;

    EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: Hello there. Bye.");
    EXPECT_EQ(transcriber->lastTranscription(), "Hello there. Bye.");
    EXPECT_TRUE(transcriber->errorMessage().isNull());
    EXPECT_EQ(transcribing.count(), 2);
    EXPECT_EQ(last.count(), 1);

    const QList<QJsonObject> all = runs();
    ASSERT_EQ(all.size(), 2);
    const QString bin = resources() + "/bin";
    for (int i = 0; i < 2; ++i) {
        const QStringList expectedArgs = {"-m", modelPath(), "-f", speech(), "-l", i == 0 ? "zh" : "pt"};
        EXPECT_EQ(all[i]["args"].toVariant().toStringList(), expectedArgs);
        const QJsonObject env = all[i]["env"].toObject();
        EXPECT_EQ(env["DYLD_LIBRARY_PATH"].toString(), bin);
        EXPECT_EQ(env["GGML_METAL_PATH_RESOURCES"].toString(), bin);
        EXPECT_EQ(env["GGML_METAL_DISABLE"].toString(), "1");
        EXPECT_EQ(env["LD_LIBRARY_PATH"].toString(), bin + ":/opt/inherited");
        EXPECT_EQ(env["PARLIVO_TEST_SENTINEL"].toString(), "kept");
    }

    const QStringList expectedLog = {
        "🔍 Checking bundled CLI: " + program(),
        "✅ Found bundled CLI",
        "🔍 Checking bundled model: " + modelPath(),
        "✅ Found bundled model",
        "🎯 Starting transcription...",
        "   Audio file: " + speech(),
        "   Model: " + modelPath(),
        "✅ Transcription complete: 'Hello there. Bye....'",
        "🔍 Checking bundled CLI: " + program(),
        "✅ Found bundled CLI",
        "🔍 Checking bundled model: " + modelPath(),
        "✅ Found bundled model",
        "🎯 Generating word segments...",
        "✅ Generated 2 segments: " + segmentsFile(),
    };
    EXPECT_EQ(log.lines(), expectedLog);
}

TEST_F(WhisperTranscriberTest, JoinsTheTimedLinesItCounts)
{
    struct Case
    {
        const char *name;
        QByteArray stdoutBytes;
        QString text;
    };
    const QList<Case> cases = {
        {"latin", timed({"Hello", "world."}), "Hello world."},
        {"cjk", timed({"你好", "世界"}), "你好世界"},
        {"first without cjk", timed({"OK", "世界"}), "OK 世界"},
        {"first with cjk", timed({"世界", "OK"}), "世界OK"},
        {"lines that don't count",
         "main: processing 'x.wav' --> fine\n"
         "(00:00:00.000 --> 00:00:01.000)   parentheses\n"
         "[00:00:00.000 -> 00:00:01.000]   single arrow\n"
         "[00:00:00.000 --> 00:00:01.000   no bracket\n"
         "text [00:00:00.000 --> 00:00:01.000] not first\n"
         "[00:00:00.000 --> 00:00:01.000]   \t \n"
         "\t [00:00:01.000 --> 00:00:02.000]\tKept  \r\n"
         "[00:00:02.000 --> 00:00:03.000]   also kept\r\n",
         "Kept also kept"},
    };
    auto transcriber = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setEnv("FAKE_WHISPER_STDOUT", c.stdoutBytes);
        testutil::LogCapture log;
        EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: " + c.text.toStdString());
        EXPECT_TRUE(log.hasLine("✅ Transcription complete: '" + c.text + "...'"));
    }
}

TEST_F(WhisperTranscriberTest, LogShowsTheFirstHundredCharacters)
{
    const QByteArray word = "abcdefghi ";  // 10 characters
    setEnv("FAKE_WHISPER_STDOUT", timed({word.repeated(15).trimmed()}));
    auto transcriber = make();
    testutil::LogCapture log;
    EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: " + word.repeated(15).trimmed().toStdString());
    EXPECT_TRUE(log.hasLine("✅ Transcription complete: '" + QString(word.repeated(10)) + "...'"));
}

TEST_F(WhisperTranscriberTest, NonZeroExitFailsWithStandardError)
{
    struct Case
    {
        QByteArray exitCode;
        QByteArray stderrBytes;
        QString errorText;
    };
    const QList<Case> cases = {
        {"1", "", ""},
        {"3", "error: failed to initialize whisper context\n", "error: failed to initialize whisper context\n"},
        {"2", "bad \xff\xfe bytes", "Unknown error"},
    };
    auto transcriber = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exitCode.toStdString());
        QFile::remove(recordPath());
        setEnv("FAKE_WHISPER_EXIT", c.exitCode);
        setEnv("FAKE_WHISPER_STDERR", c.stderrBytes);
        testutil::LogCapture log;
        const std::string expected = "Transcription failed: " + c.errorText.toStdString();
        const TranscriptionResult result = transcribe(*transcriber, speech());
        EXPECT_EQ(describe(result), "error: " + expected);
        if (const auto *error = std::get_if<TranscriptionError>(&result)) {
            EXPECT_EQ(error->exitStatus, c.exitCode.toInt()) << "kept for the notice";
        }
        EXPECT_EQ(transcriber->errorMessage().toStdString(), expected);
        EXPECT_TRUE(log.hasLine("❌ Whisper error (exit code " + c.exitCode + "): " + c.errorText));
        EXPECT_EQ(runs().size(), 1) << "no second run after a failure";
        EXPECT_FALSE(QFile::exists(segmentsFile()));
    }
    EXPECT_EQ(transcriber->lastTranscription(), "");
}

TEST_F(WhisperTranscriberTest, ErrorMessageClearsWhenTheNextOneStarts)
{
    auto transcriber = make();
    setEnv("FAKE_WHISPER_EXIT", "1");
    transcribe(*transcriber, speech());
    ASSERT_FALSE(transcriber->errorMessage().isNull());
    qunsetenv("FAKE_WHISPER_EXIT");
    setEnv("FAKE_WHISPER_HANG", "1");
    transcriber->setBaseTimeLimit(1s);
    QSignalSpy error(transcriber.get(), &WhisperTranscriber::errorMessageChanged);
    transcriber->transcribe(speech(), [](const TranscriptionResult &) {});
    EXPECT_TRUE(transcriber->isTranscribing());
    EXPECT_TRUE(transcriber->errorMessage().isNull());
    EXPECT_EQ(error.count(), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return !transcriber->isTranscribing(); }, 15000));
}

TEST_F(WhisperTranscriberTest, OutputThatIsNotUtf8IsInvalid)
{
    setEnv("FAKE_WHISPER_STDOUT", "[00:00:00.000 --> 00:00:01.000]   caf\xe9\n");
    auto transcriber = make();
    EXPECT_EQ(describe(transcribe(*transcriber, speech())), "error: Invalid output from whisper");
    EXPECT_EQ(transcriber->errorMessage(), "Invalid output from whisper");
}

TEST_F(WhisperTranscriberTest, MoreOutputThanAPipeHoldsDoesNotStall)
{
    setEnv("FAKE_WHISPER_FLOOD", QByteArray::number(4 << 20));  // 4 MiB on each stream
    setEnv("FAKE_WHISPER_SAY", "Still heard.");
    auto transcriber = make();
    EXPECT_EQ(describe(transcribe(*transcriber, speech(), 60000)), "text: Still heard.");
}

TEST_F(WhisperTranscriberTest, MissingResources)
{
    {
        SCOPED_TRACE("no resource folder");
        testutil::LogCapture log;
        auto transcriber = make(QString());
        EXPECT_EQ(log.lines(), (QStringList{"🎤 WhisperTranscriber initialized", "❌ Bundle resource path not available",
                                            "   CLI path: not found", "❌ Bundle resource path not available",
                                            "   Model path: not found"}));
        EXPECT_EQ(describe(transcribe(*transcriber, speech())),
                  "error: whisper-cli not found at: Bundle resources not available");
    }
    {
        SCOPED_TRACE("no model");
        QFile::remove(modelPath());
        testutil::LogCapture log;
        auto transcriber = make();
        EXPECT_TRUE(log.hasLine("   CLI path: " + program()));
        EXPECT_TRUE(log.hasLine("❌ Model not found in bundle"));
        EXPECT_TRUE(log.hasLine("   Model path: not found"));
        EXPECT_EQ(describe(transcribe(*transcriber, speech())),
                  "error: Model not found at: Bundle resources not available");
        EXPECT_EQ(transcriber->errorMessage(), "Model not found at: Bundle resources not available");
    }
    {
        SCOPED_TRACE("no program");
        QFile::remove(program());
        auto transcriber = make();
        testutil::LogCapture log;
        EXPECT_EQ(describe(transcribe(*transcriber, speech())),
                  "error: whisper-cli not found at: Bundle resources not available");
        EXPECT_TRUE(log.hasLine("❌ whisper-cli not found in bundle"));
        EXPECT_FALSE(log.contains("Checking bundled model")) << "the model is not looked up without a program";
    }
    EXPECT_TRUE(runs().isEmpty());
}

// A program that could not start or was ended by a signal: the error, and the notice the user gets, name the
// program and the reason.
TEST_F(WhisperTranscriberTest, AFailureToStartOrAKillingSignalIsNamed)
{
    struct Case
    {
        const char *name;
        std::function<void()> install;  // replaces the program
        TranscriptionError::Kind kind;
        QString description;
        QString noticeBody;
    };
    auto script = [this](const QByteArray &text, QFile::Permissions permissions) {
        QFile file(program());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    };
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString notExecutable = "Cannot start " + program() + " (it is not executable): Permission denied";
    const QString folder = "Cannot start " + program() + " (it is a folder): Permission denied";
    const QString segv = "whisper-cli was killed by signal SIGSEGV (Segmentation fault)";
    const QString killed = "whisper-cli was killed by signal SIGKILL (Killed)";
    const Case cases[] = {
        {"not executable", [&] { script("#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner); },
         TranscriptionError::Kind::processStartFailed, notExecutable, notExecutable},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(program())); }, TranscriptionError::Kind::processStartFailed,
         folder, folder},
        {"crashed after some output",
         [&] { script("#!/bin/sh\necho 'whisper_full: decoding' >&2\nkill -SEGV $$\n", executable); },
         TranscriptionError::Kind::transcriptionFailed, "Transcription failed: whisper_full: decoding\n" + segv,
         "Transcription failed: whisper_full: decoding\n" + segv},
        {"killed in silence", [&] { script("#!/bin/sh\nkill -KILL $$\n", executable); },
         TranscriptionError::Kind::transcriptionFailed, "Transcription failed: " + killed,
         "Transcription failed: " + killed},
    };
    auto transcriber = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(program());
        QDir(program()).removeRecursively();
        c.install();
        testutil::LogCapture log;
        const TranscriptionResult result = transcribe(*transcriber, speech());
        const auto *error = std::get_if<TranscriptionError>(&result);
        ASSERT_TRUE(error) << describe(result);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(error->description(), c.description);
        EXPECT_EQ(transcriber->errorMessage(), c.description);
        const bool started = c.kind != TranscriptionError::Kind::processStartFailed;
        EXPECT_TRUE(log.contains(started ? QString("❌ whisper-cli was killed by signal ") : "❌ " + c.description))
            << log.lines().join('\n').toStdString();
        const auto notice = parlivo::transcriptionFailureNotice(*error, resources());
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->body, c.noticeBody);
    }
    EXPECT_FALSE(QFile::exists(segmentsFile()));
}

TEST_F(WhisperTranscriberTest, RejectedTextsFailAndAreRunOnce)
{
    struct Case
    {
        const char *name;
        bool tone;
        QByteArray stdoutBytes;  // empty: what the fake says for the audio
        QString logLine;
    };
    const QList<Case> cases = {
        {"silence", false, "", "⚠️ Transcription holds only non-speech markers: '[BLANK_AUDIO]'"},
        {"markers only", true, timed({"[Music] (upbeat music)", "[Applause]"}),
         "⚠️ Transcription holds only non-speech markers: '[Music] (upbeat music) [Applause]'"},
        {"no timed lines", true, "whisper chatter only\n", "⚠️ Transcription too short: ''"},
        {"one character", true, timed({"."}), "⚠️ Transcription too short: '.'"},
        {"invented phrase", true, timed({"Thanks for watching!"}),
         "⚠️ Transcription contains error pattern: 'Thanks for watching'"},
        {"punctuation", true, timed({"... ?!"}), "⚠️ Transcription is mostly punctuation/symbols"},
    };
    auto transcriber = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(recordPath());
        writeWav(speech(), 0.25, c.tone);
        if (!c.stdoutBytes.isEmpty())
            setEnv("FAKE_WHISPER_STDOUT", c.stdoutBytes);
        else
            qunsetenv("FAKE_WHISPER_STDOUT");
        testutil::LogCapture log;
        EXPECT_EQ(describe(transcribe(*transcriber, speech())),
                  "error: Invalid transcription: Detected noise or error patterns");
        EXPECT_EQ(transcriber->errorMessage(), "Invalid transcription detected");
        EXPECT_TRUE(log.hasLine(c.logLine)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(runs().size(), 1);
        EXPECT_FALSE(QFile::exists(segmentsFile()));
    }
}

TEST_F(WhisperTranscriberTest, SegmentsFileFromTheSecondRun)
{
    // The second run's own output decides (the first run says something else).
    setEnv("FAKE_WHISPER_STDOUT_RUN1", timed({"First run text."}));
    setEnv("FAKE_WHISPER_STDOUT_RUN2", "chatter\n"
                                       "[00:00:00.000 --> 00:00:02.500]   Hello there.\n"
                                       "[00:00:02.500-->00:00:03.000]   no spaces around the arrow\n"
                                       "[00:00:02.500 --> 00:00:04.000]   Bye.\n");
    auto transcriber = make();
    EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: First run text.");

    QFile file(segmentsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    EXPECT_TRUE(json.contains("\n    "));
    QJsonParseError parseError;
    const QJsonArray segments = QJsonDocument::fromJson(json, &parseError).array();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError);
    ASSERT_EQ(segments.size(), 2);
    const QList<std::tuple<QString, double, double>> expected = {{"Hello there.", 0, 2.5}, {"Bye.", 2.5, 4}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject o = segments[i].toObject();
        EXPECT_EQ(o.size(), 3);
        EXPECT_EQ(o["text"].toString(), std::get<0>(expected[i]));
        EXPECT_EQ(o["start"].toDouble(), std::get<1>(expected[i]));
        EXPECT_EQ(o["end"].toDouble(), std::get<2>(expected[i]));
    }
}

TEST_F(WhisperTranscriberTest, SecondRunWithoutUsableLinesLeavesNoNewFileAndStillSucceeds)
{
    struct Case
    {
        const char *name;
        QByteArray stdoutBytes;
        QByteArray exitCode;
        bool written;
    };
    const QList<Case> cases = {
        {"no timed lines", "chatter only\n", "0", false},
        {"not UTF-8", "[00:00:00.000 --> 00:00:01.000]   caf\xe9\n", "0", false},
        {"exit status is not examined", timed({"Late."}), "1", true},
    };
    auto transcriber = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(recordPath());
        QFile::remove(segmentsFile());
        setEnv("FAKE_WHISPER_STDOUT_RUN1", timed({"Accepted text."}));
        setEnv("FAKE_WHISPER_STDOUT_RUN2", c.stdoutBytes);
        setEnv("FAKE_WHISPER_EXIT_RUN2", c.exitCode);
        EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: Accepted text.");
        EXPECT_EQ(runs().size(), 2);
        EXPECT_EQ(QFile::exists(segmentsFile()), c.written);
    }

    // A file from an earlier run stays when the new run gives nothing.
    QFile::remove(recordPath());
    QFile old(segmentsFile());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[]");
    old.close();
    setEnv("FAKE_WHISPER_STDOUT_RUN2", "nothing timed\n");
    setEnv("FAKE_WHISPER_EXIT_RUN2", "0");
    EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: Accepted text.");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "[]");
}

TEST_F(WhisperTranscriberTest, SegmentsWriteFailureIsLoggedOnly)
{
    ASSERT_TRUE(QDir().mkpath(segmentsFile()));  // a folder where the file should go
    auto transcriber = make();
    testutil::LogCapture log;
    EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: Hello from the fake whisper.");
    EXPECT_TRUE(log.contains("❌ Failed to generate segments: "));
}

bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

TEST_F(WhisperTranscriberTest, HangingProgramIsKilledAtTheTimeLimit)
{
    setEnv("FAKE_WHISPER_HANG", "1");
    auto transcriber = make();
    transcriber->setBaseTimeLimit(300ms);  // plus twice the 0.25 s of audio
    testutil::LogCapture log;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(describe(transcribe(*transcriber, speech())),
              "error: Transcription failed: whisper-cli did not finish within 1 seconds");
    EXPECT_GE(timer.elapsed(), 800);
    EXPECT_TRUE(log.hasLine("❌ Whisper timed out after 1 s; stopped it"));
    ASSERT_EQ(runs().size(), 1);
    EXPECT_TRUE(processGone(runs()[0]["pid"].toInteger()));

    // A second run that hangs costs only the segments file.
    QFile::remove(recordPath());
    qunsetenv("FAKE_WHISPER_HANG");
    setEnv("FAKE_WHISPER_HANG_RUN2", "1");
    EXPECT_EQ(describe(transcribe(*transcriber, speech())), "text: Hello from the fake whisper.");
    EXPECT_FALSE(QFile::exists(segmentsFile()));
    EXPECT_TRUE(log.hasLine("❌ Failed to generate segments: whisper-cli did not finish within 1 seconds"));
    ASSERT_EQ(runs().size(), 2);
    EXPECT_TRUE(processGone(runs()[1]["pid"].toInteger()));
}

TEST_F(WhisperTranscriberTest, TimeLimitGrowsWithTheAudio)
{
    EXPECT_NEAR(transcription::wavDurationSeconds(speech()), 0.25, 1e-9);
    EXPECT_EQ(transcription::runTimeLimit(2min, 30.0), 180s);
    EXPECT_EQ(transcription::wavDurationSeconds(modelPath()), 0.0);
    EXPECT_EQ(transcription::wavDurationSeconds(m_dir.path() + "/missing.wav"), 0.0);
}

TEST_F(WhisperTranscriberTest, DestroyedTranscriberNeverCompletesAndStopsItsChild)
{
    setEnv("FAKE_WHISPER_HANG", "1");
    auto transcriber = make();
    bool called = false;
    transcriber->transcribe(speech(), [&](const TranscriptionResult &) { called = true; });
    transcriber.reset();
    // Whether or not the work had started, no child outlives it and nothing is delivered.
    testutil::spin(500);
    EXPECT_TRUE(testutil::waitUntil([&] {
        const QList<QJsonObject> all = runs();
        return all.isEmpty() || processGone(all[0]["pid"].toInteger());
    }, 5000));
    testutil::spin(100);
    EXPECT_FALSE(called);
}

// The app quits while two programs run, one of them deaf to the request to end: the quit returns only once
// both have ended, and neither delivers anything.
TEST_F(WhisperTranscriberTest, AQuitStopsEveryRunningProgram)
{
    setEnv("FAKE_WHISPER_HANG_RUN1", "stubborn");
    setEnv("FAKE_WHISPER_HANG_RUN2", "1");
    const QString other = m_dir.path() + "/Documents/Parlivo/recording_1718000001.wav";
    writeWav(other, 0.25, true);
    auto transcriber = make();
    int delivered = 0;
    for (const QString &path : {speech(), other})
        transcriber->transcribe(path, [&](const TranscriptionResult &) { ++delivered; });
    ASSERT_TRUE(testutil::waitUntil([&] { return runs().size() == 2; }, 10000));
    testutil::spin(200);  // the stubborn one has set SIGTERM aside

    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QElapsedTimer quitting;
    quitting.start();
    QCoreApplication::exec();
    for (const QJsonObject &run : runs())
        EXPECT_TRUE(processGone(run["pid"].toInteger())) << run["pid"].toInteger();
    EXPECT_GE(quitting.elapsed(), transcription::kStopGrace.count() - 50) << "the stubborn one had its grace";
    testutil::spin(100);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(QFile::exists(speech()));
    EXPECT_FALSE(QFile::exists(segmentsFile()));
}

// The app is killed (or crashes) while its program runs: the program does not live on without it.
TEST_F(WhisperTranscriberTest, AProgramDiesWithTheAppThatStartedIt)
{
    if (const QByteArray record = qgetenv("PARLIVO_TEST_KILLED_APP_RECORD"); !record.isEmpty()) {
        setEnv("FAKE_WHISPER_RECORD", record);
        setEnv("FAKE_WHISPER_HANG", "1");
        auto transcriber = make();
        transcriber->transcribe(speech(), [](const TranscriptionResult &) {});
        testutil::waitUntil([] { return false; }, 60000);
        return;
    }
    setEnv("FAKE_WHISPER_HANG", "1");
    QProcess app;
    QProcessEnvironment env = testutil::selfRunEnvironment();
    env.insert("PARLIVO_TEST_KILLED_APP_RECORD", recordPath());
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=WhisperTranscriberTest.AProgramDiesWithTheAppThatStartedIt"});
    ASSERT_TRUE(testutil::waitUntil([&] { return runs().size() == 1; }, 15000));
    const qint64 pid = runs()[0]["pid"].toInteger();
    app.kill();
    ASSERT_TRUE(app.waitForFinished(5000));
    EXPECT_TRUE(testutil::waitUntil([&] { return testutil::processEnded(pid); }, 3000));
    if (!testutil::processEnded(pid))
        ::kill(pid_t(pid), SIGKILL);
}

TEST_F(WhisperTranscriberTest, TwoCallsRunSideBySide)
{
    setEnv("FAKE_WHISPER_SAY", "Both heard.");
    const QString other = m_dir.path() + "/Documents/Parlivo/recording_1718000001.wav";
    writeWav(other, 0.25, true);
    auto transcriber = make();
    int done = 0;
    bool busyAfterFirst = false;
    for (const QString &path : {speech(), other})
        transcriber->transcribe(path, [&](const TranscriptionResult &r) {
            EXPECT_EQ(describe(r), "text: Both heard.");
            if (++done == 1)
                busyAfterFirst = transcriber->isTranscribing();
        });
    EXPECT_TRUE(testutil::waitUntil([&] { return done == 2; }, 15000));
    // Busy until the last one has ended, so no caller takes the first end for the second's.
    EXPECT_TRUE(busyAfterFirst);
    EXPECT_FALSE(transcriber->isTranscribing());
    EXPECT_EQ(runs().size(), 4);
    EXPECT_TRUE(QFile::exists(segmentsFile()));
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/Documents/Parlivo/recording_1718000001.segments"));
}

}  // namespace
