// The whole app, as a user meets it: build/bin/parlivo with a fresh home and a resource folder holding the
// fake whisper-cli, speech played into the virtual microphone while Alt+Super is held, and the text arriving
// in another application's focused field (run inside scripts/desktop).
#include "app/LaunchRefusal.h"
#include "dictation/TextInserter.h"
#include "platform/SingleInstance.h"
#include "platform/X11InstanceMark.h"
#include "support/ClipboardFighter.h"
#include "support/Editor.h"
#include "support/FakeClipboardManager.h"
#include "support/FakeNotificationServer.h"
#include "support/PacedSelectionOwner.h"
#include "support/SoundServer.h"
#include "support/TcpXServer.h"
#include "support/Terminal.h"
#include "support/TestUtil.h"
#include "support/TextTarget.h"
#include "support/WindowManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>

namespace {

using testutil::TextTarget;

const QString kSentence = "The quick brown fox jumps over the lazy dog.";

// Asks the window to close, as a window manager's close button does.
void closeWindow(qulonglong id)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(id);
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, Window(id), False, NoEventMask, &event);
    XCloseDisplay(dpy);
}

// What `selection` ("clipboard", "primary") holds, as another client reads it.
QByteArray selectionBytes(const char *selection)
{
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", selection});
    xclip.waitForFinished(testutil::busyMachineMs(10000));
    return xclip.readAllStandardOutput();
}

// Lines numbered from 0 until `size` bytes, each naming `what`: a piece lost, doubled or out of order shows.
QByteArray numberedLines(const QByteArray &what, qsizetype size)
{
    QByteArray bytes;
    for (int line = 0; bytes.size() < size; ++line)
        bytes += what + ", line " + QByteArray::number(line) + "\n";
    return bytes;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The shown main window (the tone bar's panel carries the app's name too); empty when there is none.
QString mainWindow()
{
    for (const QString &id : run("xdotool", {"search", "--onlyvisible", "--name", "^Parlivo$"}).split('\n')) {
        if (!id.isEmpty() && run("xdotool", {"getwindowgeometry", id}).contains("Geometry: 1200x750"))
            return id;
    }
    return {};
}

class DictationDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_notifications.isRegistered());
        const QString resources = m_dir.filePath("resources");
        ASSERT_TRUE(QDir().mkpath(resources + "/bin"));
        ASSERT_TRUE(QDir().mkpath(resources + "/models"));
        ASSERT_TRUE(QDir().mkpath(home() + "/Documents"));
        ASSERT_TRUE(QFile::link(testutil::fixtureProgram("fake-whisper-cli"), resources + "/bin/whisper-cli"));
        QFile model(resources + "/models/ggml-small.bin");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("dummy model");
        model.close();

        m_speech = m_dir.filePath("speech.wav");
        ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", m_speech, kSentence}), 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", home() + "/.config");
        env.insert("XDG_DATA_HOME", home() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home() + "/.cache");
        env.insert("PARLIVO_RESOURCES", resources);
        // Nothing listens there: the session falls back to a local user id at once.
        env.insert("PARLIVO_SERVICE_URL", "http://127.0.0.1:9");
        env.insert("FAKE_WHISPER_SAY", kSentence);
        env.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_app, &QProcess::readyReadStandardOutput, [this] {
            while (m_app.canReadLine())
                m_log << QString::fromUtf8(m_app.readLine()).trimmed();
        });
        startApp();
    }

    void startApp()
    {
        m_log.clear();
        m_app.start(testutil::fixtureProgram("parlivo"));
        ASSERT_TRUE(m_app.waitForStarted());
        ASSERT_TRUE(waitForLog("Keyboard monitoring started (Alt+Super)", 15000)) << m_log.join('\n').toStdString();
    }

    void TearDown() override
    {
        m_app.kill();
        m_app.waitForFinished(5000);
    }

    QString home() const { return m_dir.filePath("home"); }
    QString resources() const { return m_dir.filePath("resources"); }
    QString appDir() const { return home() + "/Documents/Parlivo"; }

    bool waitForLog(const QString &line, int timeoutMs = 20000)
    {
        return testutil::waitUntil([&] { return m_log.contains(line); }, timeoutMs);
    }

    // Presses Alt+Super and waits until the app records.
    void holdHotkey()
    {
        const auto recordings = [this] { return m_log.filter("✅ Started recording to: ").size(); };
        const qsizetype before = recordings();
        ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "alt", "super"}), 0);
        ASSERT_TRUE(testutil::waitUntil([&] { return recordings() > before; })) << m_log.join('\n').toStdString();
    }

    // Holds Alt+Super while the sentence plays into the microphone.
    void dictate()
    {
        holdHotkey();
        ASSERT_EQ(QProcess::execute("paplay", {"--device=mic_feed", m_speech}), 0);
        testutil::spin(300);
        ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "super", "alt"}), 0);
    }

    // One dictation into a GTK field is typed there once and kept as one recording.
    void dictateOnceIntoGtk()
    {
        TextTarget gtk(TextTarget::Toolkit::gtk);
        ASSERT_TRUE(gtk.waitReady());
        gtk.focus();
        dictate();
        ASSERT_TRUE(gtk.waitForValue(kSentence, 30000)) << m_log.join('\n').toStdString();
        testutil::spin(1500);
        EXPECT_EQ(gtk.value(), kSentence);
        EXPECT_EQ(QDir(appDir() + "/recordings").entryList({"*.wav"}, QDir::Files).size(), 1);
    }

    // Starts the app again with a whisper-cli that never finishes (`hang`: "1", or "stubborn" to ignore
    // SIGTERM too), dictates, and gives the pid of the whisper-cli working on it (0 when none ran). The
    // environment the app had before is returned in *plain.
    qint64 startWithHangingWhisper(const QString &hang, QProcessEnvironment *plain = nullptr)
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
        const QString record = m_dir.filePath("runs.jsonl");
        QFile::remove(record);
        QProcessEnvironment env = m_app.processEnvironment();
        if (plain)
            *plain = env;
        env.insert("FAKE_WHISPER_RECORD", record);
        env.insert("FAKE_WHISPER_HANG", hang);
        m_app.setProcessEnvironment(env);
        startApp();
        dictate();
        QFile runs(record);
        if (!testutil::waitUntil([&] { return runs.exists() && runs.size() > 0; }, 15000) ||
            !runs.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(runs.readLine()).object()["pid"].toInteger();
    }

    testutil::FakeNotificationServer m_notifications;
    QTemporaryDir m_dir;
    QString m_speech;
    QProcess m_app;
    QStringList m_log;
};

TEST_F(DictationDesktop, SpeechArrivesInTheFieldInFrontAndIsStored)
{
    // A GTK application on the accessibility bus: the text is written through it.
    {
        TextTarget gtk(TextTarget::Toolkit::gtk);
        ASSERT_TRUE(gtk.waitReady());
        gtk.focus();
        dictate();
        EXPECT_TRUE(gtk.waitForValue(kSentence, 30000)) << m_log.join('\n').toStdString();
        EXPECT_TRUE(waitForLog("✅ Inserted using Accessibility API (instant)", 5000)) << m_log.join('\n').toStdString();
    }

    // The recording and everything kept with it.
    const QStringList audio = QDir(appDir() + "/recordings").entryList({"*.wav"}, QDir::Files);
    ASSERT_EQ(audio.size(), 1) << QDir(appDir() + "/recordings").entryList().join(' ').toStdString();
    const QString base = appDir() + "/recordings/" + QFileInfo(audio.first()).completeBaseName();
    QFile text(base + ".txt");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(text.readAll()), kSentence);
    QFile segments(base + ".segments");
    ASSERT_TRUE(segments.open(QIODevice::ReadOnly));
    const QJsonArray segmentList = QJsonDocument::fromJson(segments.readAll()).array();
    ASSERT_FALSE(segmentList.isEmpty());
    EXPECT_TRUE(segmentList.first().toObject().contains("start"));
    QFile metadata(appDir() + "/metadata/" + QFileInfo(audio.first()).completeBaseName() + ".json");
    ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(metadata.readAll()).object().value("transcription").toString(), kSentence);
    QFile usage(appDir() + "/usage.json");
    ASSERT_TRUE(usage.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(usage.readAll()).object().value("totalWordsAllTime").toInt(), 9);

    // A Qt application that is not on the accessibility bus: the text is pasted.
    {
        TextTarget qt(TextTarget::Toolkit::qt, {}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
        ASSERT_TRUE(qt.waitReady());
        qt.focus();
        dictate();
        EXPECT_TRUE(qt.waitForValue(kSentence, 30000)) << m_log.join('\n').toStdString();
        EXPECT_TRUE(waitForLog("✅ Pasted using Ctrl+V", 5000)) << m_log.join('\n').toStdString();
    }

    // With the main window closed the hotkey still types. (A window going away while xdotool walks the
    // windows ends its search empty-handed: ask again.)
    QString window;
    ASSERT_TRUE(testutil::waitUntil([&] { return !(window = mainWindow()).isEmpty(); }));
    closeWindow(window.toULongLong());
    ASSERT_TRUE(testutil::waitUntil([] { return mainWindow().isEmpty(); }, 5000));
    TextTarget again(TextTarget::Toolkit::gtk, {"--multiline"});
    ASSERT_TRUE(again.waitReady());
    again.focus();
    dictate();
    EXPECT_TRUE(again.waitForValue(kSentence, 30000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// A stock xterm and urxvt take neither Ctrl+V nor Ctrl+Shift+V as a paste: the sentence arrives in each
// exactly once, and the clipboard and PRIMARY selection from before come back. So does pterm without its
// accessibility bridge, whose process a normal user can't look into (setgid) and whose class no list names.
TEST_F(DictationDesktop, SpeechArrivesOnceInTerminalsAsTheyCome)
{
    testutil::WindowManager wm;
    TextTarget owner(TextTarget::Toolkit::qt, {}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    ASSERT_TRUE(owner.waitReady());
    for (const QString program : {"xterm", "urxvt", "pterm"}) {
        SCOPED_TRACE(program.toStdString());
        owner.copy({{"text/plain", "copied earlier"}});
        owner.copy({{"text/plain", "selected earlier"}}, TextTarget::Selection::primary);
        testutil::Terminal terminal(program, {}, testutil::Terminal::Running::rawCat, {"NO_AT_BRIDGE=1"});
        ASSERT_TRUE(terminal.waitReadyAndFocus());
        const qsizetype inserted = m_log.count("✅ Finished inserting text");

        dictate();
        EXPECT_TRUE(testutil::waitUntil([&] { return terminal.received() == kSentence.toUtf8(); }, 30000))
            << terminal.received().toHex(' ').toStdString() << "\n" << m_log.join('\n').toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] { return m_log.count("✅ Finished inserting text") > inserted; }));
        testutil::spin(1500);
        EXPECT_EQ(terminal.received().toHex(' ').toStdString(), kSentence.toUtf8().toHex(' ').toStdString());
        EXPECT_TRUE(m_log.contains("✅ Pasted using Shift+Insert")) << m_log.join('\n').toStdString();
        for (const auto &[selection, before] :
             {std::pair{TextTarget::Selection::clipboard, "copied earlier"},
              std::pair{TextTarget::Selection::primary, "selected earlier"}}) {
            QString now;
            EXPECT_TRUE(testutil::waitUntil([&] {
                now = owner.clipboard(selection).value("text/plain").toString();
                return now == before;
            })) << now.toStdString();
        }
    }
}

// Emacs and gvim as they come take Ctrl+V as a command of their own: a dictation arrives once at the caret.
TEST_F(DictationDesktop, SpeechArrivesOnceInEmacsAndGvim)
{
    testutil::WindowManager wm;
    for (const auto kind : {testutil::Editor::Kind::emacs, testutil::Editor::Kind::gvim}) {
        SCOPED_TRACE(kind == testutil::Editor::Kind::emacs ? "emacs" : "gvim");
        testutil::Editor editor(kind, "Notes: (end)", 7);
        ASSERT_TRUE(editor.waitReadyAndFocus());
        const qsizetype inserted = m_log.count("✅ Finished inserting text");
        dictate();
        EXPECT_TRUE(testutil::waitUntil([&] { return editor.buffer() == "Notes: " + kSentence + "(end)"; }, 30000))
            << editor.buffer().value_or("(no answer)").toStdString() << "\n" << m_log.join('\n').toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] { return m_log.count("✅ Finished inserting text") > inserted; }));
        testutil::spin(1000);
        EXPECT_EQ(editor.buffer().value_or(QString()), "Notes: " + kSentence + "(end)");
        EXPECT_TRUE(m_log.contains("✅ Pasted using Shift+Insert")) << m_log.join('\n').toStdString();
    }
}

// Busy web pages read the clipboard long after the keys: the dictation arrives, never what was copied
// before, and that comes back once it was read. An application that never reads the paste leaves the
// dictation on the clipboard, and the user is told.
TEST_F(DictationDesktop, ABusyApplicationGetsTheDictationAndOneThatNeverReadsLeavesItOnTheClipboard)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    TextTarget owner(TextTarget::Toolkit::qt, {}, noBus);
    ASSERT_TRUE(owner.waitReady());
    owner.copy({{"text/plain", "copied earlier"}});
    {
        TextTarget busy(TextTarget::Toolkit::qt, {"--busy-before-paste", "2000", "--read-as-keys-come"}, noBus);
        ASSERT_TRUE(busy.waitReady());
        busy.focus();
        dictate();
        EXPECT_TRUE(busy.waitForValue(kSentence, 30000)) << busy.value().toStdString() << "\n"
                                                          << m_log.join('\n').toStdString();
        EXPECT_TRUE(waitForLog("✅ Pasted using Ctrl+V", 5000)) << m_log.join('\n').toStdString();
        EXPECT_TRUE(testutil::waitUntil(
            [&] { return owner.clipboard().value("text/plain").toString() == "copied earlier"; }));
        EXPECT_FALSE(busy.valuesSeen().join('\n').contains("copied earlier"));
    }

    TextTarget deaf(TextTarget::Toolkit::qt, {"--ignore-paste"}, noBus);
    ASSERT_TRUE(deaf.waitReady());
    deaf.focus();
    dictate();
    ASSERT_TRUE(m_notifications.waitForCount(1, 30000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(0).summary, "Text left on the clipboard");
    EXPECT_TRUE(m_log.join('\n').contains("did not read the Ctrl+V paste")) << m_log.join('\n').toStdString();
    EXPECT_EQ(owner.clipboard().value("text/plain").toString(), kSentence);
    EXPECT_EQ(deaf.value(), "");
}

// The user copied 20 MB from a busy application that sends it at a steady, slow pace: the dictation waits for it
// and, once pasted, the copy comes back byte for byte. From one that stalls part-way it can't be kept: the
// dictation arrives all the same, and a notification says what was not kept.
TEST_F(DictationDesktop, ALargeCopySentSlowlyComesBackAndOneThatStallsIsTold)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    QByteArray bytes;
    for (int line = 0; bytes.size() < 20 * 1024 * 1024; ++line)
        bytes += "copied line " + QByteArray::number(line) + "\n";
    using Owner = testutil::PacedSelectionOwner;
    for (const bool stalls : {false, true}) {
        SCOPED_TRACE(stalls ? "stalls part-way" : "steady");
        Owner owner(bytes, stalls ? Owner::AfterPieces::stall : Owner::AfterPieces::goOn, stalls ? 40 : 0, 12);
        TextTarget target(TextTarget::Toolkit::qt, {}, noBus);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        const qsizetype pastes = m_log.filter("✅ Pasted using Ctrl+V").size();
        dictate();
        EXPECT_TRUE(target.waitForValue(kSentence, 60000)) << target.value().toStdString() << "\n"
                                                            << m_log.join('\n').toStdString();
        EXPECT_TRUE(testutil::waitUntil([&] { return m_log.filter("✅ Pasted using Ctrl+V").size() > pastes; }));
        if (!stalls) {
            QByteArray back;
            EXPECT_TRUE(testutil::waitUntil([&] {
                QProcess xclip;
                xclip.start("xclip", {"-o", "-selection", "clipboard"});
                xclip.waitForFinished(testutil::busyMachineMs(10000));
                back = xclip.readAllStandardOutput();
                return back == bytes;
            })) << back.size() << " bytes back of " << bytes.size() << "\n" << m_log.join('\n').toStdString();
            EXPECT_TRUE(m_notifications.notifications().isEmpty());
            continue;
        }
        ASSERT_TRUE(m_notifications.waitForCount(1)) << m_log.join('\n').toStdString();
        EXPECT_EQ(m_notifications.notifications().at(0).summary, "Clipboard not kept");
        EXPECT_TRUE(m_notifications.notifications().at(0).body.contains("Not kept: text."))
            << m_notifications.notifications().at(0).body.toStdString();
        EXPECT_TRUE(m_log.contains("⚠️ Not saved from the clipboard (its owner sent nothing for 1000 ms), so not put "
                                   "back: UTF8_STRING"))
            << m_log.join('\n').toStdString();
    }
}

// The user copies anew while the paste still saves a large copy sent slowly (5 MB at 64 KB every 100 ms): the new
// copy is what comes back after the paste, byte for byte, whether the old application goes on sending or drops its
// transfer, and nothing is told lost. A new copy that itself stalls can't be kept: the notification names the
// change of hands. PRIMARY, which a terminal pastes, the same.
TEST_F(DictationDesktop, ACopyMadeWhileTheOldOneIsSavedIsWhatComesBack)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    using Owner = testutil::PacedSelectionOwner;
    QByteArray old, fresh;
    for (int line = 0; old.size() < 5 * 1024 * 1024; ++line)
        old += "copied first, line " + QByteArray::number(line) + "\n";
    for (int line = 0; fresh.size() < 300 * 1024; ++line)
        fresh += "copied last, line " + QByteArray::number(line) + "\n";
    const struct
    {
        const char *name;
        bool primary;
        Owner::WhenReplaced oldOwner;
        bool newCopyStalls;
    } cases[] = {
        {"clipboard, the old application goes on sending", false, Owner::WhenReplaced::keepServing, false},
        {"clipboard, the old application drops its transfer", false, Owner::WhenReplaced::dropTransfers, false},
        {"clipboard, the new copy stalls", false, Owner::WhenReplaced::keepServing, true},
        {"primary, the old application goes on sending", true, Owner::WhenReplaced::keepServing, false},
        {"primary, the old application drops its transfer and the new copy stalls", true,
         Owner::WhenReplaced::dropTransfers, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *selection = c.primary ? "PRIMARY" : "CLIPBOARD";
        const qsizetype told = m_notifications.notifications().size();
        const qsizetype inserted = m_log.count("✅ Finished inserting text");
        Owner oldOwner(old, Owner::AfterPieces::goOn, 0, 100, selection, c.oldOwner);
        // A terminal pastes PRIMARY (Shift+Insert), a Qt field the clipboard.
        std::unique_ptr<TextTarget> field;
        std::unique_ptr<testutil::Terminal> terminal;
        if (c.primary) {
            terminal = std::make_unique<testutil::Terminal>("xterm", QStringList{}, testutil::Terminal::Running::rawCat,
                                                            QStringList{"NO_AT_BRIDGE=1"});
            ASSERT_TRUE(terminal->waitReadyAndFocus());
        } else {
            field = std::make_unique<TextTarget>(TextTarget::Toolkit::qt, QStringList{}, noBus);
            ASSERT_TRUE(field->waitReady());
            field->focus();
        }
        dictate();
        // The save is under way: the user copies anew.
        ASSERT_TRUE(testutil::waitUntil([&] { return oldOwner.given() >= 3; }, 30000)) << m_log.join('\n').toStdString();
        Owner newOwner(fresh, c.newCopyStalls ? Owner::AfterPieces::stall : Owner::AfterPieces::goOn, 2, 0, selection);
        ASSERT_TRUE(testutil::waitUntil([&] { return m_log.count("✅ Finished inserting text") > inserted; }, 30000))
            << m_log.join('\n').toStdString();
        if (c.primary) {
            EXPECT_TRUE(testutil::waitUntil([&] { return terminal->received() == kSentence.toUtf8(); }))
                << terminal->received().toStdString();
        } else {
            EXPECT_TRUE(field->waitForValue(kSentence)) << field->value().toStdString();
        }
        if (!c.newCopyStalls) {
            QByteArray back;
            EXPECT_TRUE(testutil::waitUntil([&] {
                QProcess xclip;
                xclip.start("xclip", {"-o", "-selection", QString(selection).toLower()});
                xclip.waitForFinished(testutil::busyMachineMs(10000));
                back = xclip.readAllStandardOutput();
                return back == fresh;
            })) << back.size() << " bytes back of " << fresh.size() << "\n" << m_log.join('\n').toStdString();
            EXPECT_EQ(m_notifications.notifications().size(), told);
        } else {
            const bool toldOnce = m_notifications.waitForCount(told + 1);
            EXPECT_TRUE(toldOnce) << m_log.join('\n').toStdString();
            const QString name = c.primary ? "primary selection" : "clipboard";
            if (toldOnce) {
                EXPECT_EQ(m_notifications.notifications().at(told).body.toStdString(),
                          ("The " + name + " changed hands while it was being kept, and the application holding the "
                                           "new copy stopped sending it. Not kept: text.\nThe dictated text took its "
                                           "place.")
                              .toStdString());
            }
        }
        // Typed once.
        testutil::spin(1000);
        if (c.primary) {
            EXPECT_EQ(terminal->received(), kSentence.toUtf8());
        } else {
            EXPECT_EQ(field->value(), kSentence);
        }
    }
}

// In a terminal (Shift+Insert, the text on both selections), the user copies anew while a large PRIMARY is saved,
// and selects new text while that new copy is saved in turn: afterwards the clipboard holds the new copy and
// PRIMARY the new selection, the dictation is typed once, and nothing is told lost.
TEST_F(DictationDesktop, InATerminalBothSelectionsKeepWhatTheUserPutThereLast)
{
    testutil::WindowManager wm;
    using Owner = testutil::PacedSelectionOwner;
    const QByteArray oldSelection = numberedLines("selected first", 3 * 1024 * 1024);
    const QByteArray newCopy = numberedLines("copied last", 1024 * 1024);
    const QByteArray newSelection = numberedLines("selected last", 1000);
    Owner selectedFirst(oldSelection, Owner::AfterPieces::goOn, 0, 60, "PRIMARY");
    Owner copiedFirst("copied first", Owner::AfterPieces::goOn, 0, 0, "CLIPBOARD");
    testutil::Terminal terminal("xterm", {}, testutil::Terminal::Running::rawCat, {"NO_AT_BRIDGE=1"});
    ASSERT_TRUE(terminal.waitReadyAndFocus());
    dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return selectedFirst.given() >= 3; }, 30000)) << m_log.join('\n').toStdString();
    Owner copiedLast(newCopy, Owner::AfterPieces::goOn, 0, 60, "CLIPBOARD");
    // The paste found the clipboard copied over since its save, and saves the new copy.
    ASSERT_TRUE(testutil::waitUntil([&] { return copiedLast.given() >= 2; }, 30000)) << m_log.join('\n').toStdString();
    Owner selectedLast(newSelection, Owner::AfterPieces::goOn, 0, 0, "PRIMARY");
    EXPECT_TRUE(testutil::waitUntil([&] { return terminal.received() == kSentence.toUtf8(); }, 30000))
        << terminal.received().toStdString() << "\n" << m_log.join('\n').toStdString();
    ASSERT_TRUE(waitForLog("✅ Finished inserting text", 30000)) << m_log.join('\n').toStdString();
    QByteArray primary, clipboard;
    EXPECT_TRUE(testutil::waitUntil([&] { return (primary = selectionBytes("primary")) == newSelection; }))
        << primary.left(100).toStdString() << "\n" << m_log.join('\n').toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return (clipboard = selectionBytes("clipboard")) == newCopy; }))
        << clipboard.left(100).toStdString();
    testutil::spin(1000);
    EXPECT_EQ(terminal.received(), kSentence.toUtf8());
    EXPECT_TRUE(m_notifications.notifications().isEmpty()) << m_notifications.notifications().value(0).body.toStdString();
}

// Two programs fight over the clipboard (each takes it back 20 ms after losing it): the dictation is never pasted
// as the other programs' text, the paste stops after a few seconds, and one notification says why and where the
// words are.
TEST_F(DictationDesktop, TwoProgramsFightingOverTheClipboardAreToldOnceAndTheirTextIsNeverTyped)
{
    testutil::WindowManager wm;
    testutil::ClipboardFighter first("fighter 1 text"), second("fighter 2 text");
    TextTarget field(TextTarget::Toolkit::qt, {}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    ASSERT_TRUE(field.waitReady());
    field.focus();
    dictate();
    ASSERT_TRUE(m_notifications.waitForCount(1, 60000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(0).summary, "Dictation not typed");
    EXPECT_EQ(m_notifications.notifications().at(0).body.toStdString(),
              "The clipboard kept changing hands: other programs took it back each time the text was put there.\n"
              "It is kept in the recordings page.");
    testutil::spin(3000);
    EXPECT_EQ(m_notifications.notifications().size(), 1);
    EXPECT_EQ(field.value(), "");
    EXPECT_FALSE(field.valuesSeen().join('\n').contains("fighter")) << field.valuesSeen().join('\n').toStdString();
    EXPECT_GT(first.takenBack() + second.takenBack(), 0);
}

// The user goes to another application while a large copy is saved: the dictation goes into the window now in front,
// once, the user is told what happened, and the copy comes back byte for byte.
TEST_F(DictationDesktop, FocusMovedDuringTheSaveTypesIntoTheWindowNowInFrontAndTellsIt)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    using Owner = testutil::PacedSelectionOwner;
    const QByteArray copy = numberedLines("copied before", 3 * 1024 * 1024);
    Owner owner(copy, Owner::AfterPieces::goOn, 0, 60);
    TextTarget first(TextTarget::Toolkit::qt, {}, noBus), second(TextTarget::Toolkit::qt, {}, noBus);
    ASSERT_TRUE(first.waitReady());
    ASSERT_TRUE(second.waitReady());
    first.focus();
    dictate();
    ASSERT_TRUE(testutil::waitUntil([&] { return owner.given() >= 3; }, 30000)) << m_log.join('\n').toStdString();
    second.focus();
    EXPECT_TRUE(second.waitForValue(kSentence, 30000)) << second.value().toStdString() << "\n"
                                                        << m_log.join('\n').toStdString();
    ASSERT_TRUE(waitForLog("✅ Finished inserting text", 30000)) << m_log.join('\n').toStdString();
    ASSERT_TRUE(m_notifications.waitForCount(1)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(0).summary, "Dictation typed into another window");
    QByteArray back;
    EXPECT_TRUE(testutil::waitUntil([&] { return (back = selectionBytes("clipboard")) == copy; }))
        << back.size() << " bytes back of " << copy.size();
    testutil::spin(1000);
    EXPECT_EQ(second.value(), kSentence);
    EXPECT_EQ(first.value(), "");
    EXPECT_EQ(m_notifications.notifications().size(), 1);
}

// Another program holds the X server (a window manager, a screenshot or screen-lock tool) while a copy is saved: the
// paste waits for it, the dictation is typed once it lets go, the copy comes back, and nothing is told.
TEST_F(DictationDesktop, AServerHeldDuringTheSaveDelaysTheDictationAndLosesNothing)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    using Owner = testutil::PacedSelectionOwner;
    const QByteArray copy = numberedLines("copied before", 640 * 1024);
    for (const int holdMs : {500, 1500, 5000}) {
        SCOPED_TRACE(holdMs);
        const qsizetype inserted = m_log.count("✅ Finished inserting text");
        const qsizetype told = m_notifications.notifications().size();
        Owner owner(copy, Owner::AfterPieces::goOn, 0, 60);
        TextTarget field(TextTarget::Toolkit::qt, {}, noBus);
        ASSERT_TRUE(field.waitReady());
        field.focus();
        dictate();
        ASSERT_TRUE(testutil::waitUntil([&] { return owner.given() >= 3; }, 30000)) << m_log.join('\n').toStdString();
        {
            // Held from a connection of its own, as another program would.
            Display *holder = XOpenDisplay(nullptr);
            ASSERT_NE(holder, nullptr);
            XGrabServer(holder);
            XSync(holder, False);
            testutil::spin(holdMs);
            XUngrabServer(holder);
            XCloseDisplay(holder);
        }
        QElapsedTimer released;
        released.start();
        EXPECT_TRUE(field.waitForValue(kSentence, 30000)) << field.value().toStdString() << "\n"
                                                           << m_log.join('\n').toStdString();
        RecordProperty("typed_ms_after_release_" + std::to_string(holdMs), int(released.elapsed()));
        ASSERT_TRUE(testutil::waitUntil([&] { return m_log.count("✅ Finished inserting text") > inserted; }, 30000))
            << m_log.join('\n').toStdString();
        QByteArray back;
        EXPECT_TRUE(testutil::waitUntil([&] { return (back = selectionBytes("clipboard")) == copy; }))
            << back.size() << " bytes back of " << copy.size() << "\n" << m_log.join('\n').toStdString();
        testutil::spin(1000);
        EXPECT_EQ(field.value(), kSentence);
        EXPECT_EQ(m_notifications.notifications().size(), told)
            << m_notifications.notifications().value(told).body.toStdString();
    }
}

// Another program holds the X server from before the application in front could read the paste until past the
// paste's deadline: the dictation is typed once the server is let go, the copy comes back, and nothing is told (no
// "left on the clipboard" shown in between).
TEST_F(DictationDesktop, AServerHeldPastTheReadDeadlineDelaysTheDictationAndTellsNothing)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    TextTarget owner(TextTarget::Toolkit::qt, {}, noBus);
    ASSERT_TRUE(owner.waitReady());
    owner.copy({{"text/plain", "copied earlier"}});
    TextTarget field(TextTarget::Toolkit::qt, {}, noBus);
    ASSERT_TRUE(field.waitReady());
    field.focus();
    // Frozen, it reads the paste only once the server is held.
    ASSERT_EQ(::kill(pid_t(field.pid()), SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(pid_t(field.pid()), SIGCONT); });
    dictate();
    ASSERT_TRUE(waitForLog("ℹ️  Falling back to Ctrl+V paste", 30000)) << m_log.join('\n').toStdString();
    // The keys go out well within this (the save of a small copy, then the watchers' 100 ms).
    testutil::spin(1500);
    {
        Display *holder = XOpenDisplay(nullptr);
        ASSERT_NE(holder, nullptr);
        XGrabServer(holder);
        XSync(holder, False);
        resume.dismiss();
        ASSERT_EQ(::kill(pid_t(field.pid()), SIGCONT), 0);
        // Past the 5 s the application has to read the paste, counted from the keys.
        testutil::spin(TextInserter::kReadDeadlineMs);
        XUngrabServer(holder);
        XCloseDisplay(holder);
    }
    EXPECT_TRUE(field.waitForValue(kSentence, 30000)) << field.value().toStdString() << "\n"
                                                       << m_log.join('\n').toStdString();
    EXPECT_TRUE(waitForLog("✅ Pasted using Ctrl+V", 10000)) << m_log.join('\n').toStdString();
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return owner.clipboard().value("text/plain").toString() == "copied earlier"; }));
    testutil::spin(1000);
    EXPECT_EQ(field.value(), kSentence);
    EXPECT_TRUE(m_notifications.notifications().isEmpty()) << m_notifications.notifications().value(0).summary.toStdString();
}

// An application frozen when the paste comes reads it once it runs again, after the deadline: the sentence
// arrives once, the paste counts, the notification that it was left on the clipboard is taken back, and what
// the user had copied comes back.
TEST_F(DictationDesktop, AnApplicationFrozenPastTheDeadlineGetsTheDictationOnceAndTheClipboardBack)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    TextTarget owner(TextTarget::Toolkit::qt, {}, noBus);
    ASSERT_TRUE(owner.waitReady());
    owner.copy({{"text/plain", "copied earlier"}});
    TextTarget frozen(TextTarget::Toolkit::qt, {}, noBus);
    ASSERT_TRUE(frozen.waitReady());
    frozen.focus();
    ASSERT_EQ(::kill(pid_t(frozen.pid()), SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(pid_t(frozen.pid()), SIGCONT); });
    dictate();
    ASSERT_TRUE(m_notifications.waitForCount(1, 30000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(0).summary, "Text left on the clipboard");
    resume.dismiss();
    ASSERT_EQ(::kill(pid_t(frozen.pid()), SIGCONT), 0);

    EXPECT_TRUE(frozen.waitForValue(kSentence, 10000)) << frozen.value().toStdString();
    EXPECT_TRUE(waitForLog("✅ Pasted using Ctrl+V", 5000)) << m_log.join('\n').toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return m_notifications.closed() == QList<uint>{1}; }));
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return owner.clipboard().value("text/plain").toString() == "copied earlier"; }));
    testutil::spin(TextInserter::kRestoreGraceMs + 500);
    EXPECT_EQ(frozen.value(), kSentence);
}

// Quitting while a paste waits for an application that never reads it (by the session's end, or Ctrl+Q in the
// main window): what the user had copied goes back before the clipboard is handed to the clipboard manager,
// and the log says the paste could not be confirmed.
TEST_F(DictationDesktop, AQuitWhileAPasteWaitsHandsTheClipboardManagerWhatTheUserHadCopied)
{
    testutil::WindowManager wm;
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    const QJsonObject copied{{"text/plain", "copied earlier"}, {"text/html", "<i>copied earlier</i>"}};
    for (const char *quit : {"SIGTERM", "Ctrl+Q"}) {
        SCOPED_TRACE(quit);
        if (m_app.state() == QProcess::NotRunning)
            startApp();
        testutil::FakeClipboardManager manager;
        TextTarget owner(TextTarget::Toolkit::qt, {}, noBus);
        ASSERT_TRUE(owner.waitReady());
        owner.copy(copied);
        TextTarget deaf(TextTarget::Toolkit::qt, {"--ignore-paste"}, noBus);
        ASSERT_TRUE(deaf.waitReady());
        deaf.focus();
        dictate();
        ASSERT_TRUE(waitForLog("ℹ️  Falling back to Ctrl+V paste", 30000)) << m_log.join('\n').toStdString();
        // Well inside the time the application has to read it.
        testutil::spin(1500);
        if (QString(quit) == "SIGTERM") {
            ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGTERM), 0);
        } else {
            QString window;
            ASSERT_TRUE(testutil::waitUntil([&] { return !(window = mainWindow()).isEmpty(); }));
            ASSERT_EQ(QProcess::execute("xdotool", {"windowfocus", "--sync", window}), 0);
            ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+q"}), 0);
        }
        ASSERT_TRUE(m_app.waitForFinished(15000)) << m_log.join('\n').toStdString();
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(m_log.contains("⚠️ Quitting before the application in front read the Ctrl+V paste: it can't be "
                                   "confirmed (the text stays in the recording), and the clipboard is put back as it was"))
            << m_log.join('\n').toStdString();
        ASSERT_TRUE(manager.answered()) << m_log.join('\n').toStdString();
        const SelectionContent handed = manager.saved();
        EXPECT_EQ(handed.text(), "copied earlier");
        const auto html = std::find_if(handed.formats.begin(), handed.formats.end(),
                                       [](const SelectionContent::Format &f) { return f.target == "text/html"; });
        EXPECT_TRUE(html != handed.formats.end() && html->data == "<i>copied earlier</i>");
        EXPECT_EQ(deaf.value(), "");
        const QStringList audio = QDir(appDir() + "/recordings").entryList({"*.txt"}, QDir::Files);
        EXPECT_FALSE(audio.isEmpty());
    }
}

// Asks `window` whether its application answers, as a window manager does (_NET_WM_PING); false when no answer
// came within `timeoutMs`.
bool answersPing(Window window, int timeoutMs)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window root = DefaultRootWindow(dpy);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False), ping = XInternAtom(dpy, "_NET_WM_PING", False);
    // Qt answers to the root window, for whoever selects StructureNotify there.
    XSelectInput(dpy, root, StructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = long(window);
    XSendEvent(dpy, window, False, NoEventMask, &event);
    XFlush(dpy);
    bool answered = false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!answered && !deadline.hasExpired()) {
        while (!answered && XPending(dpy)) {
            XEvent reply;
            XNextEvent(dpy, &reply);
            answered = reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                       Atom(reply.xclient.data.l[0]) == ping && Window(reply.xclient.data.l[2]) == window;
        }
        testutil::spin(5);
    }
    XCloseDisplay(dpy);
    return answered;
}

// Another client asks for the clipboard naming the app's own selection window, and the app's main window, as
// the requestor (twice each, so that whatever was started is dropped again), while the app holds a large copy
// of the user's: the first is refused, and nothing of the app changes. The next dictation is typed, the copy comes back byte for byte,
// the window answers all along, and SIGTERM quits.
TEST_F(DictationDesktop, ARequestNamingTheAppsOwnWindowsChangesNothing)
{
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    TextTarget owner(TextTarget::Toolkit::qt, {}, noBus);
    ASSERT_TRUE(owner.waitReady());
    QByteArray copied;
    for (int i = 0; copied.size() < 400 * 1024; ++i)
        copied += "Line " + QByteArray::number(i) + " of what the user copied, too large for one piece.\n";
    owner.copyBytes({{"text/plain", copied}});
    QString window;
    ASSERT_TRUE(testutil::waitUntil([&] { return !(window = mainWindow()).isEmpty(); }));

    const auto dictateInto = [&](int round) {
        SCOPED_TRACE(round);
        TextTarget target(TextTarget::Toolkit::qt, {}, noBus);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        const qsizetype pasted = m_log.count("✅ Pasted using Ctrl+V");
        dictate();
        EXPECT_TRUE(target.waitForValue(kSentence, 30000)) << m_log.join('\n').toStdString();
        EXPECT_TRUE(testutil::waitUntil([&] { return m_log.count("✅ Pasted using Ctrl+V") > pasted; }))
            << m_log.join('\n').toStdString();
        // Put back, and now held by the app.
        QByteArray back;
        EXPECT_TRUE(testutil::waitUntil([&] {
            back = owner.clipboardBytes(TextTarget::Selection::clipboard, 10000).value("text/plain");
            return back == copied;
        })) << back.size() << " bytes back of " << copied.size() << "\n" << m_log.join('\n').toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(dictateInto(1));

    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    auto closeDisplay = qScopeGuard([&] { XCloseDisplay(dpy); });
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False),
               property = XInternAtom(dpy, "PARLIVO_TEST_THEIRS", False);
    const Window selectionWindow = XGetSelectionOwner(dpy, clipboard);
    char *name = nullptr;
    ASSERT_TRUE(XFetchName(dpy, selectionWindow, &name) && QString(name) == "Parlivo selection owner");
    XFree(name);
    for (const Window requestor : {selectionWindow, Window(window.toULongLong())}) {
        for (int i = 0; i < 2; ++i)
            XConvertSelection(dpy, clipboard, utf8, property, requestor, CurrentTime);
    }
    XFlush(dpy);
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return m_log.filter("Refused a selection request naming the selection owner's own window").size() == 2; }))
        << m_log.join('\n').toStdString();

    for (int round = 2; round <= 3; ++round)
        ASSERT_NO_FATAL_FAILURE(dictateInto(round));
    EXPECT_TRUE(answersPing(Window(window.toULongLong()), testutil::busyMachineMs(1000)));

    ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGTERM), 0);
    EXPECT_TRUE(m_app.waitForFinished(testutil::busyMachineMs(5000))) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
}

// Launched again while it runs (an autostart and a click, say): the second launch hands over to the first,
// which shows its window, and exits at once; a dictation is then recorded and typed once.
TEST_F(DictationDesktop, ASecondLaunchShowsTheFirstInstanceAndExits)
{
    // The window is mapped about when the hotkey is armed; on a busy machine the X server may say so later.
    ASSERT_TRUE(testutil::waitUntil([] { return !mainWindow().isEmpty(); }, 5000));
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    closeWindow(window.toULongLong());
    ASSERT_TRUE(testutil::waitUntil([] { return mainWindow().isEmpty(); }, 5000));

    // Launches from the desktop's menu, from a terminal that lost the runtime folder (su, ssh) and from a
    // launcher with a temporary folder of its own all find the first.
    QTemporaryDir otherTmp;
    const QList<QPair<QString, std::function<void(QProcessEnvironment &)>>> launches = {
        {"the same", [](QProcessEnvironment &) {}},
        {"no runtime folder", [](QProcessEnvironment &e) { e.remove("XDG_RUNTIME_DIR"); }},
        {"another temporary folder", [&](QProcessEnvironment &e) { e.insert("TMPDIR", otherTmp.path()); }},
    };
    for (const auto &[name, change] : launches) {
        SCOPED_TRACE(name.toStdString());
        QProcessEnvironment env = m_app.processEnvironment();
        change(env);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(testutil::fixtureProgram("parlivo"));
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        const QString secondLog = QString::fromUtf8(second.readAllStandardOutput());
        EXPECT_EQ(secondLog.trimmed(), "Parlivo is already running: asked it to show its window");
        EXPECT_TRUE(waitForLog("Another launch asked for the main window", 5000)) << m_log.join('\n').toStdString();
        EXPECT_TRUE(testutil::waitUntil([] { return !mainWindow().isEmpty(); }, 5000));
        EXPECT_EQ(m_app.state(), QProcess::Running);
        m_log.removeAll("Another launch asked for the main window");
    }

    ASSERT_NO_FATAL_FAILURE(dictateOnceIntoGtk());
    EXPECT_EQ(m_log.count("Stopped recording, saved to: " +
                          QDir(appDir() + "/recordings").entryInfoList({"*.wav"}, QDir::Files).value(0).filePath()),
              1);
}

// An instance that crashed leaves its socket behind; the next launch is not taken in by it, and answers the
// launch after it.
TEST_F(DictationDesktop, ALaunchAfterACrashStartsAndTakesOverTheSession)
{
    const QString socket = parlivo::singleInstanceBasePath(m_app.processEnvironment().value("DISPLAY")) + ".socket";
    ASSERT_TRUE(QFileInfo::exists(socket)) << socket.toStdString();
    m_app.kill();
    ASSERT_TRUE(m_app.waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(socket));

    startApp();
    // The window is mapped a moment after the hotkey is armed.
    EXPECT_TRUE(testutil::waitUntil([] { return !mainWindow().isEmpty(); }));
    EXPECT_FALSE(m_log.join('\n').contains("A later launch can't bring this one forward")) << m_log.join('\n').toStdString();

    QProcess next;
    next.setProcessEnvironment(m_app.processEnvironment());
    next.start(testutil::fixtureProgram("parlivo"));
    ASSERT_TRUE(next.waitForFinished(10000));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_TRUE(waitForLog("Another launch asked for the main window", 5000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// Started again while the last one is still quitting (a restart from a script: kill, then start) and its quit
// takes a while, ending a whisper-cli that ignores the request to end: the new launch waits for the old
// process to go and then runs as the instance.
TEST_F(DictationDesktop, ALaunchWhileTheLastOneQuitsRunsOnceItHasGone)
{
    QProcessEnvironment plain;
    const qint64 whisper = startWithHangingWhisper("stubborn", &plain);
    ASSERT_GT(whisper, 0) << m_log.join('\n').toStdString();

    QProcess next;
    QString nextLog;
    next.setProcessEnvironment(plain);
    QObject::connect(&next, &QProcess::readyReadStandardOutput, [&] { nextLog += next.readAllStandardOutput(); });
    ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGTERM), 0);
    next.start(testutil::fixtureProgram("parlivo"));
    ASSERT_TRUE(m_app.waitForFinished(10000));
    EXPECT_TRUE(m_log.contains("Quitting on signal 15 (Terminated)")) << m_log.join('\n').toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return nextLog.contains("Keyboard monitoring started (Alt+Super)"); }, 15000))
        << nextLog.toStdString();
    EXPECT_EQ(next.state(), QProcess::Running) << nextLog.toStdString();

    // It is the instance: the launch after it hands over to it.
    QProcess third;
    third.setProcessEnvironment(plain);
    third.start(testutil::fixtureProgram("parlivo"));
    EXPECT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardOutput().toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return nextLog.contains("Another launch asked for the main window"); }))
        << nextLog.toStdString();
    next.kill();
    next.waitForFinished(5000);
    if (!testutil::processEnded(whisper))
        ::kill(pid_t(whisper), SIGKILL);
}

// Dictations spoken while an earlier text is still being transcribed, into an application that takes a
// paste: each text arrives once, in the order spoken, and none is pasted while the hotkey is held for the
// next one; the clipboard of before comes back.
TEST_F(DictationDesktop, DictationsSpokenDuringASlowTranscriptionArePastedOnceEachInOrder)
{
    m_app.kill();
    ASSERT_TRUE(m_app.waitForFinished(5000));
    QProcessEnvironment env = m_app.processEnvironment();
    // Runs 1, 3 and 5 make the texts (2, 4 and 6 the segments); the first is slow.
    env.insert("FAKE_WHISPER_RECORD", m_dir.filePath("runs.jsonl"));
    env.insert("FAKE_WHISPER_SLEEP_MS_RUN1", "1500");
    env.insert("FAKE_WHISPER_SAY_RUN1", "One.");
    env.insert("FAKE_WHISPER_SAY_RUN3", "Two.");
    env.insert("FAKE_WHISPER_SAY_RUN5", "Three.");
    m_app.setProcessEnvironment(env);
    startApp();

    TextTarget target(TextTarget::Toolkit::qt, {}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    ASSERT_TRUE(target.waitReady());
    target.copy({{"text/plain", "copied before"}});
    target.focus();
    dictate();
    // The second is held while the first text arrives and for well over a second after it.
    holdHotkey();
    ASSERT_EQ(QProcess::execute("paplay", {"--device=mic_feed", m_speech}), 0);
    ASSERT_TRUE(waitForLog("🎯 Attempting to insert: 'One....'", 10000)) << m_log.join('\n').toStdString();
    testutil::spin(1500);
    EXPECT_TRUE(target.value().isEmpty()) << target.value().toStdString();
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "super", "alt"}), 0);
    dictate();

    ASSERT_TRUE(target.waitForValue("One.Two.Three.", 30000))
        << target.value().toStdString() << "\n" << m_log.join('\n').toStdString();
    testutil::spin(TextInserter::kRestoreGraceMs + 500);
    EXPECT_EQ(target.value(), "One.Two.Three.");
    EXPECT_EQ(target.clipboard().value("text/plain").toString(), "copied before");
}

// The app ends while whisper-cli works on a dictation and never finishes: quitting at the session's end
// stops it, and a killed app takes it along. The recording stays, untranscribed.
TEST_F(DictationDesktop, AnAppEndedDuringATranscriptionLeavesNoWhisperCli)
{
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        const qint64 whisper = startWithHangingWhisper("1");
        ASSERT_GT(whisper, 0) << m_log.join('\n').toStdString();

        ASSERT_EQ(::kill(pid_t(m_app.processId()), signalNumber), 0);
        ASSERT_TRUE(m_app.waitForFinished(10000));
        if (signalNumber == SIGTERM) {
            EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
            EXPECT_TRUE(m_log.contains("Quitting on signal 15 (Terminated)")) << m_log.join('\n').toStdString();
            EXPECT_TRUE(testutil::processEnded(whisper)) << "whisper-cli " << whisper << " outlived the quit";
        } else {
            EXPECT_TRUE(testutil::waitUntil([&] { return testutil::processEnded(whisper); }, 3000))
                << "whisper-cli " << whisper << " outlived the app";
        }
        if (!testutil::processEnded(whisper))
            ::kill(pid_t(whisper), SIGKILL);
        const QFileInfoList audio = QDir(appDir() + "/recordings").entryInfoList({"*.wav"}, QDir::Files);
        ASSERT_FALSE(audio.isEmpty());
        for (const QFileInfo &wav : audio)
            EXPECT_FALSE(QFile::exists(wav.path() + "/" + wav.completeBaseName() + ".txt"));
    }
}

// Without a tray host the main window is the only way in: Ctrl+Q there, pressed on the keyboard, quits as the
// menu's Quit does (whisper-cli ended, the instance released), and the next launch starts.
TEST_F(DictationDesktop, CtrlQInTheMainWindowQuitsWhereNoTrayShows)
{
    QProcessEnvironment plain;
    const qint64 whisper = startWithHangingWhisper("1", &plain);
    ASSERT_GT(whisper, 0) << m_log.join('\n').toStdString();
    QString window;
    ASSERT_TRUE(testutil::waitUntil([&] { return !(window = mainWindow()).isEmpty(); })) << "opened at launch";

    ASSERT_EQ(QProcess::execute("xdotool", {"windowfocus", "--sync", window}), 0);
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+q"}), 0);
    ASSERT_TRUE(m_app.waitForFinished(15000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_TRUE(testutil::processEnded(whisper)) << "whisper-cli " << whisper << " outlived the quit";
    if (!testutil::processEnded(whisper))
        ::kill(pid_t(whisper), SIGKILL);

    m_app.setProcessEnvironment(plain);
    startApp();
    EXPECT_FALSE(m_log.contains("Parlivo is already running: asked it to show its window"));
    EXPECT_TRUE(testutil::waitUntil([&] { return !mainWindow().isEmpty(); })) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// A launch that cannot go on says why in a notification, not only on an output no one sees when it was
// started from the desktop's menu.
TEST_F(DictationDesktop, ARefusedLaunchSaysWhyInANotification)
{
    const QString base = parlivo::singleInstanceBasePath(m_app.processEnvironment().value("DISPLAY"));
    auto launch = [&] {
        QProcess refused;
        refused.setProcessEnvironment(m_app.processEnvironment());
        refused.start(testutil::fixtureProgram("parlivo"));
        // The notification server answers on this thread's event loop.
        EXPECT_TRUE(testutil::waitUntil([&] { return refused.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(refused.exitCode(), 1);
        return QString::fromUtf8(refused.readAllStandardOutput());
    };

    // The running instance is stuck: it holds the session but does not answer.
    ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGSTOP), 0);
    const QString stuck = launch();
    ::kill(pid_t(m_app.processId()), SIGCONT);
    EXPECT_TRUE(stuck.contains("❌ Parlivo is already running but did not answer: ")) << stuck.toStdString();
    ASSERT_TRUE(m_notifications.waitForCount(1, 5000));
    EXPECT_EQ(m_notifications.notifications().at(0).appName, "Parlivo");
    EXPECT_EQ(m_notifications.notifications().at(0).summary, "Parlivo is already running");
    EXPECT_TRUE(m_notifications.notifications().at(0).body.startsWith("The running Parlivo did not answer: "))
        << m_notifications.notifications().at(0).body.toStdString();

    // The lock can't be taken at all.
    m_app.kill();
    ASSERT_TRUE(m_app.waitForFinished(5000));
    ASSERT_TRUE(QFile::remove(base + ".lock"));
    ASSERT_TRUE(QDir().mkpath(base + ".lock"));
    const QString blocked = launch();
    // A notification server that never answers (this thread, blocked) does not hold the launch up longer than
    // the launch gives a slow one (the start itself takes seconds beside other work).
    QProcess unanswered;
    unanswered.setProcessEnvironment(m_app.processEnvironment());
    QElapsedTimer clock;
    clock.start();
    unanswered.start(testutil::fixtureProgram("parlivo"));
    EXPECT_TRUE(unanswered.waitForFinished(kRefusalNotifyWaitMs + testutil::busyMachineMs(5000)));
    EXPECT_LT(clock.elapsed(), kRefusalNotifyWaitMs + testutil::busyMachineMs(2000));
    EXPECT_EQ(unanswered.exitCode(), 1);
    QDir(base + ".lock").removeRecursively();
    EXPECT_TRUE(blocked.contains("❌ Parlivo cannot start: it could not make sure it runs only once: "))
        << blocked.toStdString();
    ASSERT_TRUE(m_notifications.waitForCount(2, 5000));
    EXPECT_EQ(m_notifications.notifications().at(1).summary, "Parlivo cannot start");
    EXPECT_EQ(m_notifications.notifications().at(1).body,
              "It could not make sure it runs only once: Cannot open " + base + ".lock: Is a directory");

    // An instance started on another computer shows itself on this X server (ssh -X): it can't be asked
    // to show itself from here, and a second one on the same server does not start.
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Window remote = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const QByteArray host = "elsewhere.example";
    const QByteArray socket = "session-localhost_10.socket";
    XChangeProperty(dpy, remote, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(host.constData()), int(host.size()));
    XChangeProperty(dpy, remote, XInternAtom(dpy, "_PARLIVO_INSTANCE_SOCKET", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(socket.constData()), int(socket.size()));
    XSetSelectionOwner(dpy, XInternAtom(dpy, X11InstanceMark::selectionName(::getuid()).constData(), False), remote,
                       CurrentTime);
    XSync(dpy, False);
    const QString elsewhere = launch();
    XCloseDisplay(dpy);
    EXPECT_TRUE(elsewhere.contains(
        "❌ Parlivo is already running on this display, started on another computer: elsewhere.example"))
        << elsewhere.toStdString();
    ASSERT_TRUE(m_notifications.waitForCount(3, 5000));
    EXPECT_EQ(m_notifications.notifications().at(2).summary, "Parlivo is already running");
    EXPECT_EQ(m_notifications.notifications().at(2).body,
              "Parlivo started on elsewhere.example runs on this display already. Quit it there, then start "
              "Parlivo again.");
}

TEST_F(DictationDesktop, AFailedTranscriptionIsToldInANotification)
{
    TextTarget target(TextTarget::Toolkit::gtk);
    ASSERT_TRUE(target.waitReady());
    target.focus();
    const QString program = resources() + "/bin/whisper-cli";
    const QString model = resources() + "/models/ggml-small.bin";

    // A new install: no program.
    ASSERT_TRUE(QFile::remove(program));
    dictate();
    ASSERT_TRUE(m_notifications.waitForCount(1, 20000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(0).appName, "Parlivo");
    EXPECT_EQ(m_notifications.notifications().at(0).summary, "Transcription failed");
    EXPECT_EQ(m_notifications.notifications().at(0).body,
              "whisper-cli not found at: " + program + "\nPut whisper-cli in " + resources() + "/bin (see the README).");

    // The program, but no model.
    ASSERT_TRUE(QFile::link(testutil::fixtureProgram("fake-whisper-cli"), program));
    ASSERT_TRUE(QFile::rename(model, model + ".away"));
    dictate();
    ASSERT_TRUE(m_notifications.waitForCount(2, 20000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(1).body,
              "Model not found at: " + model + "\nPut ggml-small.bin in " + resources() + "/models (see the README).");

    // Both, and a program that fails.
    ASSERT_TRUE(QFile::rename(model + ".away", model));
    ASSERT_TRUE(QFile::remove(program));
    QFile failing(program);
    ASSERT_TRUE(failing.open(QIODevice::WriteOnly));
    failing.write("#!/bin/sh\necho 'whisper_init_from_file: loading model' >&2\n"
                  "echo 'error: failed to initialize whisper context' >&2\nexit 3\n");
    failing.close();
    ASSERT_TRUE(failing.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    dictate();
    ASSERT_TRUE(m_notifications.waitForCount(3, 20000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(2).body,
              "Transcription failed: whisper_init_from_file: loading model\n"
              "error: failed to initialize whisper context");

    // Nothing was typed, and every recording was kept.
    testutil::spin(500);
    EXPECT_TRUE(target.value().isEmpty());
    EXPECT_EQ(QDir(appDir() + "/recordings").entryList({"*.wav"}, QDir::Files).size(), 3);
    EXPECT_EQ(m_notifications.notifications().size(), 3);
}

}  // namespace

namespace {

// The sound server goes away under a dictation and comes back while the keys are still held: the app lives on,
// says the microphone was lost, and types what it heard. While the server is away a dictation is refused with
// the reason; once it is back, dictation works again without a restart.
TEST_F(DictationDesktop, TheSoundServerGoingAwayIsToldAndDictationWorksAgainOnceItIsBack)
{
    testutil::SoundServer server;
    ASSERT_TRUE(server.isValid());
    TextTarget target(TextTarget::Toolkit::gtk);
    ASSERT_TRUE(target.waitReady());
    target.focus();

    holdHotkey();
    ASSERT_EQ(QProcess::execute("paplay", {"--device=mic_feed", m_speech}), 0);
    ASSERT_TRUE(server.kill());
    ASSERT_TRUE(m_notifications.waitForCount(1, 5000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(0).summary, "Recording stopped");
    EXPECT_EQ(m_notifications.notifications().at(0).body,
              "The microphone was lost: The connection to the sound server was lost (Connection terminated)\n"
              "What was recorded until then is kept.");
    ASSERT_TRUE(server.restart());
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "super", "alt"}), 0);
    EXPECT_TRUE(target.waitForValue(kSentence, 30000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running);

    // Away: the dictation is refused, saying why.
    ASSERT_TRUE(server.kill());
    ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "alt", "super"}), 0);
    testutil::spin(300);
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "super", "alt"}), 0);
    ASSERT_TRUE(m_notifications.waitForCount(2, 5000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_notifications.notifications().at(1).summary, "Recording could not start");
    EXPECT_EQ(m_notifications.notifications().at(1).body,
              "Cannot connect to the sound server (Connection refused)\nNothing was recorded.");

    // Back: the next dictation is typed by the same process.
    ASSERT_TRUE(server.restart());
    TextTarget again(TextTarget::Toolkit::gtk);
    ASSERT_TRUE(again.waitReady());
    again.focus();
    dictate();
    EXPECT_TRUE(again.waitForValue(kSentence, 30000)) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running);
    EXPECT_EQ(m_notifications.notifications().size(), 2);
    EXPECT_EQ(QDir(appDir() + "/recordings").entryList({"*.wav"}, QDir::Files).size(), 2);
}

}  // namespace

namespace {

// The app on an X server that is also reached through TCP: the test's key presses, sound and text targets
// go to that server as well.
class DictationOnTcpDisplay : public DictationDesktop
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isValid()) << m_server.error().toStdString();
        m_using.emplace(m_server);
        DictationDesktop::SetUp();
    }

    void TearDown() override
    {
        DictationDesktop::TearDown();
        m_using.reset();
    }

    // Launches the app through `display` and waits for it to end; false (and it is killed) when it runs on.
    bool launchThrough(const QString &display, int *exitCode, QString *output)
    {
        QProcessEnvironment env = m_app.processEnvironment();
        env.insert("DISPLAY", display);
        QProcess launch;
        launch.setProcessEnvironment(env);
        launch.start(testutil::fixtureProgram("parlivo"));
        // A refused launch's notification is answered on this thread's event loop.
        const bool ended = testutil::waitUntil([&] { return launch.state() == QProcess::NotRunning; }, 15000);
        if (!ended) {
            launch.kill();
            launch.waitForFinished(5000);
        }
        *exitCode = launch.exitCode();
        *output = QString::fromUtf8(launch.readAllStandardOutput()).trimmed();
        return ended;
    }

    testutil::TcpXServer m_server;
    std::optional<testutil::UsingXServer> m_using;
};

// One X server reached by other names ("localhost:N", an address of the host): each launch through them
// hands over to the instance running on ":N", and one dictation is recorded and typed once. Stopped, the
// instance still keeps a launch through another name from starting.
TEST_F(DictationOnTcpDisplay, LaunchesThroughOtherNamesOfTheServerHandOver)
{
    const QString number = QString::number(m_server.number());
    for (const QString &display : {"localhost:" + number, "127.0.0.1:" + number + ".0"}) {
        SCOPED_TRACE(display.toStdString());
        int code = -1;
        QString output;
        EXPECT_TRUE(launchThrough(display, &code, &output)) << "a second instance ran: " << output.toStdString();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(output.toStdString(), "Parlivo is already running: asked it to show its window");
        EXPECT_TRUE(waitForLog("Another launch asked for the main window", 5000)) << m_log.join('\n').toStdString();
        m_log.removeAll("Another launch asked for the main window");
    }

    ASSERT_NO_FATAL_FAILURE(dictateOnceIntoGtk());

    ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGSTOP), 0);
    int code = -1;
    QString output;
    const bool ended = launchThrough("localhost:" + number, &code, &output);
    ::kill(pid_t(m_app.processId()), SIGCONT);
    EXPECT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.startsWith("❌ Parlivo is already running but did not answer: ")) << output.toStdString();
}

}  // namespace

namespace {

// The app on an X server of the test's own, which the test takes away as the end of a session does.
class DictationOnLostDisplay : public DictationDesktop
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(useNewServer());
        DictationDesktop::SetUp();
    }

    void TearDown() override
    {
        DictationDesktop::TearDown();
        m_using.reset();
        m_server.reset();
    }

    // A fresh server for the app's next start and for every program the test starts.
    void useNewServer()
    {
        m_server = std::make_unique<testutil::TcpXServer>();
        ASSERT_TRUE(m_server->isValid()) << m_server->error().toStdString();
        m_using.reset();
        m_using.emplace(*m_server);
        const QString display = ":" + QString::number(m_server->number());
        QProcessEnvironment env = m_app.processEnvironment();
        env.insert("DISPLAY", display);
        env.insert("XAUTHORITY", m_server->authority());
        m_app.setProcessEnvironment(env);
    }

    // The name of the window that owns the clipboard now; empty when none does.
    static QString clipboardOwnerName()
    {
        Display *dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return {};
        QString name;
        const Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False));
        char *text = nullptr;
        if (owner != None && XFetchName(dpy, owner, &text) && text)
            name = QString::fromUtf8(text);
        if (text)
            XFree(text);
        XCloseDisplay(dpy);
        return name;
    }

    // Takes the server away; the app ends by itself, soon, with an exit status of its own: never by a
    // signal or an abort.
    void expectCleanEndWhenTheServerGoes()
    {
        ASSERT_TRUE(m_server->kill());
        const bool ended = testutil::waitUntil([&] { return m_app.state() == QProcess::NotRunning; }, 10000);
        const QString errors = QString::fromUtf8(m_app.readAllStandardError());
        ASSERT_TRUE(ended) << "still running\n" << m_log.join('\n').toStdString() << "\n" << errors.toStdString();
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit)
            << "ended by signal " << m_app.exitCode() << "\n" << errors.toStdString();
        EXPECT_TRUE(m_app.exitCode() == 0 || m_app.exitCode() == 1)
            << "exit status " << m_app.exitCode() << "\n" << errors.toStdString();
        for (const char *crash : {"double free", "corruption", "Aborted", "QThread: Destroyed"})
            EXPECT_FALSE(errors.contains(crash)) << errors.toStdString();
        // Qt's own connection may see the loss first and end the process before the app's quit is logged.
        EXPECT_LE(m_log.count("❌ Lost the connection to the X server: quitting"), 1) << m_log.join('\n').toStdString();
    }

    std::unique_ptr<testutil::TcpXServer> m_server;
    std::optional<testutil::UsingXServer> m_using;
};

// At the end of a session the X server goes away under the app, whatever it is doing: it ends once, by
// itself, never by a crash, also while it records, when it holds the clipboard or a transcription runs
// (whisper-cli ends too).
TEST_F(DictationOnLostDisplay, TheServerGoingAwayEndsTheAppCleanly)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("idle, round " + std::to_string(round));
        if (round > 0) {
            ASSERT_NO_FATAL_FAILURE(useNewServer());
            ASSERT_NO_FATAL_FAILURE(startApp());
        }
        ASSERT_NO_FATAL_FAILURE(expectCleanEndWhenTheServerGoes());
    }

    {
        SCOPED_TRACE("recording");
        ASSERT_NO_FATAL_FAILURE(useNewServer());
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_NO_FATAL_FAILURE(holdHotkey());
        ASSERT_NO_FATAL_FAILURE(expectCleanEndWhenTheServerGoes());
    }

    // A target that never reads the paste: the app holds the dictation on the clipboard, while it waits
    // for the read and after it gave up waiting.
    const QStringList noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    for (int round = 0; round < 4; ++round) {
        const bool waiting = round % 2 == 0;
        SCOPED_TRACE(std::string(waiting ? "waiting for the read" : "text left on the clipboard") + ", round " +
                     std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(useNewServer());
        ASSERT_NO_FATAL_FAILURE(startApp());
        const qsizetype notified = m_notifications.notifications().size();
        TextTarget deaf(TextTarget::Toolkit::qt, {"--ignore-paste"}, noBus);
        ASSERT_TRUE(deaf.waitReady());
        deaf.focus();
        dictate();
        if (waiting)
            ASSERT_TRUE(waitForLog("ℹ️  Falling back to Ctrl+V paste")) << m_log.join('\n').toStdString();
        else
            ASSERT_TRUE(m_notifications.waitForCount(notified + 1, 30000)) << m_log.join('\n').toStdString();
        ASSERT_TRUE(testutil::waitUntil([] { return clipboardOwnerName() == "Parlivo selection owner"; }))
            << clipboardOwnerName().toStdString() << "\n" << m_log.join('\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(expectCleanEndWhenTheServerGoes());
    }

    ASSERT_NO_FATAL_FAILURE(useNewServer());
    const qint64 whisper = startWithHangingWhisper("1");
    ASSERT_GT(whisper, 0) << m_log.join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(expectCleanEndWhenTheServerGoes());
    EXPECT_TRUE(testutil::waitUntil([&] { return testutil::processEnded(whisper); }, 3000))
        << "whisper-cli " << whisper << " outlived the app";
    if (!testutil::processEnded(whisper))
        ::kill(pid_t(whisper), SIGKILL);
}

}  // namespace
