// The recordings list without a pointer: through the accessibility tree, as a screen reader reaches it, and
// from the keyboard.
#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingListView.h"
#include "pages/recordings/RecordingRowView.h"
#include "pages/recordings/RecordingsView.h"

#include "RecordingsTestSupport.h"
#include "support/AccessibleTree.h"
#include "support/FakeDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testutil::childNames;
using testutil::doDefaultAction;
using testutil::findAccessible;

using recordingstest::deletedSoon;
using recordingstest::openShareMenu;

namespace {

class RecordingListAccessibilityTest : public ::testing::Test
{
protected:
    void build()
    {
        RecordingsServices services{s.recorder.get(), s.transcriber.get(), s.settings.get(), s.session.get(),
                                    s.network.get(), &s.output};
        view = std::make_unique<RecordingsView>(
            services, RecordingSelection{[this] { return selected; },
                                         [this](const std::optional<EnhancedRecording> &e) { selected = e; }});
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        while (QMenu *menu = openShareMenu())
            menu->close();
    }

    QAccessibleInterface *list() const { return QAccessible::queryAccessibleInterface(view->listView()); }
    QAccessibleInterface *row(const QString &name) const { return findAccessible(list(), name, QAccessible::ListItem); }
    QAccessibleInterface *button(const QString &rowName, const QString &name) const
    {
        return findAccessible(row(rowName), name, QAccessible::Button);
    }
    QDateTime today(int hour) const { return QDateTime(QDate::currentDate(), QTime(hour, 0)); }

    recordingstest::Services s;
    std::optional<EnhancedRecording> selected;
    std::unique_ptr<RecordingsView> view;
    testutil::LogCapture log;
};

TEST_F(RecordingListAccessibilityTest, RowsAreItemsWithTheirButtonsAndDaysFold)
{
    s.record(today(9), 0.25, QString("First"));
    s.record(today(10), 0.25, QString("Second"));
    build();

    // The day's item is its heading; pressing it folds the day, as a click on the header does.
    QAccessibleInterface *day = row("Today");
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->text(QAccessible::Description), "2 recordings");
    EXPECT_TRUE(day->state().expanded);
    ASSERT_TRUE(doDefaultAction(day));
    EXPECT_FALSE(day->state().expanded);
    EXPECT_EQ(row("First"), nullptr);
    ASSERT_TRUE(doDefaultAction(day));
    EXPECT_NE(row("First"), nullptr);

    // Entries carry the buttons they draw: a cloud entry has no title to edit.
    parlivo::CloudRecording cloud;
    cloud.sound_id = 42;
    cloud.translate_text = "From the cloud";
    view->setCloudRecordings({cloud});
    QAccessibleInterface *items = list();
    ASSERT_EQ(items->role(), QAccessible::List);
    ASSERT_EQ(items->childCount(), view->listModel()->rowCount());
    int clouds = 0;
    for (int i = 0; i < items->childCount(); ++i) {
        QAccessibleInterface *item = items->child(i);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(items->indexOfChild(item), i);
        EXPECT_EQ(item->parent(), items);
        const EnhancedRecording *entry = view->listModel()->entry(i);
        clouds += entry && entry->isCloud;
        const QStringList expected = !entry         ? QStringList{}
                                     : entry->isCloud ? QStringList{"Share", "Delete"}
                                                      : QStringList{"Edit title", "Share", "Delete"};
        EXPECT_EQ(childNames(item), expected) << i;
        for (int b = 0; b < item->childCount(); ++b)
            EXPECT_EQ(item->child(b)->parent(), item);
    }
    EXPECT_EQ(clouds, 1);
}

TEST_F(RecordingListAccessibilityTest, SelectRenameShareAndDeleteThroughTheirActions)
{
    const QString first = s.record(today(9), 0.25, QString("First"));
    const QString second = s.record(today(10), 0.25, QString("Second"));
    build();
    EXPECT_EQ(childNames(list()), (QStringList{"Today", "Second", "First"}));

    ASSERT_TRUE(doDefaultAction(row("First")));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->url, first);
    EXPECT_TRUE(row("First")->state().selected);
    EXPECT_FALSE(row("Second")->state().selected);

    // Share: the menu opens, the selection stays.
    ASSERT_TRUE(doDefaultAction(button("Second", "Share")));
    ASSERT_TRUE(testutil::waitUntil([] { return openShareMenu() != nullptr; }, 2000));
    EXPECT_EQ(selected->url, first);
    openShareMenu()->close();

    // Rename: the title sheet, filled and saved through its own controls' interfaces.
    ASSERT_TRUE(doDefaultAction(button("First", "Edit title")));
    QPointer<EditTitleSheet> sheet = view->titleSheet();
    ASSERT_TRUE(sheet);
    QAccessibleInterface *field = findAccessible(sheet.data(), "Title", QAccessible::EditableText);
    ASSERT_NE(field, nullptr);
    field->setText(QAccessible::Value, "Weekly sync");
    ASSERT_TRUE(doDefaultAction(findAccessible(sheet.data(), "Save", QAccessible::Button)));
    ASSERT_TRUE(deletedSoon(sheet.data()));
    EXPECT_EQ(s.recorder->titles().value(first), "Weekly sync");
    EXPECT_EQ(s.metadata(first).value("title").toString(), "Weekly sync");
    EXPECT_EQ(childNames(list()), (QStringList{"Today", "Second", "Weekly sync"}));

    // Delete: at once, without asking.
    ASSERT_TRUE(doDefaultAction(button("Second", "Delete")));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(childNames(list()), (QStringList{"Today", "Weekly sync"}));
}

TEST_F(RecordingListAccessibilityTest, KeyboardSelectsRenamesAndDeletes)
{
    const QString older = s.record(QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0)), 0.25, QString("Older"));
    const QString morning = s.record(today(9), 0.25, QString("Morning"));
    const QString later = s.record(today(10), 0.25, QString("Later"));
    build();
    RecordingListView *keys = view->listView();
    keys->setFocus();

    // With nothing selected, F2 and Delete do nothing.
    QTest::keyClick(keys, Qt::Key_F2);
    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_EQ(view->titleSheet(), nullptr);
    EXPECT_EQ(s.recorder->recordings().size(), 3);

    // Up and Down select the entry above or below, passing over day headers and stopping at the ends.
    const auto pressed = [&](Qt::Key key) {
        QTest::keyClick(keys, key);
        return selected ? selected->url : QString();
    };
    EXPECT_EQ(pressed(Qt::Key_Down), later);
    EXPECT_EQ(pressed(Qt::Key_Down), morning);
    EXPECT_EQ(pressed(Qt::Key_Down), older);
    EXPECT_EQ(pressed(Qt::Key_Down), older);
    EXPECT_EQ(pressed(Qt::Key_Up), morning);
    EXPECT_TRUE(row("Morning")->state().focused);

    // F2 edits the selected entry's title; the sheet is typed in and saved from the keyboard.
    QTest::keyClick(keys, Qt::Key_F2);
    QPointer<EditTitleSheet> sheet = view->titleSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->field(), "Standup");
    QTest::keyClick(sheet->saveButton(), Qt::Key_Space);
    ASSERT_TRUE(deletedSoon(sheet.data()));
    EXPECT_EQ(s.recorder->titles().value(morning), "Standup");

    // Delete deletes the selected recording at once, and only that one; the next entry (past the day's
    // header) is selected and focused in its place, the previous one after the last.
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(morning));
    EXPECT_TRUE(QFileInfo::exists(later));
    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_EQ(childNames(list()), (QStringList{"Today", "Later", "Yesterday", "Older"}));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->url, older);
    EXPECT_TRUE(keys->hasFocus());
    EXPECT_TRUE(row("Older")->state().focused);
    EXPECT_TRUE(row("Older")->state().selected);

    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(older));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->url, later);
    EXPECT_TRUE(row("Later")->state().focused);

    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(later));
    EXPECT_FALSE(selected);
}

}  // namespace
