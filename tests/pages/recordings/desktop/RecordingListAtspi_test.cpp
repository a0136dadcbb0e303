// The recordings list as a screen reader on the desktop sees it: another process walks this one over the
// AT-SPI bus (the harness turns accessibility on), finds a row by its title and presses its Delete button.
#include "pages/recordings/RecordingsView.h"

#include "pages/recordings/RecordingListView.h"
#include "pages/recordings/RecordingRowView.h"

#include "../RecordingsTestSupport.h"
#include "support/WindowManager.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Finds, in the application with the given process id, the list item named argv[2] and in it the button
// named argv[3], and runs that button's first action. Prints what it found.
const char *kPressButtonInRow = R"(
import sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
pid, row_name, button_name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
Atspi.set_timeout(2000, 5000)

def find(node, wanted, depth=0):
    if node is None or depth > 60:
        return None
    if wanted(node):
        return node
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), wanted, depth + 1)
        if found is not None:
            return found
    return None

desktop = Atspi.get_desktop(0)
apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
app = next((a for a in apps if a is not None and a.get_process_id() == pid), None)
if app is None:
    sys.exit('no application with pid %d on the bus' % pid)
row = find(app, lambda n: n.get_role() == Atspi.Role.LIST_ITEM and n.get_name() == row_name)
if row is None:
    sys.exit('no list item ' + row_name)
button = find(row, lambda n: n.get_role() == Atspi.Role.PUSH_BUTTON and n.get_name() == button_name)
if button is None:
    sys.exit('no button %s in %s' % (button_name, row_name))
action = button.get_action_iface()
print('actions:', [action.get_action_name(i) for i in range(action.get_n_actions())], flush=True)
action.do_action(0)
print('pressed', flush=True)
)";

// The recordings page over the store, shown.
struct Page
{
    std::optional<EnhancedRecording> selected;
    RecordingsView view;

    explicit Page(recordingstest::Services &s)
        : view({s.recorder.get(), s.transcriber.get(), s.settings.get(), s.session.get(), s.network.get(), &s.output},
               RecordingSelection{[this] { return selected; },
                                  [this](const std::optional<EnhancedRecording> &e) { selected = e; }})
    {
        view.resize(1000, 700);
        view.show();
    }
};

// Prints, for the application with the given process id, the role and name of every object in the focused
// state, one "role: name" a line.
const char *kPrintFocused = R"(
import sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
pid = int(sys.argv[1])
Atspi.set_timeout(2000, 5000)

def walk(node, depth=0):
    if node is None or depth > 60:
        return
    if node.get_state_set().contains(Atspi.StateType.FOCUSED):
        print('%s: %s' % (node.get_role_name(), node.get_name()), flush=True)
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1)

desktop = Atspi.get_desktop(0)
apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
app = next((a for a in apps if a is not None and a.get_process_id() == pid), None)
if app is None:
    sys.exit('no application with pid %d on the bus' % pid)
walk(app)
)";

// What a screen reader finds focused in this process, as "role: name" lines.
QStringList focusedOverAtspi()
{
    QProcess walker;
    walker.setProcessChannelMode(QProcess::MergedChannels);
    walker.start("/usr/bin/python3", {"-c", kPrintFocused, QString::number(QCoreApplication::applicationPid())});
    EXPECT_TRUE(walker.waitForStarted(3000));
    EXPECT_TRUE(testutil::waitUntil([&] { return walker.state() == QProcess::NotRunning; }, 30000));
    const QString output = QString::fromUtf8(walker.readAll()).trimmed();
    EXPECT_EQ(walker.exitCode(), 0) << output.toStdString();
    return output.split('\n', Qt::SkipEmptyParts);
}

TEST(RecordingListAtspi, KeysNeverActOnAPinnedHeaderAndDeleteFocusesTheNeighbour)
{
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
    testutil::WindowManager windowManager;
    recordingstest::Services s;
    testutil::LogCapture log;
    const QDateTime evening(QDate::currentDate(), QTime(20, 0));
    for (int i = 0; i < 20; ++i)
        s.record(evening.addDays(-(i / 10)).addSecs(-60 * (i % 10)), 0.1, QString("Entry %1").arg(i));
    Page page(s);
    RecordingsView &view = page.view;
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    RecordingListView *list = view.listView();
    list->setFocus();
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(list->pinnedHeader()->isVisible());

    // Tab leaves the list for the detail's transcript, not for the copy of the day's header, and Delete there
    // deletes nothing.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->isAncestorOf(QApplication::focusWidget()));
    const QStringList away = focusedOverAtspi();
    EXPECT_FALSE(away.isEmpty());
    EXPECT_FALSE(away.join(' ').contains("push button")) << away.join(" | ").toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(s.recorder->recordings().size(), 20);

    // Back in the list, Delete removes the selected entry and the screen reader finds its neighbour focused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(s.recorder->recordings().size(), 19);
    QApplication::processEvents();
    EXPECT_TRUE(focusedOverAtspi().contains("list item: Entry 10")) << focusedOverAtspi().join(" | ").toStdString();
}

TEST(RecordingListAtspi, AScreenReaderDeletesARecordingThroughItsRowsDeleteButton)
{
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
    recordingstest::Services s;
    testutil::LogCapture log;
    const QDate today = QDate::currentDate();
    const QString first = s.record(QDateTime(today, QTime(9, 0)), 0.25, QString("First"));
    const QString second = s.record(QDateTime(today, QTime(10, 0)), 0.25, QString("Second"));
    Page page(s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.view));

    // The walker runs while this process's event loop answers it.
    QProcess walker;
    walker.setProcessChannelMode(QProcess::MergedChannels);
    walker.start("/usr/bin/python3", {"-c", kPressButtonInRow, QString::number(QCoreApplication::applicationPid()),
                                      "Second", "Delete"});
    ASSERT_TRUE(walker.waitForStarted(3000));
    ASSERT_TRUE(testutil::waitUntil([&] { return walker.state() == QProcess::NotRunning; }, 30000))
        << walker.readAll().toStdString();
    const QString output = QString::fromUtf8(walker.readAll());
    ASSERT_EQ(walker.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("pressed")) << output.toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return !QFileInfo::exists(second); }, 3000)) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(first));
}

}  // namespace
