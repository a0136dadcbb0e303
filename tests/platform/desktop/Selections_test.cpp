// The clipboard and PRIMARY through X11Selections, with other processes owning and reading them, and the front
// window's process as X11FrontWindow tells it (run inside scripts/desktop).
#include "platform/X11FrontWindow.h"
#include "platform/X11SelectionReader.h"
#include "platform/X11Selections.h"

#include "support/Terminal.h"
#include "support/TestUtil.h"
#include "support/TextTarget.h"
#include "support/WindowManager.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <atomic>
#include <memory>
#include <thread>

#include <poll.h>

namespace {

using testutil::TextTarget;

// What a paste gives a save (TextInserter).
constexpr int kSaveBudgetMs = 1000;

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

std::shared_ptr<Saved> startSave(X11Selections &selections, Selection which, int budgetMs)
{
    auto result = std::make_shared<Saved>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    selections.save(which, budgetMs, [result, clock](const SavedSelection &saved) {
        result->saved = saved;
        result->ms = clock->elapsed();
        result->done = true;
    });
    return result;
}

Saved save(X11Selections &selections, Selection which, int budgetMs = kSaveBudgetMs)
{
    const std::shared_ptr<Saved> result = startSave(selections, which, budgetMs);
    EXPECT_TRUE(testutil::waitUntil([&] { return result->done; }, budgetMs + 2000)) << "no answer from save()";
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

        // The app's budget, stretched for a busy machine: idle, the large case takes a fifth of it.
        const Saved saved = save(selections, c.which, testutil::busyMachineMs(kSaveBudgetMs));
        testing::Test::RecordProperty(std::string("save ms, ") + c.name, int(saved.ms));
        EXPECT_TRUE(saved.saved.ownerAnswered);
        EXPECT_TRUE(saved.saved.unsaved.isEmpty()) << saved.saved.unsaved.join(", ").toStdString();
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
// at the end of the budget, empty. The owner answering late, to a reader that has gone, breaks nothing.
TEST(X11Selections, SaveFromAHungOwnerLeavesTheCallerFree)
{
    constexpr int kHangMs = 3000;
    TextTarget other(TextTarget::Toolkit::qt);
    ASSERT_TRUE(other.waitReady());
    other.copy({{"text/plain", "copied before the hang"}});
    X11Selections selections;
    ASSERT_TRUE(testutil::waitUntil([&] { return !selections.isEmpty(Selection::clipboard); }));
    const unsigned long errorsBefore = X11Connection::errorCount();

    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    other.hang(kHangMs);
    sinceTick.start();
    ticker.start();
    const std::shared_ptr<Saved> saved = startSave(selections, Selection::clipboard, kSaveBudgetMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return saved->done; }, kSaveBudgetMs + 2000));
    ticker.stop();
    RecordProperty("longest gap ms", int(longestGapMs));
    RecordProperty("save ms", int(saved->ms));
    EXPECT_LT(longestGapMs, 500);
    EXPECT_FALSE(saved->saved.ownerAnswered);
    EXPECT_TRUE(saved->saved.content.isEmpty());
    EXPECT_LT(saved->ms, 2 * kSaveBudgetMs);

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

// A desktop's clipboard manager: it owns CLIPBOARD_MANAGER, and when an owner that goes away asks it to save
// the clipboard (SAVE_TARGETS), it reads every format and then answers.
class FakeClipboardManager
{
public:
    FakeClipboardManager()
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD_MANAGER", False), m_window, CurrentTime);
        XSync(m_display, False);
        m_thread = std::thread([this] { run(); });
    }
    ~FakeClipboardManager()
    {
        m_stop = true;
        m_thread.join();
        XCloseDisplay(m_display);
    }
    bool answered() const { return m_answered; }
    SelectionContent saved() const { return m_saved; }  // read once answered()

private:
    void run()
    {
        const Atom saveTargets = XInternAtom(m_display, "SAVE_TARGETS", False);
        while (!m_stop) {
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, 50);
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != SelectionRequest || event.xselectionrequest.target != saveTargets)
                    continue;
                const XSelectionRequestEvent request = event.xselectionrequest;
                m_saved = X11SelectionReader().read(Selection::clipboard, QDeadlineTimer(5000)).content;
                // Told before the answer goes out: the owner may look as soon as it has it.
                m_answered = true;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.property = request.property;
                reply.xselection.time = request.time;
                XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
                XFlush(m_display);
            }
        }
    }

    Display *m_display = nullptr;
    Window m_window = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answered{false};
    SelectionContent m_saved;
};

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
    FakeClipboardManager manager;
    selections.handOverClipboard(testutil::busyMachineMs(5000));
    ASSERT_TRUE(manager.answered());
    EXPECT_EQ(manager.saved(), held);
}

}  // namespace
