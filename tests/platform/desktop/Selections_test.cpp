// The clipboard and PRIMARY through X11Selections, with other processes owning and reading them, and the front
// window's process as X11FrontWindow tells it (run inside scripts/desktop).
#include "platform/Log.h"
#include "platform/X11FrontWindow.h"
#include "platform/X11IncrTransfers.h"
#include "platform/X11SelectionOwner.h"
#include "platform/X11SelectionReader.h"
#include "platform/X11Selections.h"

#include "support/FakeClipboardManager.h"
#include "support/PacedSelectionOwner.h"
#include "support/Terminal.h"
#include "support/TestUtil.h"
#include "support/TextTarget.h"
#include "support/WindowManager.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

// After Xlib, whose macros (None, Bool) clash with Qt's names.
#include "support/SelectionReply.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>

namespace {

using testutil::PacedSelectionOwner;
using testutil::TextTarget;

// How long a paste lets a save wait for an answer or a piece (TextInserter).
constexpr int kSaveStallMs = 1000;

TextTarget::Selection targetSelection(Selection which)
{
    return which == Selection::primary ? TextTarget::Selection::primary : TextTarget::Selection::clipboard;
}

struct Saved
{
    bool done = false;
    SavedSelection saved;
    qint64 ms = 0;  // from save() to its callback
};

std::shared_ptr<Saved> startSave(X11Selections &selections, Selection which, int stallMs)
{
    auto result = std::make_shared<Saved>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    selections.save(which, stallMs, [result, clock](const SavedSelection &saved) {
        result->saved = saved;
        result->ms = clock->elapsed();
        result->done = true;
    });
    return result;
}

Saved save(X11Selections &selections, Selection which, int stallMs = kSaveStallMs)
{
    const std::shared_ptr<Saved> result = startSave(selections, which, stallMs);
    EXPECT_TRUE(testutil::waitUntil([&] { return result->done; }, stallMs + 2000)) << "no answer from save()";
    return *result;
}

QByteArray formatData(const SelectionContent &content, const QString &target)
{
    for (const SelectionContent::Format &format : content.formats)
        if (format.target == target)
            return format.data;
    return "<missing>";
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

QByteArray repeated(const QByteArray &piece, qsizetype size)
{
    QByteArray out;
    out.reserve(size + piece.size());
    while (out.size() < size)
        out += piece;
    out.truncate(size);
    return out;
}

// The client that made `window`, as the server lists its clients: its resource base.
quint64 clientOfWindow(quint64 window)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 0;
    int count = 0;
    XResClient *clients = nullptr;
    quint64 base = 0;
    XResQueryClients(dpy, &count, &clients);
    for (int i = 0; i < count; ++i)
        if ((window & ~quint64(clients[i].resource_mask)) == clients[i].resource_base)
            base = clients[i].resource_base;
    if (clients)
        XFree(clients);
    XCloseDisplay(dpy);
    return base;
}

// A save of what another process owns, our text in its place, the saved content put back: the other process
// reads every format it had, byte for byte. Large formats go piece by piece (INCR) both ways.
TEST(X11Selections, SaveAndRestoreGiveAnotherProcessEveryFormatBack)
{
    QByteArray allBytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        allBytes[i] = char(i);
    struct Case
    {
        const char *name;
        Selection which;
        QMap<QString, QByteArray> formats;
    };
    const QList<Case> cases = {
        {"small clipboard", Selection::clipboard,
         {{"text/plain", "plain words ✓ naïve"}, {"text/html", "<b>bold</b> words"},
          {"application/x-parlivo-test", allBytes + allBytes}}},
        {"small primary", Selection::primary, {{"text/plain", "selected words"}, {"text/html", "<i>selected</i>"}}},
        {"large clipboard", Selection::clipboard,
         {{"text/plain", repeated("A line of plain text for the clipboard, ünïcödé too.\n", 2 * 1024 * 1024)},
          {"text/html", repeated("<p>A paragraph of <b>html</b>.</p>\n", 1536 * 1024)},
          {"application/x-parlivo-one", randomBytes(1024 * 1024, 1)},
          {"application/x-parlivo-two", randomBytes(2 * 1024 * 1024 + 3, 2)}}},
    };
    TextTarget other(TextTarget::Toolkit::qt);
    ASSERT_TRUE(other.waitReady());
    X11Selections selections;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TextTarget::Selection theirs = targetSelection(c.which);
        other.copyBytes(c.formats, theirs);
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(c.which); }));

        // The app's stall limit, stretched for a busy machine.
        const Saved saved = save(selections, c.which, testutil::busyMachineMs(kSaveStallMs));
        testing::Test::RecordProperty(std::string("save ms, ") + c.name, int(saved.ms));
        EXPECT_TRUE(saved.saved.ownerAnswered);
        EXPECT_TRUE(saved.saved.unsaved().isEmpty()) << saved.saved.unsaved().join(", ").toStdString();
        for (auto it = c.formats.begin(); it != c.formats.end(); ++it)
            EXPECT_TRUE(formatData(saved.saved.content, it.key()) == it.value()) << it.key().toStdString();
        EXPECT_TRUE(formatData(saved.saved.content, "UTF8_STRING") == c.formats.value("text/plain"));
        EXPECT_EQ(saved.saved.content.text(), QString::fromUtf8(c.formats.value("text/plain")));

        ASSERT_TRUE(selections.setText(c.which, "dictated"));
        EXPECT_TRUE(testutil::waitUntil([&] { return other.clipboardBytes(theirs).value("text/plain") == "dictated"; }));
        selections.restore(c.which, saved.saved.content);
        QMap<QString, QByteArray> back;
        const auto allBack = [&] {
            for (auto it = c.formats.begin(); it != c.formats.end(); ++it)
                if (back.value(it.key()) != it.value())
                    return false;
            return true;
        };
        EXPECT_TRUE(testutil::waitUntil([&] {
            back = other.clipboardBytes(theirs, 10000);
            return allBack();
        }));
        for (auto it = c.formats.begin(); it != c.formats.end(); ++it)
            EXPECT_TRUE(back.value(it.key()) == it.value())
                << it.key().toStdString() << ": " << back.value(it.key()).size() << " bytes back of " << it.value().size();
    }
}

// A save from an owner that does not answer costs the caller nothing: its event loop runs on, the answer comes
// at the end of the stall limit, empty. The owner answering late, to a reader that has gone, breaks nothing.
TEST(X11Selections, SaveFromAHungOwnerLeavesTheCallerFree)
{
    constexpr int kHangMs = 3000;
    TextTarget other(TextTarget::Toolkit::qt);
    ASSERT_TRUE(other.waitReady());
    other.copy({{"text/plain", "copied before the hang"}});
    X11Selections selections;
    ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
    const unsigned long errorsBefore = X11Connection::errorCount();

    other.hang(kHangMs);
    testutil::EventLoopGaps gaps;
    const std::shared_ptr<Saved> saved = startSave(selections, Selection::clipboard, kSaveStallMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return saved->done; }, kSaveStallMs + 2000));
    const qint64 longestGapMs = gaps.stop();
    RecordProperty("longest gap ms", int(longestGapMs));
    RecordProperty("save ms", int(saved->ms));
    EXPECT_LT(longestGapMs, 500);
    EXPECT_FALSE(saved->saved.ownerAnswered);
    EXPECT_TRUE(saved->saved.content.isEmpty());
    EXPECT_LT(saved->ms, 2 * kSaveStallMs);

    ASSERT_TRUE(other.waitAwake(kHangMs + 5000));
    const Saved again = save(selections, Selection::clipboard);
    EXPECT_TRUE(again.saved.ownerAnswered);
    EXPECT_EQ(again.saved.content.text(), "copied before the hang");
    ASSERT_TRUE(selections.setText(Selection::clipboard, "dictated"));
    EXPECT_TRUE(testutil::waitUntil([&] { return other.clipboard().value("text/plain").toString() == "dictated"; }));
    EXPECT_EQ(X11Connection::errorCount(), errorsBefore);
}

// Each read of our text is reported with the process that made it; a look at the list of formats, and a read
// of content put back, are not.
TEST(X11Selections, ReportsWhichProcessReadTheText)
{
    TextTarget other(TextTarget::Toolkit::qt);
    ASSERT_TRUE(other.waitReady());
    X11Selections selections;
    QList<std::pair<Selection, SelectionReader>> served;
    QObject::connect(&selections, &PasteSelections::textServed,
                     [&](Selection which, SelectionReader reader) { served.append({which, reader}); });
    // Every read answered so far has been reported: the owner's thread handles a request of ours only after
    // the reads before it, and reports before it goes on.
    const auto reportsArrived = [&] {
        selections.setText(Selection::primary, "to pass the owner's thread");
        QCoreApplication::processEvents();
    };
    const auto xclip = [](const QString &target, qint64 *pid) {
        QProcess process;
        process.start("xclip", {"-o", "-selection", "clipboard", "-t", target});
        EXPECT_TRUE(process.waitForStarted());
        *pid = process.processId();
        EXPECT_TRUE(process.waitForFinished(testutil::busyMachineMs(5000)));
        return process.readAllStandardOutput();
    };
    const auto readers = [&] {
        QList<qint64> pids;
        for (const auto &[which, reader] : served) {
            EXPECT_EQ(which, Selection::clipboard);
            EXPECT_NE(reader.client, 0u);
            pids << reader.processId;
        }
        return pids;
    };

    ASSERT_TRUE(selections.setText(Selection::clipboard, "served text"));
    EXPECT_TRUE(selections.holdsLastSetText(Selection::clipboard));
    qint64 xclipPid = 0;
    EXPECT_TRUE(xclip("TARGETS", &xclipPid).contains("UTF8_STRING"));
    reportsArrived();
    EXPECT_TRUE(served.isEmpty());

    EXPECT_EQ(xclip("UTF8_STRING", &xclipPid), "served text");
    reportsArrived();
    EXPECT_EQ(readers(), QList<qint64>{xclipPid});

    served.clear();
    EXPECT_TRUE(testutil::waitUntil([&] { return other.clipboard().value("text/plain").toString() == "served text"; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !served.isEmpty(); }));
    for (qint64 pid : readers())
        EXPECT_EQ(pid, other.pid());

    // Too large for one piece: reported once the last piece is taken.
    served.clear();
    const QString longText = QString::fromUtf8(repeated("a long dictation ", 1024 * 1024));
    ASSERT_TRUE(selections.setText(Selection::clipboard, longText));
    EXPECT_TRUE(testutil::waitUntil([&] { return other.clipboard().value("text/plain").toString() == longText; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !served.isEmpty(); }));
    for (qint64 pid : readers())
        EXPECT_EQ(pid, other.pid());

    SelectionContent before;
    before.formats = {{"UTF8_STRING", "UTF8_STRING", 8, "put back"}, {"text/plain", "text/plain", 8, "put back"}};
    selections.restore(Selection::clipboard, before);
    EXPECT_FALSE(selections.holdsLastSetText(Selection::clipboard));
    served.clear();
    EXPECT_TRUE(testutil::waitUntil([&] { return other.clipboard().value("text/plain").toString() == "put back"; }));
    EXPECT_EQ(xclip("UTF8_STRING", &xclipPid), "put back");
    reportsArrived();
    EXPECT_TRUE(served.isEmpty());

    ASSERT_TRUE(selections.setText(Selection::clipboard, "ours"));
    EXPECT_TRUE(selections.holdsLastSetText(Selection::clipboard));
    // Qt takes the clipboard at the time of the last event it handled, and the server refuses a time from before
    // our taking it: copy once the other has seen our text, as a user's copy comes with a later key anyway.
    EXPECT_TRUE(testutil::waitUntil([&] { return other.clipboard().value("text/plain").toString() == "ours"; }));
    other.copy({{"text/plain", "theirs"}});
    EXPECT_TRUE(testutil::waitUntil([&] { return !selections.holdsLastSetText(Selection::clipboard); }));
}

Bool isSelectionNotify(Display *, XEvent *event, XPointer)
{
    return event->type == SelectionNotify;
}

// A reader may go as soon as the answer is there (a command-line tool exits): it is named all the same, not left
// unknown (which a paste would take for the application in front).
TEST(X11Selections, NamesAReaderThatLeavesAtOnce)
{
    X11Selections selections;
    QList<SelectionReader> served;
    QObject::connect(&selections, &PasteSelections::textServed,
                     [&](Selection, SelectionReader reader) { served.append(reader); });
    ASSERT_TRUE(selections.setText(Selection::clipboard, "read and gone"));

    // Each read on a connection of its own, closed the moment the answer is there.
    constexpr int kReads = 50;
    for (int i = 0; i < kReads; ++i) {
        Display *dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False);
        const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(dpy, clipboard, utf8, utf8, window, CurrentTime);
        XFlush(dpy);
        const QDeadlineTimer deadline(testutil::busyMachineMs(5000));
        XEvent event;
        bool answered = false;
        while (!(answered = XCheckIfEvent(dpy, &event, isSelectionNotify, nullptr)) && !deadline.hasExpired()) {
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        EXPECT_TRUE(answered && event.xselection.property == utf8);
        XCloseDisplay(dpy);
    }
    ASSERT_TRUE(testutil::waitUntil([&] { return served.size() == kReads; }));
    int unknown = 0;
    for (const SelectionReader &reader : served) {
        EXPECT_NE(reader.client, 0u);
        unknown += reader.processId != QCoreApplication::applicationPid();
    }
    EXPECT_EQ(unknown, 0) << "of " << kReads << " readers";
}

// A Qt read of the clipboard on this process's main thread blocks it until the owner answers, for at most Qt's
// 5 s: the owner answers from its own thread, so the read gets the text, and soon.
TEST(X11Selections, AnsweredToAQtReadInThisProcess)
{
    X11Selections selections;
    for (const auto &[which, mode] : {std::pair{Selection::clipboard, QClipboard::Clipboard},
                                      std::pair{Selection::primary, QClipboard::Selection}}) {
        const QString text = mode == QClipboard::Clipboard ? "for this process" : "selected for this process";
        ASSERT_TRUE(selections.setText(which, text));
        // Qt asks with the time of the last event it handled, and a request from before we took the selection is
        // refused: read again until Qt has caught up (a paste key it handles is later anyway).
        qint64 longestReadMs = 0;
        EXPECT_TRUE(testutil::waitUntil([&] {
            QElapsedTimer clock;
            clock.start();
            const QString read = QGuiApplication::clipboard()->text(mode);
            longestReadMs = std::max(longestReadMs, clock.elapsed());
            return read == text;
        }));
        EXPECT_LT(longestReadMs, 4000);
        RecordProperty(mode == QClipboard::Clipboard ? "clipboard read ms" : "primary read ms", int(longestReadMs));
    }
}

// Large content, given piece by piece.
constexpr qsizetype kLargeBytes = 20 * 1024 * 1024;

QByteArray randomText(qsizetype size, quint32 seed)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \n";
    static_assert(sizeof(letters) - 1 == 64);
    QByteArray out = randomBytes(size + 4, seed);
    out.truncate(size);
    for (char &c : out)
        c = letters[c & 63];
    return out;
}

SelectionContent largeText(quint32 seed)
{
    return {{{"UTF8_STRING", "UTF8_STRING", 8, randomText(kLargeBytes, seed)}}};
}

// Why two byte arrays differ, for a failed comparison.
std::string difference(const QByteArray &got, const QByteArray &expected)
{
    const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return QString("got %1 bytes of %2, first different byte at %3")
        .arg(got.size())
        .arg(expected.size())
        .arg(mismatch.first - got.begin())
        .toStdString();
}

// The app's log lines that contain a text, written from any thread.
class LogLines
{
public:
    explicit LogLines(const QString &needle)
    {
        parlivo::setLogObserver([this, needle](const QString &line) {
            if (!line.contains(needle))
                return;
            QMutexLocker lock(&m_mutex);
            m_lines << line;
        });
    }
    ~LogLines() { parlivo::setLogObserver({}); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

const QString kDropped = QStringLiteral("Dropped a CLIPBOARD transfer");

// All of the clipboard as `xclip -o` gives it.
QByteArray xclipRead()
{
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    EXPECT_TRUE(xclip.waitForFinished(testutil::busyMachineMs(10000)));
    return xclip.readAllStandardOutput();
}

qint64 residentKb(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The state letter of a process (R, S, T, Z...); empty when it is gone.
QByteArray processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1);
}

// Starts an `xclip -o` of the clipboard (kLargeBytes) and stops it (SIGSTOP) once it holds about half. xclip keeps
// a transfer in memory and writes it out at the end: stopped with less than all of it in memory, it is part-way.
// False when it was not stopped part-way.
bool stopPartWay(QProcess &xclip)
{
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    if (!xclip.waitForStarted())
        return false;
    const qint64 pid = xclip.processId();
    // The owner answers from its own thread: this one looks without pause, the transfer takes a tenth of a second.
    const QDeadlineTimer deadline(testutil::busyMachineMs(5000));
    while (!deadline.hasExpired()) {
        const qint64 kb = residentKb(pid);
        if (kb < 0 || testutil::processEnded(pid))
            return false;
        if (kb >= kLargeBytes / 2 / 1024) {
            ::kill(pid_t(pid), SIGSTOP);
            return testutil::waitUntil([&] { return processState(pid) == "T" || testutil::processEnded(pid); }) &&
                   processState(pid) == "T" && residentKb(pid) < kLargeBytes / 1024;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// A reader killed part-way through a large transfer: the next reader (which the server gives the same window
// id, and xclip the same property) gets everything from the first byte, and the transfer left is logged once.
TEST(X11Selections, AReaderKilledPartWayLeavesTheNextReadWhole)
{
    LogLines dropped(kDropped);
    X11Selections selections;
    const SelectionContent content = largeText(7);
    const QByteArray &bytes = content.formats.first().data;
    selections.restore(Selection::clipboard, content);

    constexpr int kRounds = 4;
    int killed = 0;
    for (int attempt = 0; attempt < 3 * kRounds && killed < kRounds; ++attempt) {
        const qsizetype droppedBefore = dropped.lines().size();
        QProcess reader;
        const bool partWay = stopPartWay(reader);
        ::kill(pid_t(reader.processId()), SIGKILL);
        ASSERT_TRUE(reader.waitForFinished(testutil::busyMachineMs(5000)));
        if (!partWay)
            continue;
        ++killed;
        SCOPED_TRACE(killed);
        const QByteArray next = xclipRead();
        EXPECT_TRUE(next == bytes) << difference(next, bytes);
        // Dropped when the window went, before the next request was answered.
        EXPECT_EQ(dropped.lines().size(), droppedBefore + 1) << dropped.lines().join('\n').toStdString();
    }
    EXPECT_EQ(killed, kRounds);
    for (const QString &line : dropped.lines())
        EXPECT_TRUE(line.contains("window") && line.contains("destroyed")) << line.toStdString();
}

// A reader stopped part-way: another reads everything meanwhile; the stopped one's transfer is dropped once
// its limit has passed, and a reader afterwards gets everything as well.
TEST(X11Selections, AStalledReaderIsDroppedAfterItsLimit)
{
    constexpr int kLimitMs = X11IncrTransfers::kStallMs;
    LogLines dropped(kDropped);
    X11Selections selections;
    const SelectionContent content = largeText(11);
    const QByteArray &bytes = content.formats.first().data;
    selections.restore(Selection::clipboard, content);

    QProcess stalled;
    QElapsedTimer sinceStop;
    qsizetype droppedBefore = 0;
    for (int attempt = 0; attempt < 5 && !sinceStop.isValid(); ++attempt) {
        if (stalled.state() != QProcess::NotRunning) {
            ::kill(pid_t(stalled.processId()), SIGKILL);
            stalled.waitForFinished(testutil::busyMachineMs(5000));
        }
        droppedBefore = dropped.lines().size();
        if (stopPartWay(stalled))
            sinceStop.start();
    }
    ASSERT_TRUE(sinceStop.isValid()) << "no xclip was stopped part-way";
    const auto droppedSinceStop = [&] { return dropped.lines().mid(droppedBefore); };

    const QByteArray meanwhile = xclipRead();
    EXPECT_TRUE(meanwhile == bytes) << difference(meanwhile, bytes);
    // Dropped once the limit has passed; a busy machine may run the owner's sweep late.
    EXPECT_TRUE(testutil::waitUntil([&] { return !droppedSinceStop().isEmpty(); },
                                    std::max<int>(0, kLimitMs + 3000 - int(sinceStop.elapsed()))));
    EXPECT_GE(sinceStop.elapsed(), kLimitMs - 1000);
    ASSERT_EQ(droppedSinceStop().size(), 1);
    EXPECT_TRUE(droppedSinceStop().first().contains("no piece for")) << droppedSinceStop().first().toStdString();

    // Its window's end, with the transfer dropped already, is not logged again.
    ::kill(pid_t(stalled.processId()), SIGCONT);
    ::kill(pid_t(stalled.processId()), SIGKILL);
    ASSERT_TRUE(stalled.waitForFinished(testutil::busyMachineMs(5000)));
    const QByteArray afterwards = xclipRead();
    EXPECT_TRUE(afterwards == bytes) << difference(afterwards, bytes);
    EXPECT_EQ(droppedSinceStop().size(), 1);
}

Bool isPropertyNotify(Display *, XEvent *event, XPointer)
{
    return event->type == PropertyNotify;
}

// Reads the clipboard piece by piece into one property of one window, as xclip does, but may ask again part-way.
class IncrReader
{
public:
    IncrReader()
        : m_dpy(XOpenDisplay(nullptr)),
          m_window(XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 1, 1, 0, 0, 0)),
          m_property(XInternAtom(m_dpy, "PARLIVO_TEST_INCR", False))
    {
        XSelectInput(m_dpy, m_window, PropertyChangeMask);
    }
    ~IncrReader() { XCloseDisplay(m_dpy); }

    // Asks for the clipboard as UTF8_STRING; true when the answer is a transfer in pieces, now started.
    bool ask()
    {
        XConvertSelection(m_dpy, XInternAtom(m_dpy, "CLIPBOARD", False), XInternAtom(m_dpy, "UTF8_STRING", False),
                          m_property, m_window, CurrentTime);
        XEvent event;
        if (!waitFor(isSelectionNotify, &event) || event.xselection.property != m_property)
            return false;
        // Pieces of what was asked before are not part of this answer.
        while (XCheckIfEvent(m_dpy, &event, isPropertyNotify, nullptr)) {
        }
        Atom type = None;
        take(&type);
        return type == XInternAtom(m_dpy, "INCR", False);
    }
    // The next piece; empty at the end (or when none comes).
    QByteArray nextPiece()
    {
        for (;;) {
            XEvent event;
            if (!waitFor(isPropertyNotify, &event))
                return {};
            if (event.xproperty.atom == m_property && event.xproperty.state == PropertyNewValue)
                return take(nullptr);
        }
    }
    QByteArray rest()
    {
        QByteArray all;
        for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece())
            all += piece;
        return all;
    }

private:
    QByteArray take(Atom *type)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(m_dpy, m_window, m_property, 0, LONG_MAX / 4, True, AnyPropertyType, &actualType, &format,
                           &items, &after, &data);
        XFlush(m_dpy);
        QByteArray out(reinterpret_cast<const char *>(data), format == 8 ? qsizetype(items) : 0);
        if (data)
            XFree(data);
        if (type)
            *type = actualType;
        return out;
    }
    bool waitFor(Bool (*match)(Display *, XEvent *, XPointer), XEvent *event)
    {
        const QDeadlineTimer deadline(testutil::busyMachineMs(5000));
        while (!XCheckIfEvent(m_dpy, event, match, nullptr)) {
            if (deadline.hasExpired())
                return false;
            pollfd fd{ConnectionNumber(m_dpy), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return true;
    }

    Display *m_dpy;
    Window m_window;
    Atom m_property;
};

// A reader that asks again with the window and property of a transfer it left part-way gets the new answer
// from its first byte; the old transfer is dropped, not continued.
TEST(X11Selections, AskingAgainWithTheSameWindowAndPropertyStartsOver)
{
    LogLines dropped(kDropped);
    X11Selections selections;
    const SelectionContent content = largeText(13);
    const QByteArray &bytes = content.formats.first().data;
    selections.restore(Selection::clipboard, content);

    IncrReader reader;
    ASSERT_TRUE(reader.ask());
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(reader.nextPiece().isEmpty());
    ASSERT_TRUE(reader.ask());
    const QByteArray all = reader.rest();
    EXPECT_TRUE(all == bytes) << difference(all, bytes);
    ASSERT_EQ(dropped.lines().size(), 1);
    EXPECT_TRUE(dropped.lines().first().contains("new request")) << dropped.lines().first().toStdString();
}

// A save gives up on an owner that stops part-way through a large format, or goes away, and keeps nothing of that
// format. The owner going on later with what it had begun never writes it into the next save, even when that
// save's reader gets the same window id from the server.
TEST(X11Selections, ASaveGivenUpPartWayLeavesTheNextSaveWhole)
{
    const QByteArray bytes = randomText(1024 * 1024, 17);
    for (const auto after : {PacedSelectionOwner::AfterPieces::stall, PacedSelectionOwner::AfterPieces::leave}) {
        SCOPED_TRACE(after == PacedSelectionOwner::AfterPieces::stall ? "stalls" : "leaves");
        X11Selections selections;
        auto owner = std::make_unique<PacedSelectionOwner>(bytes, after);
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        const Saved first = save(selections, Selection::clipboard);
        ASSERT_TRUE(owner->stopped()) << "the save ended before the owner stopped";
        EXPECT_LT(first.ms, testutil::busyMachineMs(kSaveStallMs) + 1000);
        EXPECT_EQ(formatData(first.saved.content, "UTF8_STRING"), "<missing>");
        EXPECT_EQ(first.saved.stalled, QStringList{"UTF8_STRING"});
        EXPECT_FALSE(first.saved.serverHeld);

        if (after == PacedSelectionOwner::AfterPieces::stall)
            owner->resume();
        else
            owner = std::make_unique<PacedSelectionOwner>(bytes, PacedSelectionOwner::AfterPieces::goOn);
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        const Saved second = save(selections, Selection::clipboard, testutil::busyMachineMs(kSaveStallMs));
        const QByteArray got = formatData(second.saved.content, "UTF8_STRING");
        EXPECT_TRUE(got == bytes) << difference(got, bytes);
    }
}

// An owner that sends a large format at a steady, slow pace (a busy application: 20 MB in pieces of 64 KB over
// several seconds, far longer than the stall limit): the save follows it to its end and keeps every byte, and the
// caller's thread runs on meanwhile.
TEST(X11Selections, ASaveFollowsAnOwnerThatSendsSlowly)
{
    constexpr int kPaceMs = 12;
    const QByteArray bytes = randomText(kLargeBytes, 19);
    X11Selections selections;
    PacedSelectionOwner owner(bytes, PacedSelectionOwner::AfterPieces::goOn, 0, kPaceMs);
    ASSERT_FALSE(selections.isEmpty(Selection::clipboard));

    testutil::EventLoopGaps gaps;
    const std::shared_ptr<Saved> saved = startSave(selections, Selection::clipboard, kSaveStallMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return saved->done; }, 60000));
    const qint64 longestGapMs = gaps.stop();
    RecordProperty("save ms", int(saved->ms));
    RecordProperty("longest gap ms", int(longestGapMs));
    EXPECT_GT(saved->ms, 2 * kSaveStallMs);  // the pace made it long
    EXPECT_LT(longestGapMs, 500);
    EXPECT_TRUE(saved->saved.ownerAnswered);
    EXPECT_TRUE(saved->saved.unsaved().isEmpty()) << saved->saved.unsaved().join(", ").toStdString();
    const QByteArray got = formatData(saved->saved.content, "UTF8_STRING");
    EXPECT_TRUE(got == bytes) << difference(got, bytes);
}

// The selections going (the app quits) while a save follows a long transfer: the save ends at once, and its answer
// never comes.
TEST(X11Selections, ASaveUnderWayEndsWhenTheSelectionsGo)
{
    PacedSelectionOwner owner(randomText(kLargeBytes, 23), PacedSelectionOwner::AfterPieces::goOn, 0, 50);
    auto selections = std::make_unique<X11Selections>();
    const std::shared_ptr<Saved> saved = startSave(*selections, Selection::clipboard, kSaveStallMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return owner.given() >= 3; }));
    QElapsedTimer clock;
    clock.start();
    selections.reset();
    RecordProperty("end ms", int(clock.elapsed()));
    // What the app promises at quit, on the wall clock: well under the transfer's 16 s.
    EXPECT_LT(clock.elapsed(), 2000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(saved->done);
}

// The user copies anew while a save still reads a large copy sent slowly (5 MB at 64 KB every 100 ms): the save
// starts over with the new owner and keeps its copy whole, whether the old owner goes on with the transfer it began
// or drops it. Nothing of the old copy counts as lost.
TEST(X11Selections, ASaveStartsOverWhenTheSelectionChangesHands)
{
    const QByteArray old = randomText(5 * 1024 * 1024, 29);
    const QByteArray fresh = randomText(300 * 1024, 31);
    using Replaced = PacedSelectionOwner::WhenReplaced;
    for (const auto whenReplaced : {Replaced::keepServing, Replaced::dropTransfers}) {
        SCOPED_TRACE(whenReplaced == Replaced::keepServing ? "the old owner goes on" : "the old owner drops it");
        X11Selections selections;
        PacedSelectionOwner oldOwner(old, PacedSelectionOwner::AfterPieces::goOn, 0, 100, "CLIPBOARD", whenReplaced);
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        const std::shared_ptr<Saved> saved = startSave(selections, Selection::clipboard, kSaveStallMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return oldOwner.given() >= 2; }));
        PacedSelectionOwner newOwner(fresh, PacedSelectionOwner::AfterPieces::goOn);
        ASSERT_TRUE(testutil::waitUntil([&] { return saved->done; }, 30000));
        EXPECT_TRUE(testutil::waitUntil([&] { return oldOwner.replaced(); }));
        EXPECT_EQ(saved->saved.ownerChanges, 1);
        EXPECT_TRUE(saved->saved.ownerAnswered);
        EXPECT_TRUE(saved->saved.unsaved().isEmpty()) << saved->saved.unsaved().join(", ").toStdString();
        const QByteArray got = formatData(saved->saved.content, "UTF8_STRING");
        EXPECT_TRUE(got == fresh) << difference(got, fresh);
    }
}

// A selection that keeps changing hands while it is saved: the save starts over a bounded number of times, then
// gives up and says so.
TEST(X11Selections, ASaveStartsOverABoundedNumberOfTimes)
{
    const QByteArray bytes = randomText(5 * 1024 * 1024, 37);
    X11Selections selections;
    std::vector<std::unique_ptr<PacedSelectionOwner>> owners;
    owners.push_back(std::make_unique<PacedSelectionOwner>(bytes, PacedSelectionOwner::AfterPieces::goOn, 0, 100));
    ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
    const std::shared_ptr<Saved> saved = startSave(selections, Selection::clipboard, kSaveStallMs);
    for (int change = 1; change <= PasteSelections::kMaxOwnerChanges + 1; ++change) {
        // The save reads from the newest owner before the next takes over.
        ASSERT_TRUE(testutil::waitUntil([&] { return owners.back()->given() >= 1; })) << "change " << change;
        owners.push_back(std::make_unique<PacedSelectionOwner>(bytes, PacedSelectionOwner::AfterPieces::goOn, 0, 100));
    }
    ASSERT_TRUE(testutil::waitUntil([&] { return saved->done; }, 30000));
    EXPECT_TRUE(saved->saved.keptChanging);
    EXPECT_EQ(saved->saved.ownerChanges, PasteSelections::kMaxOwnerChanges + 1);
    EXPECT_TRUE(saved->saved.content.isEmpty());
}

// A copy made after a save and before the text takes the selection is never taken over, also one made by the same
// window (an application copying anew): the take says so and leaves it. Once that copy is saved, the text goes on.
TEST(X11Selections, TheTextGoesOverNoCopyMadeAfterTheSave)
{
    const QByteArray first = randomText(100 * 1024, 41);
    const QByteArray second = randomText(100 * 1024, 43);
    for (const bool sameWindow : {true, false}) {
        SCOPED_TRACE(sameWindow ? "the same window copies again" : "another application copies");
        X11Selections selections;
        PacedSelectionOwner owner(first, PacedSelectionOwner::AfterPieces::goOn);
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        const Saved before = save(selections, Selection::clipboard);
        ASSERT_TRUE(formatData(before.saved.content, "UTF8_STRING") == first);

        std::unique_ptr<PacedSelectionOwner> other;
        if (sameWindow) {
            owner.takeAgain();
            ASSERT_TRUE(testutil::waitUntil([&] { return owner.tookAgain(); }));
        } else {
            other = std::make_unique<PacedSelectionOwner>(second, PacedSelectionOwner::AfterPieces::goOn);
            ASSERT_TRUE(testutil::waitUntil([&] { return owner.replaced(); }));
        }
        EXPECT_EQ(selections.setTextOver(Selection::clipboard, "dictated", before.saved.origin),
                  PasteSelections::Take::newerCopy);
        EXPECT_FALSE(selections.isOurs(Selection::clipboard));

        const Saved newer = save(selections, Selection::clipboard);
        EXPECT_TRUE(formatData(newer.saved.content, "UTF8_STRING") == (sameWindow ? first : second));
        EXPECT_EQ(selections.setTextOver(Selection::clipboard, "dictated", newer.saved.origin),
                  PasteSelections::Take::taken);
        EXPECT_TRUE(selections.holdsLastSetText(Selection::clipboard));
    }
}

// Another client holding the server grabbed (a window manager, a screenshot or screen-lock tool) for `ms` from its
// construction on, once the grab is in effect.
class ServerHold
{
public:
    explicit ServerHold(int ms)
    {
        m_thread = std::thread([this, ms] {
            Display *dpy = XOpenDisplay(nullptr);
            if (dpy) {
                XGrabServer(dpy);
                XSync(dpy, False);
            }
            m_held = true;
            const QDeadlineTimer until(ms);
            while (dpy && !until.hasExpired() && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (dpy) {
                XUngrabServer(dpy);
                XSync(dpy, False);
                XCloseDisplay(dpy);
            }
            m_over = true;
        });
        while (!m_held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ServerHold()
    {
        m_stop = true;
        m_thread.join();
    }
    bool over() const { return m_over; }

private:
    std::thread m_thread;
    std::atomic<bool> m_held{false}, m_over{false}, m_stop{false};
};

// How long other clients hold the server in the rows below: under the save's stall limit, over it, and well over
// the owner's answer limit and the time stamp's.
const int kHoldsMs[] = {500, 1500, 5000};

// The server held while a save follows a slow owner: nobody could send meanwhile, and the save waits for the server
// and then goes on to the end, whatever the hold's length. Both selections stay as they were.
TEST(X11Selections, ASaveWaitsForAHeldServerAndKeepsEveryByte)
{
    const QByteArray bytes = randomText(3 * 1024 * 1024, 47);
    for (const int holdMs : kHoldsMs) {
        SCOPED_TRACE(QString("held %1 ms").arg(holdMs).toStdString());
        X11Selections selections;
        PacedSelectionOwner owner(bytes, PacedSelectionOwner::AfterPieces::goOn, 0, 20);
        PacedSelectionOwner primary("selected before", PacedSelectionOwner::AfterPieces::goOn, 0, 0, "PRIMARY");
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::primary); }));
        const std::shared_ptr<Saved> saved = startSave(selections, Selection::clipboard, kSaveStallMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return owner.given() >= 3; }));
        {
            testutil::EventLoopGaps gaps;
            ServerHold hold(holdMs);
            ASSERT_TRUE(testutil::waitUntil([&] { return hold.over(); }, holdMs + 10000));
            EXPECT_LT(gaps.stop(), 500);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return saved->done; }, 60000));
        EXPECT_FALSE(saved->saved.serverHeld);
        EXPECT_TRUE(saved->saved.ownerAnswered);
        EXPECT_TRUE(saved->saved.unsaved().isEmpty()) << saved->saved.unsaved().join(", ").toStdString();
        EXPECT_GT(saved->saved.serverHeldMs, 0);
        const QByteArray got = formatData(saved->saved.content, "UTF8_STRING");
        EXPECT_TRUE(got == bytes) << difference(got, bytes);
        EXPECT_FALSE(owner.replaced());
        EXPECT_FALSE(primary.replaced());
    }
}

// The server held while the text takes the clipboard, and again while the saved copy goes back: each waits for the
// server without holding up the caller's thread, and is done once it is released. PRIMARY is left alone.
TEST(X11Selections, TakingAndPuttingBackWaitForAHeldServer)
{
    for (const int holdMs : kHoldsMs) {
        SCOPED_TRACE(QString("held %1 ms").arg(holdMs).toStdString());
        auto took = std::make_shared<std::optional<PasteSelections::Take>>();
        auto back = std::make_shared<std::optional<PasteSelections::Take>>();
        X11Selections selections;
        PacedSelectionOwner owner("copied before", PacedSelectionOwner::AfterPieces::goOn);
        PacedSelectionOwner primary("selected before", PacedSelectionOwner::AfterPieces::goOn, 0, 0, "PRIMARY");
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::primary); }));
        const Saved before = save(selections, Selection::clipboard);
        ASSERT_EQ(formatData(before.saved.content, "UTF8_STRING"), "copied before");
        {
            testutil::EventLoopGaps gaps;
            ServerHold hold(holdMs);
            selections.takeText(Selection::clipboard, "dictated", before.saved.origin,
                                [took](PasteSelections::Take take) { *took = take; });
            ASSERT_TRUE(testutil::waitUntil([&] { return hold.over(); }, holdMs + 10000));
            EXPECT_LT(gaps.stop(), 500);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return took->has_value(); }, 10000));
        EXPECT_EQ(**took, PasteSelections::Take::taken);
        EXPECT_EQ(xclipRead(), "dictated");
        EXPECT_TRUE(selections.holdsLastSetText(Selection::clipboard));
        {
            testutil::EventLoopGaps gaps;
            ServerHold hold(holdMs);
            selections.putBack(Selection::clipboard, before.saved.content, {}, 0,
                               [back](PasteSelections::Take take) { *back = take; });
            ASSERT_TRUE(testutil::waitUntil([&] { return hold.over(); }, holdMs + 10000));
            EXPECT_LT(gaps.stop(), 500);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return back->has_value(); }, 10000));
        EXPECT_EQ(**back, PasteSelections::Take::taken);
        EXPECT_EQ(xclipRead(), "copied before");
        EXPECT_FALSE(primary.replaced());
    }
}

// A server held past the limit: the save gives up and says the server held it, not that the owner stalled; a take
// gives up and says so, and is never done later. What the selection held stays.
TEST(X11Selections, AServerHeldPastTheLimitIsToldAsTheServersDoing)
{
    constexpr int kLimitMs = 2000;
    constexpr int kHoldMs = 3 * kLimitMs;
    {
        X11Selections selections(kLimitMs);
        PacedSelectionOwner owner(randomText(5 * 1024 * 1024, 47), PacedSelectionOwner::AfterPieces::goOn, 0, 20);
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        const std::shared_ptr<Saved> saved = startSave(selections, Selection::clipboard, kSaveStallMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return owner.given() >= 3; }));
        ServerHold hold(kHoldMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return saved->done || hold.over(); }, kHoldMs + 10000));
        EXPECT_TRUE(saved->done) << "the save waited past its limit";
        ASSERT_TRUE(testutil::waitUntil([&] { return saved->done; }, 10000));
        EXPECT_TRUE(saved->saved.serverHeld);
        EXPECT_TRUE(saved->saved.ownerAnswered);
        EXPECT_EQ(saved->saved.stalled, QStringList{"UTF8_STRING"});
        EXPECT_GE(saved->saved.serverHeldMs, kLimitMs);
    }
    {
        auto took = std::make_shared<std::optional<PasteSelections::Take>>();
        X11Selections selections(kLimitMs);
        PacedSelectionOwner owner("copied before", PacedSelectionOwner::AfterPieces::goOn);
        ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
        const Saved before = save(selections, Selection::clipboard);
        {
            ServerHold hold(kHoldMs);
            selections.takeText(Selection::clipboard, "dictated", before.saved.origin,
                                [took](PasteSelections::Take take) { *took = take; });
            ASSERT_TRUE(testutil::waitUntil([&] { return took->has_value() || hold.over(); }, kHoldMs + 10000));
            EXPECT_TRUE(took->has_value()) << "the take waited past its limit";
            ASSERT_TRUE(testutil::waitUntil([&] { return hold.over(); }, kHoldMs + 10000));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return took->has_value(); }, 10000));
        EXPECT_EQ(**took, PasteSelections::Take::serverHeld);
        testutil::spin(300);
        EXPECT_EQ(xclipRead(), "copied before");
        EXPECT_FALSE(selections.isOurs(Selection::clipboard));
        EXPECT_FALSE(owner.replaced());
    }
}

// The server held longer than a reader may take to ask for the next piece of a transfer: the reader could not ask
// meanwhile, and the transfer goes on to its end once the server is released.
TEST(X11Selections, ATransferOutlastsAServerHeldPastItsStallLimit)
{
    LogLines dropped(kDropped);
    X11Selections selections;
    const SelectionContent content = largeText(13);
    const QByteArray &bytes = content.formats.first().data;
    ASSERT_TRUE(selections.restore(Selection::clipboard, content));
    IncrReader reader;
    ASSERT_TRUE(reader.ask());
    QByteArray got = reader.nextPiece();
    ASSERT_FALSE(got.isEmpty());
    {
        ServerHold hold(X11IncrTransfers::kStallMs + 2000);
        ASSERT_TRUE(testutil::waitUntil([&] { return hold.over(); }, X11IncrTransfers::kStallMs + 12000));
    }
    got += reader.rest();
    EXPECT_TRUE(got == bytes) << difference(got, bytes);
    EXPECT_TRUE(dropped.lines().isEmpty()) << dropped.lines().join("\n").toStdString();
}

// A client of its own, in this process, that asks for selections naming any window and property.
class Asker
{
public:
    Asker() : m_dpy(XOpenDisplay(nullptr)) {}
    ~Asker()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    Display *display() const { return m_dpy; }
    Atom atom(const char *name) const { return XInternAtom(m_dpy, name, False); }
    Window newWindow() const { return XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 1, 1, 0, 0, 0); }
    void ask(Window requestor, Atom target, Atom property)
    {
        XConvertSelection(m_dpy, atom("CLIPBOARD"), target, property, requestor, CurrentTime);
        XFlush(m_dpy);
    }
    // Every request made so far has been answered, also those naming a window of another client (whose
    // SelectionNotify goes to that client): the owner answers in order, and one more answer lands on `window`.
    bool answeredUpTo(Window window)
    {
        const Atom done = atom("PARLIVO_TEST_DONE");
        XDeleteProperty(m_dpy, window, done);
        ask(window, atom("TARGETS"), done);
        const QDeadlineTimer deadline(testutil::busyMachineMs(10000));
        while (!longs(window, done).has_value()) {
            if (deadline.hasExpired())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // A property of `window` as 32-bit items, or as bytes for 8-bit ones; nullopt when it is not there.
    std::optional<std::vector<unsigned long>> longs(Window window, Atom property, Atom *type = nullptr)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_dpy, window, property, 0, LONG_MAX / 4, False, AnyPropertyType, &actualType, &format,
                               &items, &after, &data) != Success ||
            actualType == None) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        std::vector<unsigned long> out;
        if (format == 32)
            out.assign(reinterpret_cast<unsigned long *>(data), reinterpret_cast<unsigned long *>(data) + items);
        if (type)
            *type = actualType;
        XFree(data);
        return out;
    }
    QByteArray bytes(Window window, Atom property)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(m_dpy, window, property, 0, LONG_MAX / 4, False, AnyPropertyType, &actualType, &format,
                           &items, &after, &data);
        QByteArray out(reinterpret_cast<const char *>(data), format == 8 ? qsizetype(items) : 0);
        if (data)
            XFree(data);
        return out;
    }

private:
    Display *m_dpy;
};

// Another client may name the owner's own window as the requestor of a large content: the request is refused
// and changes nothing of ours, however often it comes. The owner takes the selection again at once, and gives
// what it holds byte for byte.
TEST(X11Selections, RefusesRequestsNamingItsOwnWindow)
{
    LogLines refused("naming the selection owner's own window");
    X11Selections selections;
    const SelectionContent content = largeText(21);
    const QByteArray &bytes = content.formats.first().data;
    ASSERT_TRUE(selections.setText(Selection::clipboard, "dictated"));
    selections.restore(Selection::clipboard, content);
    Asker asker;
    const Window owner = XGetSelectionOwner(asker.display(), asker.atom("CLIPBOARD"));
    ASSERT_NE(owner, Window(None));
    const Atom property = asker.atom("PARLIVO_TEST_OURS"), utf8 = asker.atom("UTF8_STRING");
    // Twice, so that whatever the first started the second ends.
    for (int round = 0; round < 2; ++round)
        asker.ask(owner, utf8, property);
    ASSERT_TRUE(asker.answeredUpTo(asker.newWindow()));
    EXPECT_EQ(refused.lines().size(), 2) << refused.lines().join('\n').toStdString();
    EXPECT_FALSE(asker.longs(owner, property).has_value());

    // Taken again, at once, and what it holds given whole.
    for (const QString text : {"next dictation", "and the one after"}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(selections.setText(Selection::clipboard, text));
        EXPECT_LT(clock.elapsed(), X11Selections::kOwnerAnswerMs);
        EXPECT_TRUE(selections.holdsLastSetText(Selection::clipboard));
    }
    selections.restore(Selection::clipboard, content);
    const QByteArray back = xclipRead();
    EXPECT_TRUE(back == bytes) << difference(back, bytes);
}

// The end of a transfer gives back the requestor's window exactly what our connection selected on it before.
TEST(X11IncrTransfers, TheEndOfATransferLeavesTheWindowsEventMaskAsItWas)
{
    Asker asker;
    Display *dpy = asker.display();
    const Atom incr = asker.atom("INCR"), property = asker.atom("PARLIVO_TEST_INCR"), utf8 = asker.atom("UTF8_STRING");
    X11IncrTransfers transfers(dpy, incr, 4096);
    const auto maskOf = [&](Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy, window, &attributes);
        return attributes.your_event_mask;
    };
    for (const long before : {long(NoEventMask), long(PropertyChangeMask | KeyPressMask), long(ExposureMask)}) {
        SCOPED_TRACE(before);
        const Window window = asker.newWindow();
        XSelectInput(dpy, window, before);
        X11IncrTransfers::Transfer transfer;
        transfer.requestor = window;
        transfer.property = property;
        transfer.type = utf8;
        transfer.data = QByteArray(10000, 'x');
        transfers.start(transfer);
        EXPECT_EQ(maskOf(window), before | PropertyChangeMask | StructureNotifyMask);
        // Dropped for a new request on the same property, then one taken to its end.
        transfers.requested(window, property);
        EXPECT_EQ(maskOf(window), before);
        transfers.start(transfer);
        while (!transfers.propertyDeleted(window, property)) {
        }
        EXPECT_EQ(maskOf(window), before);
    }
}

// Without a time stamp from the server (another client holds it grabbed), taking a selection fails at its
// deadline, and the caller's thread goes on meanwhile; so does the hand-over at quit. The selection is never
// taken later for that text; once the server answers again, the next text is.
TEST(X11Selections, ATextNotTakenInTimeFailsAloneAndTheNextIsTaken)
{
    X11Selections selections;
    const SelectionContent before{{{"UTF8_STRING", "UTF8_STRING", 8, "copied before"}}};
    ASSERT_TRUE(selections.setText(Selection::clipboard, "dictated"));
    selections.restore(Selection::clipboard, before);
    ASSERT_EQ(xclipRead(), "copied before");

    std::atomic<bool> grabbed{false}, release{false};
    std::thread grabber([&] {
        Display *dpy = XOpenDisplay(nullptr);
        XGrabServer(dpy);
        XSync(dpy, False);
        grabbed = true;
        // Let go in the end in any case: a caller that waits for the owner without a deadline waits that long.
        const QDeadlineTimer longest(4 * X11SelectionOwner::kServerTimeWaitMs);
        while (!release && !longest.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        XUngrabServer(dpy);
        XCloseDisplay(dpy);
    });
    const auto ungrab = [&] {
        release = true;
        if (grabber.joinable())
            grabber.join();
    };
    auto ungrabAtEnd = qScopeGuard(ungrab);
    while (!grabbed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    testutil::EventLoopGaps gaps;
    testutil::spin(50);
    EXPECT_FALSE(selections.setText(Selection::clipboard, "not in time"));
    // While the owner still waits for the server, a second text waits for nothing.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(selections.setText(Selection::primary, "not in time either"));
    EXPECT_LT(clock.elapsed(), 100);
    testutil::spin(X11SelectionOwner::kServerTimeWaitMs);
    // The hand-over at quit waits no longer than it was given, whatever the owner's thread waits for.
    clock.restart();
    selections.handOverClipboard(300);
    EXPECT_LT(clock.elapsed(), 500);
    testutil::spin(50);
    const qint64 longestGapMs = gaps.stop();
    RecordProperty("longest gap ms", int(longestGapMs));
    EXPECT_LT(longestGapMs, 500);

    ungrab();
    EXPECT_FALSE(selections.holdsLastSetText(Selection::clipboard));
    EXPECT_EQ(xclipRead(), "copied before");
    EXPECT_TRUE(testutil::waitUntil([&] { return selections.setText(Selection::clipboard, "the next one"); }));
    EXPECT_EQ(xclipRead(), "the next one");
    selections.restore(Selection::clipboard, before);
    EXPECT_EQ(xclipRead(), "copied before");
}

// MULTIPLE: every pair is answered, converted or with its property set to None, in a list written back whole;
// what it writes has a bound, and a list past the most pairs is refused whole.
TEST(X11Selections, AnswersEveryPairOfAMultipleRequest)
{
    struct Case
    {
        const char *name;
        int pairs;
        qsizetype textBytes;
        int converted;  // pairs converted at most (0: all that can be); -1: the request is refused
    };
    const qsizetype large = 200 * 1024;
    const QList<Case> cases = {
        {"ten thousand small pairs", 10000, 100, 0},
        {"large pairs past the bound", 300, large, int(X11SelectionOwner::kMultipleBytes / large)},
        {"more pairs than answered", int(X11SelectionOwner::kMaxMultiplePairs) + 1, 100, -1},
    };
    LogLines refused("Refused a MULTIPLE request");
    X11Selections selections;
    Asker asker;
    // The reader is another application: a window of this process would be refused.
    TextTarget other(TextTarget::Toolkit::qt);
    ASSERT_TRUE(other.waitReady());
    const Window window = Window(other.windowId());
    const Atom multiple = asker.atom("MULTIPLE"), list = asker.atom("PARLIVO_TEST_LIST"),
               utf8 = asker.atom("UTF8_STRING"), unknown = asker.atom("application/x-parlivo-none"),
               targets = asker.atom("TARGETS"), atomPair = asker.atom("ATOM_PAIR");
    QList<QByteArray> names;
    std::vector<char *> namePointers;
    for (int i = 0; i < 10000; ++i)
        names.append("PARLIVO_TEST_" + QByteArray::number(i));
    for (QByteArray &name : names)
        namePointers.push_back(name.data());
    std::vector<Atom> properties(namePointers.size());
    XInternAtoms(asker.display(), namePointers.data(), int(namePointers.size()), False, properties.data());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = randomText(c.textBytes, quint32(c.pairs));
        ASSERT_TRUE(selections.setText(Selection::clipboard, QString::fromLatin1(text)));
        for (const Atom property : properties)
            XDeleteProperty(asker.display(), window, property);
        // Every third pair asks for a target nobody offers, every seventh names no property.
        std::vector<Atom> pairs;
        int convertible = 0;
        for (int i = 0; i < c.pairs; ++i) {
            const Atom target = i % 3 == 2 ? unknown : i % 3 == 1 && c.textBytes < large ? targets : utf8;
            pairs.push_back(target);
            pairs.push_back(i % 7 == 6 ? None : properties[size_t(i) % properties.size()]);
            convertible += target != unknown && pairs.back() != None;
        }
        for (size_t start = 0; start < pairs.size(); start += 16384)
            XChangeProperty(asker.display(), window, list, atomPair, 32, start == 0 ? PropModeReplace : PropModeAppend,
                            reinterpret_cast<unsigned char *>(pairs.data() + start),
                            int(std::min<size_t>(16384, pairs.size() - start)));
        asker.ask(window, multiple, list);
        ASSERT_TRUE(asker.answeredUpTo(window));
        Atom type = None;
        const std::optional<std::vector<unsigned long>> answered = asker.longs(window, list, &type);
        ASSERT_TRUE(answered.has_value());
        EXPECT_EQ(type, atomPair);
        ASSERT_EQ(answered->size(), pairs.size());
        if (c.converted < 0) {
            // Left as it was asked, and no pair given.
            EXPECT_TRUE(std::equal(pairs.begin(), pairs.end(), answered->begin()));
            EXPECT_FALSE(asker.longs(window, properties[0]).has_value());
            EXPECT_EQ(refused.lines().size(), 1);
            continue;
        }
        int converted = 0, wrong = 0;
        for (size_t i = 0; i < pairs.size(); i += 2) {
            const Atom target = pairs[i], asked = pairs[i + 1], given = (*answered)[i + 1];
            wrong += (*answered)[i] != target;
            if (asked == None || target == unknown) {
                wrong += given != None;
                continue;
            }
            if (given == None)
                continue;
            wrong += given != asked;
            ++converted;
            if (target == utf8)
                wrong += asker.bytes(window, given) != text;
        }
        EXPECT_EQ(wrong, 0);
        if (c.converted == 0)
            EXPECT_EQ(converted, convertible);
        else
            EXPECT_TRUE(converted > 0 && converted <= c.converted) << converted;
    }
}

TEST(X11FrontWindow, TellsATerminalEmulatorByItsPseudoTerminal)
{
    // A class no list of terminals knows.
    testutil::Terminal terminal("xterm", {"-name", "foo", "-class", "Oddterm"});
    ASSERT_TRUE(terminal.waitReadyAndFocus());
    X11FrontWindow front;
    const FrontWindowInfo xterm = front.current();
    EXPECT_EQ(xterm.windowClass, "foo Oddterm");
    EXPECT_EQ(xterm.holdsPseudoTerminal, std::optional<bool>(true));
    EXPECT_EQ(xterm.processId, terminal.pid());
    EXPECT_NE(xterm.client, 0u);

    TextTarget other(TextTarget::Toolkit::qt);
    ASSERT_TRUE(other.waitReady());
    other.focus();
    const FrontWindowInfo qt = front.current();
    EXPECT_TRUE(qt.windowClass.contains("qt_text_target")) << qt.windowClass.toStdString();
    EXPECT_EQ(qt.holdsPseudoTerminal, std::optional<bool>(false));
    EXPECT_EQ(qt.processId, other.pid());
    EXPECT_EQ(qt.client, clientOfWindow(other.windowId()));
    EXPECT_NE(qt.client, xterm.client);
}

// A window that carries no class (nor a pid of its own) is known by the client that made it, with a window
// manager around it and without.
TEST(X11FrontWindow, NamesTheApplicationOfAWindowWithoutAClass)
{
    for (const bool withWindowManager : {false, true}) {
        SCOPED_TRACE(withWindowManager ? "with a window manager" : "without a window manager");
        std::optional<testutil::WindowManager> wm;
        if (withWindowManager)
            wm.emplace();
        TextTarget target(TextTarget::Toolkit::qt);
        ASSERT_TRUE(target.waitReady());
        ASSERT_TRUE(testutil::removeWindowClass(target.windowId()));
        target.focus();
        X11FrontWindow front;
        const FrontWindowInfo info = front.current();
        EXPECT_EQ(info.windowClass, "");
        EXPECT_EQ(info.processId, target.pid());
        EXPECT_EQ(info.client, clientOfWindow(target.windowId()));
        EXPECT_EQ(info.holdsPseudoTerminal, std::optional<bool>(false));
    }
}

// What we hold of the clipboard when the app goes (a clipboard put back after a paste) is handed to the
// desktop's clipboard manager, which the app waits for; without one it goes at once.
TEST(X11Selections, HandsTheClipboardItHoldsToTheClipboardManager)
{
    X11Selections selections;
    QElapsedTimer clock;
    clock.start();
    selections.handOverClipboard(5000);
    EXPECT_LT(clock.elapsed(), 1000);  // no manager: nothing to wait for

    const SelectionContent held{{{"UTF8_STRING", "UTF8_STRING", 8, "copied earlier"},
                                 {"text/html", "text/html", 8, "<i>copied earlier</i>"}}};
    ASSERT_TRUE(selections.setText(Selection::clipboard, "dictated"));
    selections.restore(Selection::clipboard, held);
    testutil::FakeClipboardManager manager;
    selections.handOverClipboard(testutil::busyMachineMs(5000));
    ASSERT_TRUE(manager.answered());
    EXPECT_EQ(manager.saved(), held);
}

}  // namespace
