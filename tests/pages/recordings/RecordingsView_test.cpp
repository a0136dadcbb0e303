/*
 * Widget tests for the recordings page. Each test fills a temporary recordings store through the
 * fixture's Services, then builds a RecordingsView over it with build(). It drives the view with
 * simulated mouse and keyboard input or direct calls, and checks the model's rows, the selection
 * written back through the RecordingSelection callbacks, the detail pane, sheets, menus and files
 * on disk. Click targets come from RecordingRowDelegate::rowGeometry applied to the view's visual
 * rects, so presses land where the delegate draws. Pixel checks measure "ink" against a background
 * with inkIn in logical coordinates, so they hold at any device pixel ratio, and one test reruns
 * itself at other scale factors through runAtScale.
 */
#include "pages/recordings/RecordingsView.h"

#include "pages/recordings/HighlightedTranscriptionView.h"
#include "pages/recordings/LongRecordingView.h"
#include "pages/recordings/PlainTranscriptView.h"
#include "pages/recordings/RecordingDetailView.h"
#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingListView.h"
#include "pages/recordings/RecordingPlayback.h"
#include "pages/recordings/RecordingRowView.h"
#include "pages/recordings/RecordingsStyle.h"
#include "platform/AppAccentColor.h"
#include "settings/SpeechLanguage.h"

#include "RecordingsTestSupport.h"
#include "support/FakeDesktop.h"
#include "support/FullDisk.h"
#include "dictation/TranscriptionFailureNotice.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QProcess>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QSlider>
#include <QUrlQuery>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QAbstractButton>
#include <QDir>

#include <gtest/gtest.h>

using recordingstest::Services;

using recordingstest::deletedSoon;
using recordingstest::openShareMenu;

namespace {

// Reasks openShareMenu after each close, because it returns only the first visible share menu, so
// the loop ends once none shows. The final processEvents lets the closes be handled before the
// next test looks for menus.
void closeMenus()
{
    while (QMenu *menu = openShareMenu())
        menu->close();
    QApplication::processEvents();
}

// Pixels of `image` (logical coordinates `area`) that differ from `background` by more than `tolerance` in any
// channel; their bounding box in logical coordinates.
struct Ink
{
    // Number of device pixels that differ from the background; zero when nothing is drawn in the
    // area.
    int pixels = 0;
    // Bounding box of those pixels, converted back to logical coordinates; with no ink it stays an
    // empty rectangle at the origin.
    QRectF bounds;
};
// Maps the logical area to the device pixels lying wholly inside it. The top-left is rounded up,
// and the exclusive bottom-right is rounded down and then made inclusive. For example, at ratio
// 1.5 a logical span from 3 to 5 (ending before 6) covers device 4.5 to 9, so pixels 5 through 8
// are scanned. Rounding this way keeps antialiased edges of neighbours out of the count.
Ink inkIn(const QImage &image, const QRect &area, const QColor &background, int tolerance = 40)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect device(QPoint(qCeil(area.left() * ratio), qCeil(area.top() * ratio)),
                       QPoint(qFloor((area.right() + 1) * ratio) - 1, qFloor((area.bottom() + 1) * ratio) - 1));
    Ink ink;
    QRect box;
    // Both loops are clamped to the image, so an area that runs partly off the grab is scanned
    // only where pixels exist.
    for (int y = qMax(0, device.top()); y <= qMin(image.height() - 1, device.bottom()); ++y)
        for (int x = qMax(0, device.left()); x <= qMin(image.width() - 1, device.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as ink when any one of red, green or blue is more than `tolerance`
            // away from the background; alpha is not compared.
            if (qAbs(c.red() - background.red()) > tolerance || qAbs(c.green() - background.green()) > tolerance
                || qAbs(c.blue() - background.blue()) > tolerance) {
                ++ink.pixels;
                // Uniting with the null rectangle on the first hit yields just that pixel, and
                // every later hit widens the box.
                box |= QRect(x, y, 1, 1);
            }
        }
    // Dividing by the ratio returns to logical units: at ratio 2, a box starting at device x 10
    // and 4 pixels wide becomes x 5, width 2.
    ink.bounds = QRectF(box.x() / ratio, box.y() / ratio, box.width() / ratio, box.height() / ratio);
    return ink;
}

// Runs `test` again in a child process whose screen has the scale factor `scale`.
void runAtScale(const char *test, const char *scale)
{
    // The child is this same test binary, filtered down to one test. It gets the offscreen
    // platform and QT_SCALE_FACTOR, and the calling test reads that variable to know it is a child
    // and must not spawn more.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_SCALE_FACTOR", scale);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + test});
    // Gives the child up to two minutes. A failed ASSERT here leaves only this helper, so the
    // calling test goes on with the next scale.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << "at scale " << scale << ":\n" << output.toStdString();
    // The exit code alone is not enough: a filter that matches no test still exits with 0, so the
    // pass line for exactly one test is also required.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << "at scale " << scale;
}

// Fixture shared by the page tests. Tests record into `s` first, then call build(); everything
// that reads the view needs build() to have run.
class RecordingsViewTest : public ::testing::Test
{
protected:
    void build()
    {
        // The notifier is passed in so that user-facing notices can be counted, and tests compare
        // against it, as the long-recording sheet check does.
        RecordingsServices services{s.recorder.get(), s.transcriber.get(), s.settings.get(), s.session.get(),
                                    s.network.get(), &s.output, &notifier};
        view = std::make_unique<RecordingsView>(
            services,
            RecordingSelection{[this] { return selected; },
                               [this](const std::optional<EnhancedRecording> &e) {
                                   // The page's selection lives in the fixture: the view reads it
                                   // through the first callback and writes it through the second.
                                   selected = e;
                                   // Counting writes lets a test prove that an action, such as the
                                   // row's share button, never touched the selection, even when it
                                   // wrote back the same value.
                                   ++selectionWrites;
                               }});
        // A fixed size makes the row layout, the scroll ranges and the pixel positions the same on
        // every run. Processing events lets layout settle before rects are queried.
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }

    void TearDown() override { closeMenus(); }

    // Valid only after build(); it dereferences the view's model.
    RecordingListModel &model() { return *view->listModel(); }
    QWidget *viewport() { return view->listView()->viewport(); }

    // The rows shown: "# <heading> <count>" for a day, the row title for an entry.
    QStringList rows()
    {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r) {
            // A header line shows the group's full recording count, so a folded day still reads "#
            // Today 3" while none of its entries are listed.
            if (model().kind(r) == RecordingListModel::RowKind::header)
                out << QString("# %1 %2").arg(model().group(r).dateString()).arg(model().group(r).recordings.size());
            else
                out << recordings::rowTitle(*model().entry(r), *s.recorder);
        }
        return out;
    }
    int rowOf(const QString &path)
    {
        // Headers have no entry, so they are passed over. The result is -1 for a path that is not
        // listed, for example one that was deleted or sits in a folded day.
        for (int r = 0; r < model().rowCount(); ++r)
            if (const EnhancedRecording *e = model().entry(r); e && e->url == path)
                return r;
        return -1;
    }
    // Call only for a path that is listed; it dereferences the entry at rowOf's result without
    // checking it.
    EnhancedRecording entryOf(const QString &path) { return *model().entry(rowOf(path)); }
    // The row's rectangle in viewport coordinates, so it moves as the list scrolls.
    QRect itemRect(int row) { return view->listView()->visualRect(model().index(row)); }
    RecordingRowDelegate::RowGeometry geometry(const QString &path, bool hovering = false)
    {
        const int row = rowOf(path);
        // With `hovering` set, the geometry also carries the trash button's rect, which the hover
        // tests dereference.
        return RecordingRowDelegate::rowGeometry(itemRect(row), *model().entry(row), hovering);
    }
    void click(const QPoint &at) { QTest::mouseClick(viewport(), Qt::LeftButton, {}, at); }
    void hover(const QPoint &at) { QTest::mouseMove(viewport(), at); }
    QDateTime today(int hour, int minute = 0) { return QDateTime(QDate::currentDate(), QTime(hour, minute)); }
    // Noon by default, so the recording falls clearly inside that day.
    QDateTime daysAgo(int days, int hour = 12) { return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, 0)); }

    Services s;
    testutil::FakeNotifier notifier;
    std::optional<EnhancedRecording> selected;
    int selectionWrites = 0;
    // Declared after `s` and `notifier`, so it is destroyed before them and never outlives the
    // recorder or notifier it was built over.
    std::unique_ptr<RecordingsView> view;
    testutil::LogCapture log;
};

TEST_F(RecordingsViewTest, EmptyLibraryShowsTheEmptyStateAndThePlaceholder)
{
    build();
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->listView()->isVisible());
    EXPECT_TRUE(view->placeholder()->isVisible());
    EXPECT_EQ(view->detailView(), nullptr);
    EXPECT_EQ(view->languageMenu()->currentText(), "Auto-detect");
    EXPECT_EQ(view->longRecordingButton()->toolTip(), "Start long recording");

    // While a cloud list loads, a spinner shows and an empty library is not called empty.
    view->setLoadingCloud(true);
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_TRUE(view->findChild<QWidget *>("cloudLoading")->isVisible());
    view->setLoadingCloud(false);
    EXPECT_TRUE(view->emptyState()->isVisible());

    // The first dictation replaces the empty state with the list.
    s.record(today(9), 0.25, QString("Hello"));
    // The dictation reaches the already open view through the recorder, with no rebuild asked for
    // by the test.
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_EQ(rows(), (QStringList{"# Today 1", "Hello"}));
}

TEST_F(RecordingsViewTest, ListsDaysNewestFirstWithTheirEntries)
{
    s.record(daysAgo(3), 0.25, QString("Three days ago"));
    s.record(daysAgo(1, 23), 0.25, QString("Late yesterday"));
    // One minute past midnight still belongs to today, so it sorts under Today and after the noon
    // entry.
    s.record(today(0, 1), 0.25, QString("Just after midnight"));
    // Made with no transcription, so its row title is expected to be the audio file's base name.
    const QString noon = s.record(today(12), 0.25);
    build();
    // Only today and yesterday get names; older days are headed by the locale's long date in this
    // exact pattern.
    const QString olderHeading = QLocale().toString(QDate::currentDate().addDays(-3), "dddd, MMM d, yyyy");
    EXPECT_EQ(rows(), (QStringList{"# Today 2", QFileInfo(noon).completeBaseName(), "Just after midnight",
                                   "# Yesterday 1", "Late yesterday", "# " + olderHeading + " 1", "Three days ago"}));
}

TEST_F(RecordingsViewTest, PressingARowSelectsItAndShowsItsDetail)
{
    const QString first = s.record(today(9), 0.25, QString("First"));
    const QString second = s.record(today(10), 0.25, QString("Second"));
    build();
    // Pressing the card's centre avoids its buttons, so this selects rather than edits or shares.
    click(geometry(first).card.center());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->url, first);
    ASSERT_NE(view->detailView(), nullptr);
    EXPECT_EQ(view->detailView()->recording().id, selected->id);
    EXPECT_FALSE(view->placeholder()->isVisible());
    QPointer<RecordingDetailView> firstDetail = view->detailView();

    click(geometry(second).card.center());
    EXPECT_EQ(selected->url, second);
    // The QPointer nulls itself when the first pane is deleted, which proves each newly selected
    // entry gets its own pane.
    EXPECT_TRUE(firstDetail.isNull());  // a new detail for the new entry
    EXPECT_EQ(view->detailView()->recording().url, second);

    // The share button shares without selecting; the menu offers the file.
    const int writes = selectionWrites;
    click(geometry(first).share.center());
    EXPECT_EQ(selectionWrites, writes);
    ASSERT_TRUE(testutil::waitUntil([] { return openShareMenu() != nullptr; }, 2000));
    QMenu *menu = openShareMenu();
    // The menu offers exactly Copy and then Email, in that order, which the later triggers by
    // index rely on.
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[0]->trigger();  // Copy
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    // The clipboard carries the recording as a file URL, not as its text.
    EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(first)});
}

TEST_F(RecordingsViewTest, TheDetailFollowsItsEntry)
{
    const QString path = s.record(today(9), 12, QString("First words"));
    // The length is not stored: it is measured after the page opened, with the entry already selected.
    QJsonObject metadata = s.metadata(path);
    // Zeroing the stored length and reopening the recorder makes the selection carry a duration of
    // 0, so the pane must learn the length by measuring it.
    metadata["duration"] = 0;
    recordingstest::writeFile(s.metadataPath(path), QJsonDocument(metadata).toJson());
    s.reopen();
    // Set before build(), so the view opens with this entry's detail already showing.
    selected = recordings::makeEnhancedRecording(*s.recorder, s.recordingAt(path));
    ASSERT_EQ(selected->duration, 0);
    build();
    QPointer<RecordingDetailView> detail = view->detailView();
    ASSERT_NE(detail, nullptr);

    const auto label = [&](const char *name) {
        QApplication::processEvents();
        auto *l = detail->findChild<QLabel *>(name);
        return l && l->isVisible() ? l->text() : QString("<none>");
    };
    const auto title = [&] { return detail->findChild<ElidingLabel *>("detailTitle")->fullText(); };
    const auto sharedSubject = [&] {
        // The catcher's handler is installed only for this lambda's run, and removed when it
        // returns.
        recordingstest::MailCatcher mail;
        QTest::mouseClick(detail->findChild<QAbstractButton *>("shareButton"), Qt::LeftButton);
        QMenu *menu = openShareMenu();
        if (!menu)
            return QString("<no menu>");
        // The second action is Email. The mailto URL it opens is caught, and its decoded "subject"
        // is the title the share used.
        menu->actions().at(1)->trigger();  // Email
        menu->close();
        return mail.urls().isEmpty() ? QString("<no mail>")
                                     : QUrlQuery(mail.urls().first()).queryItemValue("subject", QUrl::FullyDecoded);
    };

    // The measured length: badge, length, playback range and skips.
    ASSERT_TRUE(testutil::waitUntil([&] { return label("durationBadge") == "00:12"; }, 10000)) << label("durationBadge").toStdString();
    EXPECT_EQ(label("durationLabel"), "00:12");
    // The slider counts in milliseconds: 12 seconds gives a maximum of 12000.
    EXPECT_EQ(detail->findChild<QSlider *>("positionSlider")->maximum(), 12000);
    QTest::mouseClick(detail->findChild<QAbstractButton *>("forwardButton"), Qt::LeftButton);
    // The first skip goes from 0 to 10 seconds; the second would reach 20 but stops at the
    // 12-second length.
    EXPECT_EQ(detail->playback()->currentTime(), 10);
    QTest::mouseClick(detail->findChild<QAbstractButton *>("forwardButton"), Qt::LeftButton);
    EXPECT_EQ(detail->playback()->currentTime(), 12);
    // The measured length is also written back through the selection callback, so the fixture's
    // copy matches the shown entry.
    EXPECT_EQ(selected->duration, 12);  // the kept selection is the current entry too

    // A new title (one line, whatever separators it was given), and back to none.
    recordings::saveTitle(*s.recorder, path, QString("Weekly") + QChar(0x2028) + "sync");
    EXPECT_EQ(title(), "Weekly sync");
    EXPECT_EQ(label("detailFileName"), QFileInfo(path).completeBaseName());
    EXPECT_EQ(sharedSubject(), "Weekly sync");
    // An empty title removes the saved one: the heading falls back to the transcription and the
    // file-name label is hidden.
    recordings::saveTitle(*s.recorder, path, "");
    EXPECT_EQ(title(), "First words");
    EXPECT_EQ(label("detailFileName"), "<none>");

    // A saved edit names the entry that has no title.
    detail->toggleEditing();
    auto *editor = detail->findChild<QPlainTextEdit *>("transcriptionEditor");
    ASSERT_NE(editor, nullptr);
    editor->setPlainText("Second thoughts");
    // The second toggle ends editing and saves the text, which then names the untitled entry.
    detail->toggleEditing();
    EXPECT_EQ(title(), "Second thoughts");
    EXPECT_EQ(sharedSubject(), "Second thoughts");
    EXPECT_EQ(view->detailView(), detail.data());  // the same pane all along
    EXPECT_EQ(detail->playback()->currentTime(), 12);
}

// A dictation selected while it is being transcribed: its text and timed words show in the open pane as
// they are stored, from where playback stands. A rebuild that changes nothing leaves the transcript as it
// is, and an open editor keeps the user's words.
TEST_F(RecordingsViewTest, TheDetailFollowsItsEntrysText)
{
    // Made without a transcription, so the pane starts on its placeholder.
    const QString path = s.record(today(9), 4);
    const QString other = s.record(today(8), 1, QString("Earlier"));
    // Selected before build(), so the pane is open while the text arrives.
    selected = recordings::makeEnhancedRecording(*s.recorder, s.recordingAt(path));
    build();
    QPointer<RecordingDetailView> detail = view->detailView();
    ASSERT_NE(detail, nullptr);
    const auto shownText = [&] {
        QApplication::processEvents();
        if (auto *plain = detail->findChild<PlainTranscriptView *>("transcriptText"))
            return plain->text();
        if (detail->findChild<QLabel *>("transcriptPlaceholder"))
            return QString("<placeholder>");
        return QString("<none>");
    };
    ASSERT_EQ(shownText(), "<placeholder>");
    // Playback is moved before any timed words exist, to check that the words later start from
    // this position.
    detail->playback()->setCurrentTime(2.5);

    // The text, then its timed words, arrive.
    s.recorder->saveTranscription("Hello there general Kenobi", path);
    EXPECT_EQ(shownText(), "Hello there general Kenobi");
    EXPECT_EQ(detail->transcriptionText(), "Hello there general Kenobi");
    // The timed words are written straight to the segments file beside the audio, not through the
    // recorder.
    recordingstest::writeFile(recordingstest::sidePath(path, "segments"),
                              R"([{"text":" Hello there","start":0.0,"end":2.0},{"text":" general Kenobi","start":2.0,"end":4.0}])");
    // The page is expected to show the segments written beside the audio once another recording's
    // title is saved.
    recordings::saveTitle(*s.recorder, other, "Any change");
    QPointer<HighlightedTranscriptionView> words = detail->highlightedTranscript();
    ASSERT_NE(words, nullptr);
    // Two segments of two words each give four timed words.
    EXPECT_EQ(words->segments().size(), 4);
    // The highlighted words pick up the current playback position instead of starting from zero.
    EXPECT_EQ(words->currentTime(), 2.5);
    EXPECT_EQ(detail->playback()->currentTime(), 2.5);
    EXPECT_EQ(view->detailView(), detail.data());

    // Changes that leave its text and words alone rebuild nothing of it.
    recordings::saveTitle(*s.recorder, path, "Named");
    s.recorder->saveTranscription("Changed elsewhere", other);
    s.record(today(10), 0.5, QString("A new one"));
    // The same widget pointer shows the word view was kept, not rebuilt.
    EXPECT_EQ(detail->highlightedTranscript(), words.data());
    EXPECT_EQ(detail->playback()->currentTime(), 2.5);

    // A text arriving during an edit leaves the editor alone, and the saved edit wins.
    detail->toggleEditing();
    QPointer<QPlainTextEdit> editor = detail->findChild<QPlainTextEdit *>("transcriptionEditor");
    ASSERT_NE(editor, nullptr);
    editor->setPlainText("My own words");
    // A transcript stored while the editor is open must not replace what the user typed.
    s.recorder->saveTranscription("A second take", path);
    EXPECT_TRUE(detail->isEditing());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), "My own words");
    detail->toggleEditing();
    // Ending the edit saves the editor's text over the transcript that arrived meanwhile.
    EXPECT_EQ(s.recorder->loadTranscription(path), "My own words");
    EXPECT_EQ(shownText(), "My own words");

    // An edit left unsaved is dropped with its pane; the entry shows its new text when chosen again.
    detail->toggleEditing();
    detail->findChild<QPlainTextEdit *>("transcriptionEditor")->setPlainText("Never saved");
    s.recorder->saveTranscription("A third take", path);
    // Selecting another entry replaces the pane, and the unsaved editor goes with it. Selecting
    // this entry again builds a fresh pane from the stored text.
    view->selectRecording(recordings::makeEnhancedRecording(*s.recorder, s.recordingAt(other)));
    view->selectRecording(recordings::makeEnhancedRecording(*s.recorder, s.recordingAt(path)));
    detail = view->detailView();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(shownText(), "A third take");
}

TEST_F(RecordingsViewTest, TheSelectedRowIsDrawnOnTheAccent)
{
    const QString a = s.record(today(9), 0.25, QString("Selected"));
    const QString b = s.record(today(10), 0.25, QString("Not selected"));
    build();
    click(geometry(a).card.center());
    const QImage image = viewport()->grab().toImage();
    // Pixel positions are given in logical units and scaled by the grab's device pixel ratio
    // before reading.
    const auto pixel = [&](const QPoint &p) { return image.pixelColor(p * image.devicePixelRatio()); };
    const QRect selectedCard = geometry(a).card;
    const QRect otherCard = geometry(b).card;
    // Inside, left of the text: the fill. On the edge, half-way down: the outline.
    const QColor inside = pixel(QPoint(selectedCard.left() + 5, selectedCard.center().y()));
    const QColor edge = pixel(QPoint(selectedCard.left(), selectedCard.center().y()));
    const QColor plain = pixel(QPoint(otherCard.left() + 5, otherCard.center().y()));
    const QColor accent = appAccentColor();
    // An unselected card is filled with exactly the control background.
    EXPECT_EQ(plain, parlivo::style::controlBackground());
    // The outline is compared only on red and blue, with a margin of 30 to allow for antialiasing
    // at the edge.
    EXPECT_NEAR(edge.red(), accent.red(), 30);
    EXPECT_NEAR(edge.blue(), accent.blue(), 30);
    // A fifth of the accent over the window colour.
    const QColor window = viewport()->palette().color(QPalette::Window);
    // The selected fill is 20% accent over 80% window colour. With an accent red of 0 and a window
    // red of 255, for example, the expected red is 204, give or take 6.
    EXPECT_NEAR(inside.red(), 0.2 * accent.red() + 0.8 * window.red(), 6);
    EXPECT_NEAR(inside.green(), 0.2 * accent.green() + 0.8 * window.green(), 6);
}

TEST_F(RecordingsViewTest, TheTrashButtonShowsWhileThePointerIsOverTheRow)
{
    const QString keep = s.record(today(9), 0.25, QString("Keep"));
    const QString doomed = s.record(today(10), 0.25, QString("Doomed"));
    build();
    // -1 means no row is under the pointer.
    EXPECT_EQ(view->rowDelegate()->hoveredRow(), -1);
    hover(geometry(doomed).card.center());
    EXPECT_EQ(view->rowDelegate()->hoveredRow(), rowOf(doomed));
    hover(geometry(keep).card.center());
    EXPECT_EQ(view->rowDelegate()->hoveredRow(), rowOf(keep));
    // The leave event is sent straight to the viewport, as when the pointer leaves the list; it
    // must clear the hovered row.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport(), &leave);
    EXPECT_EQ(view->rowDelegate()->hoveredRow(), -1);

    // A press on the trash deletes at once.
    hover(geometry(doomed).card.center());
    // The trash rect exists only in the hovered geometry, so it is taken from that and
    // dereferenced.
    const QRect trash = *geometry(doomed, true).remove;
    click(trash.center());
    EXPECT_EQ(rowOf(doomed), -1);
    EXPECT_FALSE(QFileInfo::exists(doomed));
    // The deleted row is gone with its file, and the day header's count drops to one.
    EXPECT_EQ(rows(), (QStringList{"# Today 1", "Keep"}));
}

// Only the delete button depends on hover: it appears in a place of its own, and edit and Share keep theirs
// (in the row's geometry and in what is painted).
TEST_F(RecordingsViewTest, HoverShowsTheTrashBesideButtonsThatStayInPlace)
{
    const QString row = s.record(today(9), 0.25, QString("Row"));
    build();
    const auto still = geometry(row, false);
    const auto hovered = geometry(row, true);
    // Both geometries must have an edit button before they are dereferenced and compared.
    ASSERT_TRUE(still.edit && hovered.edit);
    EXPECT_EQ(hovered.share, still.share);
    EXPECT_EQ(*hovered.edit, *still.edit);
    EXPECT_FALSE(still.remove);
    ASSERT_TRUE(hovered.remove);
    // The trash must have its own place after Share, inside the row's content area, so showing it
    // moves nothing else.
    EXPECT_FALSE(hovered.remove->intersects(hovered.share));
    EXPECT_GT(hovered.remove->left(), hovered.share.right()) << "the trash comes after Share";
    EXPECT_TRUE(hovered.content.contains(*hovered.remove));

    // Grabbed before any hover, as the baseline for the button pixels and for the empty trash
    // area.
    const QImage before = viewport()->grab().toImage();
    hover(QPoint(1, 1));
    hover(still.card.center());
    ASSERT_EQ(view->rowDelegate()->hoveredRow(), rowOf(row));
    const QImage after = viewport()->grab().toImage();
    const qreal ratio = before.devicePixelRatio();
    // The share and edit areas are compared pixel for pixel before and after hover, scaled to
    // device pixels.
    for (const QRect &button : {still.share, *still.edit}) {
        const QRect pixels(button.topLeft() * ratio, button.size() * ratio);
        EXPECT_EQ(before.copy(pixels), after.copy(pixels)) << "a button moved on hover";
    }
    const QColor card = parlivo::style::controlBackground();
    // No ink before hover, more than 20 pixels after, and the drawn symbol is centred in its rect
    // to within 1.5 logical pixels.
    EXPECT_EQ(inkIn(before, *hovered.remove, card).pixels, 0);
    const Ink trash = inkIn(after, *hovered.remove, card);
    EXPECT_GT(trash.pixels, 20);
    EXPECT_NEAR(trash.bounds.center().x(), QRectF(*hovered.remove).center().x(), 1.5);
}

// At scale 1, 1.25, 1.5 and 2 the rows' symbols lie in their buttons, the day header's chevron beside its title and
// nothing is drawn between the rows; the long-recording button shows its whole symbol.
TEST_F(RecordingsViewTest, RowsAndSymbolsKeepTheirPlacesAtEveryScale)
{
    // Only the first run, where no scale factor is set, starts the child runs; each child has the
    // variable set, so it runs just the checks below and spawns nothing.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        runAtScale("RecordingsViewTest.RowsAndSymbolsKeepTheirPlacesAtEveryScale", "1.25");
        runAtScale("RecordingsViewTest.RowsAndSymbolsKeepTheirPlacesAtEveryScale", "1.5");
        runAtScale("RecordingsViewTest.RowsAndSymbolsKeepTheirPlacesAtEveryScale", "2");
    }
    const QString a = s.record(daysAgo(1), 0.25, QString("Yesterday's note"));
    const QString b = s.record(today(9), 1.5, QString("First of today"));
    const QString c = s.record(today(10), 2.5, QString("Second of today"));
    build();
    const QImage image = viewport()->grab().toImage();
    // The colour at logical (2, 2) is taken as the list background for the stray-ink scan.
    const QColor window = image.pixelColor(QPoint(2, 2) * image.devicePixelRatio());
    const QColor card = parlivo::style::controlBackground();
    SCOPED_TRACE("pixel ratio " + std::to_string(image.devicePixelRatio()));

    QList<QRect> drawn;  // the bars and cards; everything else is the list's background
    for (int r = 0; r < model().rowCount(); ++r) {
        const QRect item = itemRect(r);
        if (model().kind(r) == RecordingListModel::RowKind::header) {
            // Each header is drawn as a bar within its item rect, which the stray-ink scan treats
            // as drawn.
            const QRect bar = DateHeaderView::barRect(item);
            drawn << bar;
            // The chevron: white ink at the bar's left, vertically centred on the bar.
            const Ink chevron = inkIn(image, QRect(bar.left() + 8, bar.top() + 2, 24, bar.height() - 4),
                                      appAccentColor(), 60);
            EXPECT_GT(chevron.pixels, 5) << "no chevron in header " << r;
            EXPECT_NEAR(chevron.bounds.center().y(), QRectF(bar).center().y(), 2.0) << "header " << r;
            continue;
        }
        const auto g = RecordingRowDelegate::rowGeometry(item, *model().entry(r), false);
        drawn << g.card;
        // The edit and share symbols must both have ink and be centred in their buttons within 1.5
        // logical pixels at every scale.
        for (const QRect &button : {*g.edit, g.share}) {
            const Ink symbol = inkIn(image, button, card);
            EXPECT_GT(symbol.pixels, 10) << "row " << r;
            EXPECT_NEAR(symbol.bounds.center().x(), QRectF(button).center().x(), 1.5) << "row " << r;
            EXPECT_NEAR(symbol.bounds.center().y(), QRectF(button).center().y(), 1.5) << "row " << r;
        }
        // Calendar and clock on the second line: ink in the card's lower half only.
        const QRect lower(g.content.left(), g.content.center().y() + 2, g.edit->left() - g.content.left() - 12,
                          g.card.bottom() - g.content.center().y() - 2);
        EXPECT_GT(inkIn(image, lower, card).pixels, 20) << "row " << r;
    }
    // The scan reaches 40 pixels past the last row and samples every second pixel. Each drawn rect
    // is widened by one pixel to allow for antialiased edges.
    const int bottom = itemRect(model().rowCount() - 1).bottom() + 40;
    for (int y = 0; y < bottom; y += 2)
        for (int x = 0; x < viewport()->width(); x += 2) {
            bool inside = false;
            for (const QRect &rect : drawn)
                inside = inside || rect.adjusted(-1, -1, 1, 1).contains(x, y);
            if (!inside) {
                // An ASSERT stops the test at the first stray pixel instead of reporting every one
                // of them.
                ASSERT_EQ(inkIn(image, QRect(x, y, 1, 1), window, 8).pixels, 0) << "ink at " << x << "," << y;
            }
        }

    SymbolButton *record = view->longRecordingButton();
    const QImage button = record->grab().toImage();
    // The button's own top-left pixel serves as its background, and its symbol must measure about
    // 24 by 24 and sit centred.
    const Ink symbol = inkIn(button, record->rect(), button.pixelColor(0, 0));
    EXPECT_NEAR(symbol.bounds.width(), 24, 2.0);
    EXPECT_NEAR(symbol.bounds.height(), 24, 2.0);
    EXPECT_NEAR(symbol.bounds.center().x(), QRectF(record->rect()).center().x(), 1.5);
    EXPECT_NEAR(symbol.bounds.center().y(), QRectF(record->rect()).center().y(), 1.5);
    (void)a;
    (void)b;
    (void)c;
}

TEST_F(RecordingsViewTest, DeletingClearsTheSelectionOnlyForThatEntry)
{
    const QString a = s.record(daysAgo(1), 0.25, QString("Only yesterday"));
    const QString b = s.record(today(9), 0.25, QString("Selected"));
    const QString c = s.record(today(10), 0.25, QString("Other"));
    build();
    // Deleting an entry other than the selected one keeps both the selection and its pane.
    view->selectRecording(entryOf(b));
    view->deleteRecording(entryOf(c));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->url, b);
    EXPECT_NE(view->detailView(), nullptr);

    // Deleting the selected entry clears the selection, removes the pane and shows the placeholder
    // again.
    view->deleteRecording(entryOf(b));
    EXPECT_FALSE(selected);
    EXPECT_EQ(view->detailView(), nullptr);
    EXPECT_TRUE(view->placeholder()->isVisible());

    // The last entry of a day takes its section with it.
    view->deleteRecording(entryOf(a));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_TRUE(s.recorder->recordings().isEmpty());
}

TEST_F(RecordingsViewTest, FoldedDayKeepsItsHeaderAndCount)
{
    s.record(today(9), 0.25, QString("Nine"));
    s.record(today(10), 0.25, QString("Ten"));
    build();
    // A press anywhere on the bar, chevron and pencil mark included, toggles the day once.
    const QRect bar = DateHeaderView::barRect(itemRect(0));
    // Three presses at the left, right and centre of the bar toggle the day three times, leaving
    // it folded; so each press toggles it only once.
    click(QPoint(bar.left() + 20, bar.center().y()));
    EXPECT_FALSE(model().isExpanded(0));
    click(QPoint(bar.right() - 20, bar.center().y()));
    EXPECT_TRUE(model().isExpanded(0));
    click(bar.center());
    EXPECT_EQ(rows(), (QStringList{"# Today 2"}));
    EXPECT_FALSE(model().isExpanded(0));

    // A dictation finished while the day is folded is counted, not shown.
    s.record(today(11), 0.25, QString("Eleven"));
    EXPECT_EQ(rows(), (QStringList{"# Today 3"}));

    // Unfolding by the group's date lists all three entries, newest first.
    view->toggleGroup(model().group(0).date);
    EXPECT_EQ(rows(), (QStringList{"# Today 3", "Eleven", "Ten", "Nine"}));
}

TEST_F(RecordingsViewTest, TheDayHeaderStaysPinnedWhileItsRowsScroll)
{
    // Twelve entries today make the list long enough to scroll Today's header out of view.
    for (int i = 0; i < 12; ++i)
        s.record(today(10, i), 0.1, QString("Today %1").arg(i));
    for (int i = 0; i < 3; ++i)
        s.record(daysAgo(1, 8 + i), 0.1, QString("Yesterday %1").arg(i));
    build();
    auto *list = view->listView();
    EXPECT_FALSE(list->pinnedHeader()->isVisible());
    // Scrolling to the fourth row's top puts Today's own header above the viewport, so the pinned
    // copy must show.
    list->verticalScrollBar()->setValue(itemRect(3).top());
    QApplication::processEvents();
    ASSERT_TRUE(list->pinnedHeader()->isVisible());
    EXPECT_EQ(list->pinnedHeader()->dateString(), "Today");
    EXPECT_EQ(list->pinnedHeader()->count(), 12);

    // A press on the pinned header folds its day.
    QTest::mouseClick(list->pinnedHeader(), Qt::LeftButton, {}, list->pinnedHeader()->rect().center());
    // After folding, Today shows only its header, so Yesterday's header follows directly.
    EXPECT_EQ(rows().first(), "# Today 12");
    EXPECT_EQ(rows().at(1), "# Yesterday 3");
}

TEST_F(RecordingsViewTest, LanguageMenuSetsTheSpeechLanguage)
{
    build();
    QComboBox *menu = view->languageMenu();
    // One item per supported language, and a fixed width of 150.
    EXPECT_EQ(menu->count(), supportedLanguages().size());
    EXPECT_EQ(menu->width(), 150);
    const int german = menu->findText("German");
    ASSERT_GE(german, 0);
    menu->setCurrentIndex(german);
    // The signal is emitted by hand, because setting the index in code does not emit activated,
    // the signal the page listens to.
    emit menu->activated(german);
    EXPECT_EQ(s.settings->speechLanguageCode(), "de");
    // Index 0 is the automatic choice, stored as "auto".
    emit menu->activated(0);
    EXPECT_EQ(s.settings->speechLanguageCode(), "auto");
    // A change made in the settings elsewhere is shown by the menu.
    s.settings->setSpeechLanguageCode("fr");
    EXPECT_EQ(menu->currentText(), "French");
}

TEST_F(RecordingsViewTest, TitlesAreEditedInTheSheetAndKept)
{
    const QString path = s.record(today(9), 0.25, QString("Hello world"));
    // The title is set in the recorder's titles map before the page opens, so the sheet starts
    // from it.
    s.recorder->titles()[path] = "Call with Bob";
    build();
    // A byte-for-byte copy of the metadata file, to prove that cancelling writes nothing.
    const QByteArray metadataBefore = recordingstest::readFile(s.metadataPath(path));
    click(geometry(path).edit->center());
    EditTitleSheet *sheet = view->titleSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Call with Bob");

    // Cancel after typing changes nothing.
    sheet->field()->setText("Something else");
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // The sheet closes with a deferred delete, which deletedSoon runs for it.
    ASSERT_TRUE(deletedSoon(sheet));
    EXPECT_EQ(s.recorder->titles().value(path), "Call with Bob");
    EXPECT_EQ(recordingstest::readFile(s.metadataPath(path)), metadataBefore);

    click(geometry(path).edit->center());
    sheet = view->titleSheet();
    sheet->field()->setText("Weekly sync");
    QTest::keyClick(sheet->field(), Qt::Key_Return);  // does not save
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(s.recorder->titles().value(path), "Call with Bob");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(deletedSoon(sheet));
    EXPECT_EQ(s.recorder->titles().value(path), "Weekly sync");
    EXPECT_EQ(s.metadata(path).value("title").toString(), "Weekly sync");
    EXPECT_EQ(rows(), (QStringList{"# Today 1", "Weekly sync"}));
    EXPECT_EQ(entryOf(path).title, "Weekly sync");

    // The next edit starts from the saved title; a title of one space is kept as it is.
    click(geometry(path).edit->center());
    sheet = view->titleSheet();
    EXPECT_EQ(sheet->title(), "Weekly sync");
    sheet->field()->setText(" ");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // A title of a single space is stored and shown as it is, not trimmed to empty.
    EXPECT_EQ(s.recorder->titles().value(path), " ");
    EXPECT_EQ(rows().last(), " ");
}

// A title the full disk refuses, for a recording without a text: the user is told, the list shows it, and
// the recorder's retry writes it once there is room.
TEST_F(RecordingsViewTest, ATitleThatCannotBeSavedIsToldShownAndSavedLater)
{
    // The recorder is dropped before its metadata folder is replaced with one on the size-limited
    // disk.
    s.recorder.reset();
    const QString metadataDir = s.docs.path() + "/Parlivo/metadata";
    ASSERT_TRUE(QDir(metadataDir).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(metadataDir));
    testutil::FullDisk disk(metadataDir);
    // The test is skipped where a full disk cannot be set up.
    SKIP_WITHOUT_FULL_DISK(disk);
    s.reopen();
    // A short retry interval keeps the wait for the later write brief.
    s.recorder->setRetryIntervalMs(200);
    // Title save failures go to the fixture's notifier, which the checks below count.
    parlivo::notifyTitleSaveFailures(*s.recorder, notifier);
    const QString path = s.record(today(9));
    build();

    // The disk is filled only after the recording exists, so the recording itself is stored and
    // only the title write fails.
    disk.fill();
    click(geometry(path).edit->center());
    EditTitleSheet *sheet = view->titleSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->field()->setText("Weekly sync");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(deletedSoon(sheet));
    // Exactly one notice, naming the metadata file and the disk's reason.
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, "Title not saved");
    EXPECT_TRUE(notifier.shown[0].body.contains(QFileInfo(path).completeBaseName() + ".json"));
    EXPECT_TRUE(notifier.shown[0].body.contains(disk.reason())) << notifier.shown[0].body.toStdString();
    // The list shows the new title even though it is not yet on disk.
    EXPECT_EQ(rows(), (QStringList{"# Today 1", "Weekly sync"}));
    EXPECT_NE(s.metadata(path).value("title").toString(), "Weekly sync");

    disk.release();
    // Once the disk has room, the recorder's retry writes the title without any further user
    // action.
    ASSERT_TRUE(testutil::waitUntil([&] { return !s.recorder->hasUnsavedMetadata(path); }));
    EXPECT_EQ(s.metadata(path).value("title").toString(), "Weekly sync");
    // The successful retry adds no second notice.
    EXPECT_EQ(notifier.shown.size(), 1);
    // The view goes first, since reopen() replaces the recorder the view was built over.
    view.reset();
    s.reopen();
    // A fresh recorder reads the retried title back from disk.
    EXPECT_EQ(s.recorder->titles().value(path), "Weekly sync");
}

TEST_F(RecordingsViewTest, TitleSheetClosesWhenItsRowGoes)
{
    const QString path = s.record(today(9), 0.25, QString("Hello"));
    build();
    view->startEditingTitle(entryOf(path));
    QPointer<EditTitleSheet> sheet = view->titleSheet();
    ASSERT_TRUE(sheet);
    // Deleted through the recorder, not the view, and the open sheet for it still closes.
    s.recorder->deleteRecording(s.recordingAt(path));
    EXPECT_TRUE(deletedSoon(sheet.data()));
    EXPECT_FALSE(QFileInfo::exists(s.metadataPath(path)));
}

TEST_F(RecordingsViewTest, CloudEntriesAreSharedAsTextAndDeletedFromTheList)
{
    build();
    parlivo::CloudRecording withText, withoutText;
    withText.sound_id = 42;
    withText.translate_text = "From the cloud";
    withText.detected_language = "english";
    withoutText.sound_id = 43;
    // Two cloud entries make three rows: one header and the two entries, in the order given.
    view->setCloudRecordings({withText, withoutText});
    ASSERT_EQ(rows().size(), 3);
    const EnhancedRecording first = *model().entry(1);
    const EnhancedRecording second = *model().entry(2);
    EXPECT_TRUE(first.isCloud);
    // A cloud entry's row has no edit button.
    EXPECT_FALSE(RecordingRowDelegate::rowGeometry(itemRect(1), first, false).edit);

    view->shareRecording(second);  // no text: nothing to share
    QApplication::processEvents();
    EXPECT_EQ(openShareMenu(), nullptr);
    view->shareRecording(first);
    ASSERT_TRUE(testutil::waitUntil([] { return openShareMenu() != nullptr; }, 2000));
    // For a cloud entry, Copy puts its text on the clipboard, since there is no local file.
    openShareMenu()->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "From the cloud");

    view->selectRecording(first);
    // Deleting the selected cloud entry clears the selection and drops it from the view's cloud
    // list, leaving the other.
    view->deleteRecording(first);
    EXPECT_FALSE(selected);
    ASSERT_EQ(view->cloudRecordings().size(), 1);
    EXPECT_EQ(view->cloudRecordings()[0].sound_id, 43);
}

TEST_F(RecordingsViewTest, LongRecordingButtonOpensTheSheet)
{
    const QString path = s.record(today(9), 0.25, QString("Hello"));
    build();
    view->selectRecording(entryOf(path));
    QTest::mouseClick(view->longRecordingButton(), Qt::LeftButton);
    QPointer<LongRecordingView> sheet = view->longRecordingSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->controller().notifier(), &notifier);  // a failed transcription is told, not only logged
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    // Closing deletes the sheet, and the view no longer reports it.
    EXPECT_TRUE(deletedSoon(sheet.data()));
    EXPECT_EQ(view->longRecordingSheet(), nullptr);
    // Opening and closing the sheet leaves the selection and the list as they were.
    EXPECT_EQ(selected->url, path);
    EXPECT_EQ(rows(), (QStringList{"# Today 1", "Hello"}));

    // Pressed again at once, while the closed sheet still waits to be deleted: a new sheet shows.
    QTest::mouseClick(view->longRecordingButton(), Qt::LeftButton);
    QPointer<LongRecordingView> closed = view->longRecordingSheet();
    ASSERT_TRUE(closed);
    QTest::mouseClick(closed->closeButton(), Qt::LeftButton);
    // The closed sheet is hidden but not yet deleted, because its deferred delete has not run.
    ASSERT_TRUE(closed && !closed->isVisible());
    QTest::mouseClick(view->longRecordingButton(), Qt::LeftButton);
    QPointer<LongRecordingView> reopened = view->longRecordingSheet();
    ASSERT_TRUE(reopened);
    // A new sheet is made instead of reusing the hidden one.
    EXPECT_NE(reopened, closed);
    EXPECT_TRUE(reopened->isVisible());
    // Closes the new sheet so that no dialog is left open.
    reopened->reject();
}

// A library of `count` recordings made straight on disk (their lengths stored, so nothing is measured),
// named a second apart from midnight today, read by a new recorder as at the next start.
void writeLibrary(Services &s, int count)
{
    const QString folder = s.recorder->recordingsDirectory();
    // Seconds since the epoch at today's start, from which each file is named one second apart.
    const qint64 midnight = QDate::currentDate().startOfDay().toSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QString audio = folder + QString("/recording_%1.wav").arg(midnight + i);
        // Only a header tag is written, so the file is not real audio; the length in its metadata
        // means nothing has to be measured.
        recordingstest::writeFile(audio, "RIFF");
        // Each metadata file has a numbered transcription, a length of 2 and an empty title.
        recordingstest::writeFile(s.metadataPath(audio),
                                  QString(R"({"transcription":"Recording %1","duration":2,"title":""})").arg(i).toUtf8());
    }
    // A new recorder reads the files written on disk, as at the next start of the app.
    s.reopen();
}

TEST_F(RecordingsViewTest, RebuildsKeepTheRowsInView)
{
    struct Library
    {
        const char *name;
        // Files written straight to disk by writeLibrary.
        int written;  // made on disk, dated today
        // Entries made through the recorder after the written files.
        int made;     // dictated after, 100 a day from three days ago
    };
    for (const Library &library : {Library{"400 rows", 0, 400}, Library{"10,000 rows", 10000, 2}}) {
        SCOPED_TRACE(library.name);
        // The view goes before the recorder, then every folder under Documents is removed, so each
        // library starts from an empty store.
        view.reset();
        s.recorder.reset();
        for (const QString &name : QDir(s.docs.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(s.docs.filePath(name)).removeRecursively();
        s.reopen();
        writeLibrary(s, library.written);
        for (int i = 0; i < library.made; ++i)
            s.record(daysAgo(3 + i / 100, 8).addSecs(i * 60), 0.05, QString("Dictation %1").arg(i));
        build();
        auto *list = view->listView();
        // More than 250 rows leave room to scroll far from both ends.
        ASSERT_GT(model().rowCount(), 250);

        // The first entry in view and its distance from the top of the list.
        const auto inView = [&] {
            // The row at the viewport's top, moved forward past headers to the first entry. It is
            // reported as its file name and its top in viewport coordinates.
            QModelIndex index = list->indexAt(QPoint(viewport()->width() / 2, 0));
            while (index.isValid() && model().kind(index.row()) != RecordingListModel::RowKind::entry)
                index = model().index(index.row() + 1);
            return index.isValid() ? QFileInfo(model().entry(index.row())->url).fileName() + QString(" at %1").arg(itemRect(index.row()).top())
                                   : QString("nothing at %1 of %2").arg(list->verticalScrollBar()->value()).arg(list->verticalScrollBar()->maximum());
        };
        // Two thirds down the list. Because a visual rect is relative to the current scroll,
        // adding its top to the scroll value gives that row's position in the list; the extra 7
        // pixels leave the top partway through a row.
        const int target = model().rowCount() * 2 / 3;
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + itemRect(target).top() + 7);
        QApplication::processEvents();
        const auto seen = inView();
        ASSERT_FALSE(seen.startsWith("nothing"));
        // Rebuilds the full path from the file name that inView reported.
        const QString seenPath = s.recorder->recordingsDirectory() + "/" + seen.section(' ', 0, 0);
        EXPECT_GT(list->verticalScrollBar()->value(), 200 * RecordingRowDelegate::entryItemHeight());

        // A new dictation at the top, a saved title, a saved transcript, a folded and an unfolded day
        // elsewhere: the same rows stay in view, where they were.
        const QString fresh = s.record(today(23, 59), 0.05, QString("Fresh"));
        // The new dictation lands right under Today's header, far above the rows in view.
        EXPECT_EQ(rowOf(fresh), 1);
        EXPECT_EQ(inView().toStdString(), seen.toStdString()) << "after a dictation";
        recordings::saveTitle(*s.recorder, seenPath, "Renamed");
        EXPECT_EQ(inView().toStdString(), seen.toStdString()) << "after a title";
        s.recorder->saveTranscription("Edited", seenPath);
        EXPECT_EQ(inView().toStdString(), seen.toStdString()) << "after a transcript";
        // The last group is the oldest day, away from the rows in view.
        const QDateTime oldest = model().groups().last().date;
        view->toggleGroup(oldest);
        EXPECT_EQ(inView().toStdString(), seen.toStdString()) << "after folding a day";
        view->toggleGroup(oldest);
        EXPECT_EQ(inView().toStdString(), seen.toStdString()) << "after unfolding it";
        QApplication::processEvents();
        EXPECT_EQ(inView().toStdString(), seen.toStdString()) << "after the event loop ran";

        // Folding the day in view from its pinned header keeps that header at the top.
        ASSERT_TRUE(list->pinnedHeader()->isVisible());
        const QDateTime day = list->pinnedDay();
        QTest::mouseClick(list->pinnedHeader(), Qt::LeftButton, {}, list->pinnedHeader()->rect().center());
        EXPECT_FALSE(model().isExpanded(model().rowOfDay(day)));
        // After folding from the pinned header, that day's own header sits at the viewport's top.
        EXPECT_EQ(itemRect(model().rowOfDay(day)).top(), 0);
    }
}

TEST_F(RecordingsViewTest, ANewDictationShowsAtTheTopOfAListAtItsTop)
{
    // Twenty entries yesterday give a list longer than the viewport, with nothing dated today.
    for (int i = 0; i < 20; ++i)
        s.record(daysAgo(1, 8).addSecs(i * 60), 0.05, QString("Dictation %1").arg(i));
    build();
    auto *list = view->listView();
    QScrollBar *bar = list->verticalScrollBar();
    // The list must be able to scroll more than two entries, so that keeping rows in place is
    // observable.
    ASSERT_GT(bar->maximum(), 2 * RecordingRowDelegate::entryItemHeight());

    // At the very top: the new day's header and the new row come into view at the top.
    ASSERT_EQ(bar->value(), 0);
    const QString first = s.record(today(8), 0.05, QString("First today"));
    QApplication::processEvents();
    // At the top, the scroll stays at 0, so the new Today header and its row appear at the top.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(rowOf(first), 1);
    EXPECT_EQ(itemRect(0).top(), 0);
    EXPECT_FALSE(list->pinnedHeader()->isVisible());
    // Again into a day already shown: the new row sits right under its header, not under a pinned copy.
    const QString second = s.record(today(9), 0.05, QString("Second today"));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(rowOf(second), 1);
    // The row sits directly under the header's bottom edge, with no pinned copy over it.
    EXPECT_EQ(itemRect(rowOf(second)).top(), itemRect(0).bottom() + 1);
    EXPECT_FALSE(list->pinnedHeader()->isVisible());

    // One pixel down is elsewhere: the rows in view keep their places.
    bar->setValue(1);
    QApplication::processEvents();
    const int secondTop = itemRect(rowOf(second)).top();
    s.record(today(10), 0.05, QString("Third today"));
    QApplication::processEvents();
    EXPECT_EQ(itemRect(rowOf(second)).top(), secondTop);
    // The scroll value grows by the inserted height, so the rows in view keep their places.
    EXPECT_GT(bar->value(), 1);
}

TEST_F(RecordingsViewTest, TheTitleSheetTakesOneLineOfAnyLengthAndOutlivesRebuilds)
{
    const QString path = s.record(today(9), 0.25, QString("Hello world"));
    build();
    click(geometry(path).edit->center());
    QPointer<EditTitleSheet> sheet = view->titleSheet();
    ASSERT_TRUE(sheet);

    // A dictation finishing and a transcript saved meanwhile leave the sheet open.
    const QString other = s.record(today(10), 0.25, QString("Another one"));
    s.recorder->saveTranscription("Changed", other);
    QApplication::processEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());

    // Pasted line breaks become spaces; a long paste is kept whole.
    QApplication::clipboard()->setText("Line one\nLine two\r\nLine three");
    sheet->field()->setFocus();
    QTest::keyClick(sheet->field(), Qt::Key_V, Qt::ControlModifier);
    // Pasted line breaks, including the "\r\n" pair, each become one space.
    EXPECT_EQ(sheet->title(), "Line one Line two Line three");
    // Eight thousand five-character words make a 40,000-character paste, which must be kept whole.
    const QString longTitle = QString("word ").repeated(8000);
    QApplication::clipboard()->setText(longTitle);
    sheet->field()->selectAll();
    QTest::keyClick(sheet->field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(sheet->title().size(), longTitle.size());
    // A line break set in code is also saved as a space.
    sheet->field()->setText("Trip\nnotes");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(s.recorder->titles().value(path), "Trip notes");
    EXPECT_EQ(s.metadata(path).value("title").toString(), "Trip notes");
    // The other recording's title stays empty; the save applies only to the sheet's recording.
    EXPECT_EQ(s.recorder->titles().value(other), QString());
}

TEST_F(RecordingsViewTest, DeletingTheRecordingThatPlaysStopsIt)
{
    const QString path = s.record(today(9), 1, QString("Playing"));
    const QString other = s.record(today(10), 1, QString("Other"));
    build();
    // A press on the row's centre selects it and opens its pane.
    click(itemRect(rowOf(path)).center());
    ASSERT_NE(view->detailView(), nullptr);
    QTest::mouseClick(view->detailView()->findChild<QAbstractButton *>("playButton"), Qt::LeftButton);
    ASSERT_TRUE(s.output.isPlaying());
    // The fake output records each path it was asked to play.
    EXPECT_EQ(s.output.played, QStringList{path});

    // Deleting the playing recording stops playback, deletes its file, removes the pane and clears
    // the selection, and the other recording stays on disk.
    view->deleteRecording(entryOf(path));
    EXPECT_FALSE(s.output.isPlaying());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(view->detailView(), nullptr);
    EXPECT_FALSE(selected);
    EXPECT_EQ(rows(), (QStringList{"# Today 1", "Other"}));
    EXPECT_TRUE(QFileInfo::exists(other));
}

}  // namespace
