// The X11 / AT-SPI / clipboard pieces against real windows of other processes (run inside scripts/desktop).
#include "platform/AtspiFocusSource.h"
#include "platform/Compositing.h"
#include "platform/HotkeySource.h"
#include "platform/QtClipboard.h"
#include "platform/SystemAccessibilityStatus.h"
#include "platform/TextOffsets.h"
#include "platform/X11FrontWindow.h"
#include "platform/X11InstanceMark.h"
#include "platform/XTestKeySender.h"
#include "platform/XkbHotkeySource.h"

#include "support/FakeCompositor.h"
#include "support/QtServerTime.h"
#include "support/TestUtil.h"
#include "support/TextTarget.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

namespace {

using testutil::TextTarget;

void xdotool(const QStringList &args)
{
    // Runs xdotool to completion in a child process; on a non-zero exit the failure message shows
    // the arguments that were passed.
    ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString();
}

TEST(XkbHotkeySource, SeesModifiersWhileAnotherApplicationHasTheFocus)
{
    TextTarget target(TextTarget::Toolkit::gtk);
    ASSERT_TRUE(target.waitReady());
    target.focus();

    XkbHotkeySource source;
    ASSERT_TRUE(source.start());
    QList<unsigned> seen;
    // Records each modifier mask the source reports, in order, so the waits below can look at the
    // latest one.
    QObject::connect(&source, &HotkeySource::modifiersChanged, [&](unsigned m) { seen << m; });

    xdotool({"keydown", "alt"});
    xdotool({"keydown", "super"});
    // Waits for the latest mask to be exactly Alt|Super. Both keys go down, but only a report that
    // holds both counts.
    ASSERT_TRUE(testutil::waitUntil([&] { return !seen.isEmpty() && seen.last() == (HotkeySource::Alt | HotkeySource::Super); }));
    // Only the Alt and Super bits are compared, so any other bits that are set do not matter here.
    EXPECT_EQ(source.currentModifiers() & (HotkeySource::Alt | HotkeySource::Super), HotkeySource::Alt | HotkeySource::Super);
    // Shift is pressed and released before Alt goes up. The next wait then shows that Shift left
    // no trace and that releasing Alt alone leaves just Super.
    xdotool({"keydown", "shift"});
    xdotool({"keyup", "shift"});
    xdotool({"keyup", "alt"});
    // seen.last() is safe here because the wait above has already made seen non-empty.
    ASSERT_TRUE(testutil::waitUntil([&] { return seen.last() == HotkeySource::Super; }));
    xdotool({"keyup", "super"});
    ASSERT_TRUE(testutil::waitUntil([&] { return seen.last() == 0; }));
    EXPECT_EQ(source.currentModifiers(), 0u);
}

// The instance mark on the X server: one holder per user at a time, whose socket, host and process the next
// one reads; given up when the holder goes. Requests for the selection's content are answered (refused), and
// losing it to another client is told.
TEST(X11InstanceMark, OneHolderPerUserFoundByTheNext)
{
    const uid_t user = ::getuid() + 4242;  // not the user of an app on this display
    testutil::LogCapture log;
    InstanceMark::Holder holder;
    // Kept in an optional so the first holder can be destroyed part-way through, which gives up
    // its mark.
    std::optional<X11InstanceMark> first(std::in_place, user);
    ASSERT_EQ(first->take("session-_1.socket", &holder), InstanceMark::Result::Taken);
    // Taking the mark again from the instance that already holds it still reports Taken, not Held.
    EXPECT_EQ(first->take("session-_1.socket", &holder), InstanceMark::Result::Taken);
    X11InstanceMark second(user);
    // The second instance for the same user finds the mark held, and holder is filled in with the
    // first instance's socket, host and pid.
    ASSERT_EQ(second.take("session-localhost_1.socket", &holder), InstanceMark::Result::Held);
    EXPECT_EQ(holder, (InstanceMark::Holder{"session-_1.socket", QSysInfo::machineHostName(), ::getpid()}));
    InstanceMark::Holder none;
    // A mark for a different user is separate, so it can be taken while the first is held.
    EXPECT_EQ(X11InstanceMark(user + 1).take("session-_1.socket", &none), InstanceMark::Result::Taken);

    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Atom selection = XInternAtom(dpy, X11InstanceMark::selectionName(user).constData(), False);
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    // A plain Xlib client asks the holder to convert the mark's selection to STRING into a
    // property on its own window.
    XConvertSelection(dpy, selection, XA_STRING, XInternAtom(dpy, "PARLIVO_TEST", False), window, CurrentTime);
    XFlush(dpy);
    XEvent answer{};
    EXPECT_TRUE(testutil::waitUntil([&] { return XCheckTypedWindowEvent(dpy, window, SelectionNotify, &answer); }))
        << "the holder never answered";
    // A SelectionNotify whose property is None is how the holder refuses the request.
    EXPECT_EQ(answer.xselection.property, Window(None));

    // Destroying the first holder gives up the mark, so the second instance's next take succeeds.
    first.reset();
    EXPECT_EQ(second.take("session-localhost_1.socket", &holder), InstanceMark::Result::Taken);

    // The test's window takes the selection away from the second instance, which should then log
    // that its mark was taken.
    XSetSelectionOwner(dpy, selection, window, CurrentTime);
    XFlush(dpy);
    EXPECT_TRUE(testutil::waitUntil([&] { return log.contains("Another program took this instance's mark"); }));
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
}

TEST(Compositing, FollowsTheOwnerOfTheCompositorSelection)
{
    EXPECT_FALSE(parlivo::compositingManagerRunning()) << "the harness runs no compositor";
    {
        // The fake compositor owns the compositor selection only while it exists, so the check
        // after this block expects false again.
        testutil::FakeCompositor compositor;
        ASSERT_TRUE(compositor.owns());
        EXPECT_TRUE(parlivo::compositingManagerRunning());
    }
    EXPECT_FALSE(parlivo::compositingManagerRunning());
}

TEST(X11FrontWindow, NamesTheFocusedApplication)
{
    TextTarget target(TextTarget::Toolkit::qt);
    ASSERT_TRUE(target.waitReady());
    target.focus();
    X11FrontWindow front;
    // Read after focus() returns, so the front window is the target's own window.
    const FrontWindowInfo info = front.current();
    EXPECT_EQ(info.processId, target.pid());
    EXPECT_TRUE(info.windowClass.contains("qt_text_target")) << info.windowClass.toStdString();
}

TEST(SystemAccessibilityStatus, HarnessHasBusAndXTest)
{
    SystemAccessibilityStatus status;
    EXPECT_TRUE(status.isAccessibilityBusAvailable());
    EXPECT_TRUE(status.isSyntheticInputAvailable());
}

struct ToolkitCase
{
    TextTarget::Toolkit toolkit;
    QStringList args;
    // Label passed to SCOPED_TRACE so a failure shows which toolkit it came from.
    const char *name;
};

// The toolkits count differently (see TextOffsets.h): a wrong count cuts the text short (GTK) or pads it
// with NULs (Qt).
TEST(AtspiFocusSource, InsertsIntoTheFocusedFieldOfEachToolkit)
{
    const QString mixed = QString::fromUtf8(" \u00c4B\u6771\U0001F600");  // 5 code points, 6 UTF-16 units
    AtspiFocusSource focus;
    focus.start();
    struct Case
    {
        const char *name;
        TextTarget::Toolkit toolkit;
        QStringList args;
        const char *toolkitName;
        int caretAfter;
    };
    const Case cases[] = {
        {"gtk entry", TextTarget::Toolkit::gtk, {}, "gtk", 6},
        {"gtk text view", TextTarget::Toolkit::gtk, {"--multiline"}, "gtk", 6},
        {"qt line edit", TextTarget::Toolkit::qt, {}, "Qt", 7},
        {"qt plain text edit", TextTarget::Toolkit::qt, {"--multiline"}, "Qt", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The environment variable turns on Qt's accessibility bridge for the Qt targets, so their
        // fields appear on the bus.
        TextTarget target(c.toolkit, c.args, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
        ASSERT_TRUE(target.waitReady());
        target.focus();
        // Starts every case with the text "ab" and the caret between the two letters. The
        // selection checks below expect start and end to both be 1.
        target.setValue("ab", 1, 1);
        std::unique_ptr<FocusedElement> field;
        // Polled because focus changes reach the source asynchronously. The assignment inside the
        // lambda keeps the element that was found.
        ASSERT_TRUE(testutil::waitUntil([&] { return (field = focus.focusedElement()) != nullptr; }));
        EXPECT_EQ(field->processId(), target.pid());
        EXPECT_EQ(field->toolkitName(), c.toolkitName);
        EXPECT_TRUE(field->isEditableText());
        EXPECT_FALSE(field->isTerminal());
        EXPECT_EQ(field->text(), "ab");
        const auto sel = field->selection();
        ASSERT_TRUE(sel);
        EXPECT_EQ(sel->start, 1);
        EXPECT_EQ(sel->end, 1);

        // Plans the insertion from what the field reported, using the counting rules that match
        // the field's toolkit name.
        const auto plan = parlivo::planInsertion("ab", 1, 0, mixed, parlivo::textRulesForToolkit(field->toolkitName()));
        EXPECT_TRUE(field->insertText(plan->replaceStart, mixed, plan->insertLength));
        EXPECT_TRUE(field->setCaretOffset(plan->caretAfter));
        EXPECT_TRUE(target.waitForValue("a" + mixed + "b"));
        EXPECT_EQ(field->text(), "a" + mixed + "b");
        // Worked example: after "a" plus the mixed text, the caret sits at 1+5=6 in code points
        // (GTK) or 1+6=7 in UTF-16 units (Qt). The caretAfter values in the table encode this
        // difference.
        EXPECT_TRUE(testutil::waitUntil([&] { return target.caret() == c.caretAfter; }, 2000)) << target.caret();
    }
}

TEST(AtspiFocusSource, ForgetsAFieldThatLostTheFocus)
{
    AtspiFocusSource focus;
    focus.start();
    TextTarget first(TextTarget::Toolkit::gtk);
    ASSERT_TRUE(first.waitReady());
    first.focus();
    ASSERT_TRUE(testutil::waitUntil([&] { return focus.focusedElement() != nullptr; }));
    // A window of an application that is not on the accessibility bus takes the focus.
    TextTarget second(TextTarget::Toolkit::qt, {}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    ASSERT_TRUE(second.waitReady());
    second.focus();
    // Once a window that is not on the bus has the focus, the source must report no field at all
    // rather than the stale GTK one.
    EXPECT_TRUE(testutil::waitUntil([&] { return focus.focusedElement() == nullptr; }));
}

TEST(XTestKeySender, PastesIntoAnApplicationWithoutAccessibility)
{
    const QString text = QString::fromUtf8("Grüße 東京 😀");
    for (const ToolkitCase &c : {ToolkitCase{TextTarget::Toolkit::gtk, {}, "gtk"},
                                 ToolkitCase{TextTarget::Toolkit::qt, {}, "qt"}}) {
        SCOPED_TRACE(c.name);
        // Both variables keep the target off the accessibility bus, so only the synthetic Ctrl+V
        // can put text into it.
        TextTarget target(c.toolkit, c.args, {"NO_AT_BRIDGE=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
        ASSERT_TRUE(target.waitReady());
        target.focus();
        QtClipboard clipboard;
        ASSERT_TRUE(testutil::catchUpServerTime(testutil::busyMachineMs(5000)));
        clipboard.setText(text);
        XTestKeySender keys;
        ASSERT_TRUE(keys.isAvailable());
        // With no predicate, the chord goes out at once. The pasted text must then match the
        // clipboard exactly, including the non-ASCII characters.
        ASSERT_EQ(keys.send(KeySender::Chord::ctrlV), KeySender::Result::sent);
        EXPECT_TRUE(target.waitForValue(text));
    }
}

// The sender looks at the keys the server holds, not at what a client last heard: Alt and Super held down by
// another client hold the chord back, and it goes out once they are up.
TEST(XTestKeySender, KeysHeldByAnotherClientHoldTheChordBack)
{
    TextTarget target(TextTarget::Toolkit::qt, {}, {"NO_AT_BRIDGE=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    ASSERT_TRUE(target.waitReady());
    target.focus();
    QtClipboard clipboard;
    ASSERT_TRUE(testutil::catchUpServerTime(testutil::busyMachineMs(5000)));
    clipboard.setText("pasted once");
    XTestKeySender keys;
    ASSERT_TRUE(keys.isAvailable());
    // True when neither Alt nor Super is held. send passes it the mask of keys that the server
    // holds.
    const auto whenUp = [](unsigned held) { return !(held & (HotkeySource::Alt | HotkeySource::Super)); };

    ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "alt", "super"}), 0);
    unsigned seen = 0;
    // This predicate records the mask it was given and returns false while Alt and Super are down,
    // so send reports keysHeld and sends nothing.
    EXPECT_EQ(keys.send(KeySender::Chord::ctrlV, [&](unsigned held) { seen = held; return whenUp(held); }),
              KeySender::Result::keysHeld);
    EXPECT_EQ(seen & (HotkeySource::Alt | HotkeySource::Super), HotkeySource::Alt | HotkeySource::Super);
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "super", "alt"}), 0);
    // With the keys released, the same predicate lets the chord out.
    EXPECT_EQ(keys.send(KeySender::Chord::ctrlV, whenUp), KeySender::Result::sent);
    EXPECT_TRUE(target.waitForValue("pasted once"));
    // After a pause, the value must still be a single "pasted once". This shows the held-back
    // attempt was not sent later as well.
    testutil::spin(300);
    EXPECT_EQ(target.value(), "pasted once");
}

// A copy replaces everything another application had put on the clipboard, and other applications read it.
TEST(QtClipboard, ACopyReplacesWhatAnotherApplicationCopied)
{
    TextTarget other(TextTarget::Toolkit::qt);
    ASSERT_TRUE(other.waitReady());
    // The other application offers two formats, so the check at the end can show that the html
    // format disappears.
    other.copy({{"text/plain", "plain words"}, {"text/html", "<b>bold words</b>"}});

    QtClipboard clipboard;
    for (const QString &text : {QString::fromUtf8("Grüße 東京 😀"), QString("copied again")}) {
        SCOPED_TRACE(text.toStdString());
        // A user's copy follows a click, which brings Qt's server time past the other application's copy.
        ASSERT_TRUE(testutil::catchUpServerTime(testutil::busyMachineMs(5000)));
        clipboard.setText(text);
        // Another client's view follows a change of owner a moment later: poll.
        QJsonObject seen;
        EXPECT_TRUE(testutil::waitUntil([&] {
            seen = other.clipboard();
            return seen.value("text/plain").toString() == text;
        })) << QJsonDocument(seen).toJson().toStdString();
        // The copy replaces the whole previous offer: only the text format remains, and the other
        // application's html is gone.
        EXPECT_FALSE(seen.contains("text/html"));
    }
}

}  // namespace
