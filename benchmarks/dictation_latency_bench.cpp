// Time from the release of Alt+Super to the dictated text in another application's field, with a
// whisper-cli that answers at once. The loop waits 0.3 s before transcribing and 0.2 s before typing; the
// rest is what the app itself adds (goal: under 50 ms).
//
// Run inside the test desktop:  scripts/desktop ./build/bin/bench_dictation_latency [rounds] [--timeline]
// --timeline prints, for the first round of each path, when each console line came after the release.
#include "app/DictationLoop.h"

#include "dictation/AudioRecorder.h"
#include "dictation/KeyboardMonitor.h"
#include "dictation/WhisperTranscriber.h"
#include "platform/AtspiFocusSource.h"
#include "platform/Log.h"
#include "platform/PulseAudioInput.h"
#include "platform/PulseAudioOutput.h"
#include "platform/X11Selections.h"
#include "platform/X11FrontWindow.h"
#include "platform/XTestKeySender.h"
#include "platform/XkbHotkeySource.h"
#include "settings/SettingsManager.h"

#include "support/TestUtil.h"
#include "support/TextTarget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kSentence = "Hello from the fake whisper.";

// Presses and releases keys on the X server, as a keyboard would.
class Keyboard
{
public:
    Keyboard() : m_dpy(XOpenDisplay(nullptr)) {}
    ~Keyboard()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool ok() const { return m_dpy; }
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, sym), down, CurrentTime);
        XFlush(m_dpy);
    }

private:
    Display *m_dpy;
};

struct Stats
{
    QList<qint64> samples;
    void print(const char *name) const
    {
        if (samples.isEmpty()) {
            std::printf("%-28s no samples\n", name);
            return;
        }
        QList<qint64> s = samples;
        std::sort(s.begin(), s.end());
        const double median = s.size() % 2 ? s[s.size() / 2] / 1000.0 : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2000.0;
        std::printf("%-28s median %7.1f ms  min %7.1f ms  max %7.1f ms  -> beyond the 500 ms of delays: %5.1f ms "
                    "(median, %lld rounds)\n",
                    name, median, s.first() / 1000.0, s.last() / 1000.0, median - 500.0, qlonglong(s.size()));
    }
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const bool timeline = app.arguments().contains("--timeline");
    Keyboard keyboard;
    if (!keyboard.ok()) {
        std::fprintf(stderr, "needs an X display: run it through scripts/desktop\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString resources = dir.filePath("resources");
    QDir().mkpath(resources + "/bin");
    QDir().mkpath(resources + "/models");
    QDir().mkpath(dir.filePath("Documents"));
    QFile::link(testutil::fixtureProgram("fake-whisper-cli"), resources + "/bin/whisper-cli");
    QFile model(resources + "/models/ggml-small.bin");
    model.open(QIODevice::WriteOnly);
    model.write("dummy");
    model.close();
    // Whatever the microphone hears counts as speech: the fake answers at once.
    qputenv("FAKE_WHISPER_SPEECH_RMS", "-1");

    PulseAudioInput input;
    PulseAudioOutput output;
    XkbHotkeySource hotkeys;
    X11Selections selections;
    XTestKeySender keys;
    AtspiFocusSource focus;
    X11FrontWindow front;
    AudioRecorder recorder(&input, &output, dir.filePath("Documents"));
    WhisperTranscriber transcriber(resources, [] { return QString("auto"); });
    KeyboardMonitor monitor(&hotkeys, {&selections, &keys, &focus, &front, &hotkeys});
    SettingsManager settings(std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat));
    settings.setToneBarEnabled(false);
    settings.setAutoUploadEnabled(false);
    DictationLoop loop({&recorder, &transcriber, &monitor, &settings});
    loop.setupKeyboardMonitor();
    QElapsedTimer clock;
    QStringList lines;
    parlivo::setLogObserver([&](const QString &line) {
        if (clock.isValid())
            lines << QString("%1 ms  %2").arg(clock.nsecsElapsed() / 1e6, 7, 'f', 1).arg(line);
    });

    struct Path
    {
        const char *name;
        testutil::TextTarget::Toolkit toolkit;
        QStringList env;
    };
    const Path paths[] = {
        {"accessibility write (GTK)", testutil::TextTarget::Toolkit::gtk, {}},
        {"accessibility write (Qt)", testutil::TextTarget::Toolkit::qt, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}},
        {"Ctrl+V paste (Qt)", testutil::TextTarget::Toolkit::qt, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"}},
    };
    for (const Path &path : paths) {
        testutil::TextTarget target(path.toolkit, {}, path.env);
        if (!target.waitReady()) {
            std::fprintf(stderr, "%s: target did not start\n", path.name);
            continue;
        }
        target.focus();
        Stats stats;
        for (int round = 0; round < rounds; ++round) {
            target.setValue("", 0, 0);
            keyboard.key(XK_Alt_L, true);
            keyboard.key(XK_Super_L, true);
            testutil::spin(400);
            lines.clear();
            clock.start();
            keyboard.key(XK_Super_L, false);
            keyboard.key(XK_Alt_L, false);
            if (!testutil::waitUntil([&] { return target.value() == kSentence; }, 10000)) {
                std::fprintf(stderr, "%s: round %d: text did not arrive (field: '%s')\n", path.name, round,
                             qPrintable(target.value()));
                continue;
            }
            stats.samples << clock.nsecsElapsed() / 1000;
            if (timeline && round == 0) {
                lines << QString("%1 ms  (text in the field)").arg(clock.nsecsElapsed() / 1e6, 7, 'f', 1);
                std::fprintf(stderr, "--- %s, first round\n%s\n", path.name, qPrintable(lines.join('\n')));
            }
            clock.invalidate();
            // Let the clipboard restore and the transcriber settle before the next round.
            testutil::waitUntil([&] { return !transcriber.isTranscribing(); }, 5000);
            testutil::spin(700);
        }
        stats.print(path.name);
    }
    std::fflush(nullptr);
    _exit(0);
}
