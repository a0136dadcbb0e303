// The recordings page as the main window builds it, over a library on disk before the app's services start:
// driven from the keyboard and read through its accessible interfaces.
#include "app/MainView.h"
#include "app/PermissionPrompt.h"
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
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

constexpr char kChildVariable[] = "PARLIVO_TEST_RECORDINGS_PAGE_CHILD";

// The app's services load the library once, when first used: each test runs again in a child process of
// its own, which writes its library first. True in the child.
bool runsInChild()
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return true;
    QString output;
    EXPECT_TRUE(testutil::passesInChild({{kChildVariable, "1"}}, &output)) << output.toStdString();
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
        EXPECT_TRUE(closePermissionPrompt(view));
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
    if (!runsInChild())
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

// Where a row's title line has ink: the columns of its leftmost and rightmost pixels that stand out from the
// row's background, and the rows of pixels inked within a band of columns.
class TitleInk
{
public:
    TitleInk(const QImage &image, const QRect &band, const QColor &background)
        : m_image(image), m_band(band), m_background(background)
    {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (height(x, x) > 0) {
                m_left = std::min(m_left, x);
                m_right = std::max(m_right, x);
            }
        }
    }

    bool empty() const { return m_right < 0; }
    int left() const { return m_left; }
    int right() const { return m_right; }

    // The number of pixel rows holding ink between columns `from` and `to`.
    int height(int from, int to) const
    {
        int top = m_band.bottom() + 1;
        int bottom = m_band.top() - 1;
        for (int x = from; x <= to; ++x) {
            for (int y = m_band.top(); y <= m_band.bottom(); ++y) {
                if (inked(m_image.pixelColor(x, y))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return std::max(0, bottom - top + 1);
    }

private:
    bool inked(const QColor &c) const
    {
        return std::abs(c.red() - m_background.red()) + std::abs(c.green() - m_background.green()) +
                   std::abs(c.blue() - m_background.blue()) > 240;
    }

    QImage m_image;
    QRect m_band;
    QColor m_background;
    int m_left = std::numeric_limits<int>::max();
    int m_right = -1;
};

TEST(RecordingsPage, RowTitlesStandInTheirOwnDirection)
{
    if (!runsInChild())
        return;
    const struct
    {
        QString title;
        bool rightToLeft;
        bool cut;
    } cases[] = {
        {"שלום עולם", true, false},
        {"مرحبا بالعالم", true, false},
        {"3 מילים בעברית", true, false},  // a title takes the direction of its first letter, not of a digit
        {"Weekly sync", false, false},
        {"Parlivo שלום", false, false},
        {QString("שלום עולם ומלואו ").repeated(10), true, true},
        {QString("A very long title for the weekly sync ").repeated(10), false, true},
    };
    Library library;
    const QDateTime now = QDateTime(QDate::currentDate(), QTime(12, 0));
    for (int i = 0; i < int(std::size(cases)); ++i)
        library.add(now.addSecs(-60 * i), cases[i].title);
    Window w;
    ASSERT_NE(w.page, nullptr);
    RecordingListView *list = w.page->listView();
    const auto *model = qobject_cast<const RecordingListModel *>(list->model());
    ASSERT_NE(model, nullptr);
    QApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto device = [ratio](int x) { return int(std::lround(x * ratio)); };
    const int slack = device(3);

    for (int row = 0; row < model->rowCount(); ++row) {
        const EnhancedRecording *entry = model->entry(row);
        if (!entry)
            continue;
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [entry](const auto &c) { return c.title == entry->title; });
        ASSERT_NE(c, std::end(cases));
        SCOPED_TRACE(c->title.left(20).toStdString());
        const auto geometry = RecordingRowDelegate::rowGeometry(list->visualRect(model->index(row)), *entry, false);
        ASSERT_TRUE(geometry.edit);
        // The title's place: from the content's left to the space kept before the buttons.
        const int areaLeft = device(geometry.content.left());
        const int areaRight = device(geometry.edit->left() - 12) - 1;
        const int middle = (areaLeft + areaRight) / 2;
        // The title's line is the upper half of the content; the date's the lower.
        const QRect band(areaLeft, device(geometry.content.top()), areaRight - areaLeft + 1,
                         device(geometry.content.height() / 2));
        const TitleInk ink(image, band, image.pixelColor(device(geometry.card.left() + 4), band.center().y()));
        ASSERT_FALSE(ink.empty());
        if (c->rightToLeft) {
            EXPECT_GE(ink.right(), areaRight - slack) << "starts at the right of its place";
        } else {
            EXPECT_LE(ink.left(), areaLeft + slack) << "starts at the left of its place";
        }
        if (!c->cut) {
            if (c->rightToLeft)
                EXPECT_GT(ink.left(), middle);
            else
                EXPECT_LT(ink.right(), middle);
            continue;
        }
        // Cut at its logical end: the line fills its place but for less than a letter, the ellipsis's low
        // dots stand at the end of the line in reading order, and the letters at its start are as tall as
        // the line's letters.
        const int letter = device(16);
        if (c->rightToLeft)
            EXPECT_LE(ink.left(), areaLeft + letter);
        else
            EXPECT_GE(ink.right(), areaRight - letter);
        const int dots = device(5);
        const int letters = ink.height(ink.left(), ink.right());
        const int atLeft = ink.height(ink.left(), ink.left() + dots);
        const int atRight = ink.height(ink.right() - dots, ink.right());
        const int atEnd = c->rightToLeft ? atLeft : atRight;
        const int atStart = c->rightToLeft ? atRight : atLeft;
        EXPECT_LE(atEnd * 3, letters) << "an ellipsis ends the line";
        EXPECT_GT(atStart * 2, letters) << "a letter starts the line";
    }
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
    if (!runsInChild())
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

// Tab from the list stops at the transcript's scrolling area, which a screen reader announces by a name of
// its own, not the transcript's again.
TEST(RecordingsPage, TabFromTheListReachesTheNamedTranscriptArea)
{
    if (!runsInChild())
        return;
    Library library;
    library.add(QDateTime(QDate::currentDate(), QTime(12, 0)), "Notes", "Remember the milk.");
    Window w;
    ASSERT_NE(w.page, nullptr);
    RecordingListView *list = w.page->listView();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_NE(w.page->detailView(), nullptr);
    auto *transcript = w.page->detailView()->findChild<PlainTranscriptView *>("transcriptText");
    ASSERT_NE(transcript, nullptr);

    QTest::keyClick(list, Qt::Key_Tab);
    auto *area = qobject_cast<QScrollArea *>(QApplication::focusWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->objectName(), "transcriptArea");
    const QString name = QAccessible::queryAccessibleInterface(area)->text(QAccessible::Name);
    EXPECT_EQ(name, "Transcript area");
    EXPECT_NE(name, QAccessible::queryAccessibleInterface(transcript)->text(QAccessible::Name));
}

}  // namespace
