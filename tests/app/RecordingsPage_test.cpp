// The recordings page as the main window builds it, over a library on disk before the app's services start:
// driven from the keyboard and read through its accessible interfaces.
#include "app/MainView.h"
#include "dictation/AudioRecorder.h"
#include "pages/recordings/HighlightedTranscriptionView.h"
#include "pages/recordings/PlainTranscriptView.h"
#include "pages/recordings/RecordingDetailView.h"
#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingListView.h"
#include "pages/recordings/RecordingRowView.h"
#include "pages/recordings/RecordingsView.h"
#include "platform/AppPaths.h"

#include "support/AccessibleTree.h"
#include "support/FakeAudio.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

constexpr char kChildVariable[] = "PARLIVO_TEST_RECORDINGS_PAGE_CHILD";

// The app's services load the library once, when first used: each test runs again in a child process of
// its own, which writes its library first. True in the child.
bool runsInChild(const char *test)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return true;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=RecordingsPage.%1").arg(test)});
    EXPECT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}

// Writes recordings into the folder the app's recorder reads at its start.
class Library
{
public:
    Library()
    {
        testutil::FakeAudioInput input;
        testutil::FakeAudioOutput output;
        AudioRecorder probe(&input, &output, parlivo::documentsDir());
        m_audio = probe.recordingsDirectory();
        m_metadata = probe.metadataDirectory();
    }

    // A recording started at `when`, with its title, its text and, when given, its timed words.
    QString add(const QDateTime &when, const QString &title, const QString &text = {},
                const QStringList &timedWords = {})
    {
        const QString base = QString("recording_%1").arg(when.toSecsSinceEpoch());
        const QString audio = m_audio + "/" + base + ".wav";
        write(audio, "RIFF");
        write(m_metadata + "/" + base + ".json",
              QJsonDocument(QJsonObject{{"title", title}, {"duration", 2}}).toJson());
        if (!text.isEmpty())
            write(m_audio + "/" + base + ".txt", text.toUtf8());
        if (!timedWords.isEmpty()) {
            QJsonArray segments;
            for (int i = 0; i < timedWords.size(); ++i)
                segments.append(QJsonObject{{"text", timedWords[i]}, {"start", i}, {"end", i + 1}});
            write(m_audio + "/" + base + ".segments", QJsonDocument(segments).toJson());
        }
        return audio;
    }

    int files() const { return int(QDir(m_audio).entryList({"*.wav"}, QDir::Files).size()); }

private:
    static void write(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QString m_audio;
    QString m_metadata;
};

// The main window's root view, shown and active, on its recordings page.
struct Window
{
    MainView view;
    RecordingsView *page = nullptr;

    Window()
    {
        view.resize(1200, 750);
        view.show();
        QApplication::setActiveWindow(&view);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        page = qobject_cast<RecordingsView *>(view.currentPage());
    }

    QAccessibleInterface *row(const QString &name) const
    {
        return testutil::findAccessible(page->listView(), name, QAccessible::ListItem);
    }
};

TEST(RecordingsPage, DeleteActsOnlyOnTheFocusedList)
{
    if (!runsInChild("DeleteActsOnlyOnTheFocusedList"))
        return;
    Library library;
    // Ten today, ten yesterday, newest first: "Entry 0" to "Entry 19".
    const QDateTime now = QDateTime(QDate::currentDate(), QTime(20, 0));
    for (int i = 0; i < 20; ++i)
        library.add(now.addDays(-(i / 10)).addSecs(-60 * (i % 10)), QString("Entry %1").arg(i));
    Window w;
    ASSERT_NE(w.page, nullptr);
    RecordingListView *list = w.page->listView();
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_NE(w.row("Entry 9"), nullptr);
    ASSERT_TRUE(w.row("Entry 9")->state().selected);
    ASSERT_TRUE(list->pinnedHeader()->isVisible()) << "the day's header is pinned over the scrolled list";

    // Tab leaves the list for a control that is not the pinned copy of the header; Delete there deletes
    // nothing, and Shift+Tab comes straight back to the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, list->pinnedHeader());
    EXPECT_FALSE(list->isAncestorOf(next));
    QTest::keyClick(next, Qt::Key_Delete);
    QTest::keyClick(next, Qt::Key_F2);
    EXPECT_EQ(library.files(), 20);
    EXPECT_EQ(w.page->titleSheet(), nullptr);
    QTest::keyClick(next, Qt::Key_Backtab);
    EXPECT_TRUE(list->hasFocus());

    // With the list focused, Delete deletes the selected entry and its neighbour takes its place.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(library.files(), 19);
    EXPECT_EQ(w.row("Entry 9"), nullptr);
    QAccessibleInterface *neighbour = w.row("Entry 10");
    ASSERT_NE(neighbour, nullptr);
    EXPECT_TRUE(neighbour->state().selected);
    EXPECT_TRUE(neighbour->state().focused);
    EXPECT_TRUE(list->hasFocus());
    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(listInterface->focusChild(), neighbour);
    ASSERT_NE(w.page->detailView(), nullptr);
    EXPECT_EQ(w.page->detailView()->recording().title, "Entry 10");
}

// A transcript in `words`, shown with its timed words: the first word stands at the right, each next
// word to the left of the one before on its row, as in the plain view of the same text.
void expectReadFromTheRight(Window &w, const QString &timedTitle, const QString &plainTitle, const QStringList &words)
{
    ASSERT_TRUE(testutil::doDefaultAction(w.row(timedTitle)));
    HighlightedTranscriptionView *timed = w.page->detailView()->highlightedTranscript();
    ASSERT_NE(timed, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(timed->paragraphDirection(), Qt::RightToLeft);
    const QList<QRectF> frames = timed->wordFrames();
    ASSERT_EQ(frames.size(), words.size());
    EXPECT_NEAR(frames[0].right(), timed->width(), 1.5);
    for (int i = 1; i < frames.size(); ++i) {
        if (frames[i].top() == frames[i - 1].top()) {
            EXPECT_LT(frames[i].right(), frames[i - 1].left()) << i;
        }
    }
    // Read through the accessible text as a screen reader finds it: the first word's characters lie to
    // the right of the second word's.
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(timed)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), words.join(' '));
    EXPECT_GT(text->characterRect(0).left(), text->characterRect(int(words[0].size()) + 1).right());

    ASSERT_TRUE(testutil::doDefaultAction(w.row(plainTitle)));
    auto *plain = w.page->detailView()->findChild<PlainTranscriptView *>("transcriptText");
    ASSERT_NE(plain, nullptr);
    QApplication::processEvents();
    QTextCursor first(plain->document());
    first.setPosition(0);
    EXPECT_NEAR(plain->cursorRect(first).x(), plain->viewport()->width(), 4) << "the plain view starts at the right";
}

TEST(RecordingsPage, RightToLeftTranscriptsReadFromTheRight)
{
    if (!runsInChild("RightToLeftTranscriptsReadFromTheRight"))
        return;
    Library library;
    const QStringList hebrew{"שלום,", "זהו", "ניסיון", "של", "Parlivo", "עם", "3", "מילים."};
    const QStringList arabic{"مرحبا،", "هذا", "اختبار", "قصير", "للنص", "المكتوب."};
    const QDateTime now = QDateTime(QDate::currentDate(), QTime(12, 0));
    library.add(now, "Hebrew timed", hebrew.join(' '), hebrew);
    library.add(now.addSecs(-60), "Hebrew plain", hebrew.join(' '));
    library.add(now.addSecs(-120), "Arabic timed", arabic.join(' '), arabic);
    library.add(now.addSecs(-180), "Arabic plain", arabic.join(' '));
    Window w;
    ASSERT_NE(w.page, nullptr);
    expectReadFromTheRight(w, "Hebrew timed", "Hebrew plain", hebrew);
    expectReadFromTheRight(w, "Arabic timed", "Arabic plain", arabic);
}

}  // namespace
