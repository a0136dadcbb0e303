// The recordings list as a screen reader on the desktop sees it: another process walks this one over the
// AT-SPI bus (the harness turns accessibility on), finds a row by its title and presses its Delete button.
#include "pages/recordings/RecordingsView.h"

#include "../RecordingsTestSupport.h"

#include <QApplication>
#include <QProcess>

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

TEST(RecordingListAtspi, AScreenReaderDeletesARecordingThroughItsRowsDeleteButton)
{
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
    recordingstest::Services s;
    testutil::LogCapture log;
    const QDate today = QDate::currentDate();
    const QString first = s.record(QDateTime(today, QTime(9, 0)), 0.25, QString("First"));
    const QString second = s.record(QDateTime(today, QTime(10, 0)), 0.25, QString("Second"));
    std::optional<EnhancedRecording> selected;
    RecordingsServices services{s.recorder.get(), s.transcriber.get(), s.settings.get(), s.session.get(),
                                s.network.get(), &s.output};
    RecordingsView view(services, RecordingSelection{[&] { return selected; },
                                                     [&](const std::optional<EnhancedRecording> &e) { selected = e; }});
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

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
