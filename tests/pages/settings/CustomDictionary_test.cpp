/*
 * Tests the custom dictionary in two layers: pure helpers that trim, add, edit and move words,
 * follow an edited word through list changes and build the count text, then the
 * CustomDictionarySheet widget. The helper tests are table-driven and compare whole result lists.
 * Each sheet test opens a sheet bound to a settings manager over a temporary store, so every
 * action is checked against the stored "customDictionary" value right after it. The later sheet
 * tests track the edit state (editing index, edit field, typed text) through deletes, adds, moves
 * and drag-style model row moves, and check where keyboard focus lands after each action.
 */
#include "pages/settings/CustomDictionaryEditing.h"
#include "pages/settings/CustomDictionarySheet.h"

#include "pages/PagesTestSupport.h"
#include "pages/ViewStyle.h"
#include "platform/AppAccentColor.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;

namespace {

// Only horizontal space is trimmed: tabs and Unicode space separators such as no-break,
// ideographic and em spaces go from both ends. Line breaks at the ends and runs of spaces inside
// stay, and an all-space string becomes empty.
TEST(DictionaryEditing, TrimRemovesSpaceSeparatorsAndTabsButNotLineBreaks)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"  word  ", "word"},
        {"\tword\t", "word"},
        {QString::fromUtf8("\u00A0\u3000word\u2003"), "word"},  // no-break, ideographic and em spaces
        {"\nword\n", "\nword\n"},
        {"two  words", "two  words"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trimSpacesAndTabs(c.in), c.out) << c.in.toStdString();
}

// clearField is true whenever the trimmed text is non-empty, whether the word was appended or was
// already present. Only blank input leaves the field as typed. The match is case-sensitive, so
// "anna" is added beside "Anna".
TEST(DictionaryEditing, AddAppendsTrimmedNewWordsOnly)
{
    const QStringList words{"Parlivo", "Anna"};
    const struct
    {
        QString newWord;
        QStringList result;
        bool clearField;
    } cases[] = {
        {"  Kubernetes  ", {"Parlivo", "Anna", "Kubernetes"}, true},
        {"Anna", {"Parlivo", "Anna"}, true},            // present: nothing added, field emptied
        {" Anna\t", {"Parlivo", "Anna"}, true},         // present once trimmed
        {"anna", {"Parlivo", "Anna", "anna"}, true},    // case matters
        {"   ", {"Parlivo", "Anna"}, false},            // blank: the field keeps its text
        {"", {"Parlivo", "Anna"}, false},
    };
    for (const auto &c : cases) {
        const DictionaryAddition added = addDictionaryWord(words, c.newWord);
        EXPECT_EQ(added.words, c.result) << c.newWord.toStdString();
        EXPECT_EQ(added.clearField, c.clearField) << c.newWord.toStdString();
    }
}

// The result is an optional list. The trimmed text replaces the word at the index even when it
// equals another entry. Blank text, or an index past the end (3 in a three-word list), gives no
// value, so the caller keeps the old list.
TEST(DictionaryEditing, EditReplacesTheWordUnlessBlankAndAllowsDuplicates)
{
    const QStringList words{"a", "b", "c"};
    EXPECT_EQ(editDictionaryWord(words, 1, "  B  "), (QStringList{"a", "B", "c"}));
    EXPECT_EQ(editDictionaryWord(words, 2, "a"), (QStringList{"a", "b", "a"}));
    EXPECT_FALSE(editDictionaryWord(words, 1, " \t ").has_value());
    EXPECT_FALSE(editDictionaryWord(words, 3, "x").has_value());
}

// The destination is a row index in the original list, and the moved words are reinserted before
// the word that stood there. For example, moving {0,2} to 1 lifts "a" and "c" and puts them before
// "b", giving a,c,b. The moved words keep their list order whatever order the positions are given
// in, so {2,0} to 3 yields b,a,c.
TEST(DictionaryEditing, MovePlacesWordsBeforeTheDestination)
{
    const QStringList abc{"a", "b", "c"};
    const struct
    {
        QList<int> positions;
        int destination;
        QStringList result;
    } cases[] = {
        {{0}, 3, {"b", "c", "a"}},  // first row dragged below the last
        {{2}, 0, {"c", "a", "b"}},
        {{0}, 1, {"a", "b", "c"}},  // before itself's neighbour: no change
        {{1}, 1, {"a", "b", "c"}},
        {{0, 2}, 1, {"a", "c", "b"}},
        {{2, 0}, 3, {"b", "a", "c"}},  // relative order kept
    };
    for (const auto &c : cases)
        EXPECT_EQ(moveDictionaryWords(abc, c.positions, c.destination), c.result);
}

// Each entry is the old index of the word now at that position. Moving row 0 of three to 3 gives
// {1,2,0}. Moving rows {3,1} to 0 in four rows puts 1 and 3 first in list order, then 0 and 2. A
// position out of range (5 in two rows) is ignored, leaving the identity order.
TEST(DictionaryEditing, MoveOrderTellsWhereEachWordWent)
{
    EXPECT_EQ(movedDictionaryOrder(3, {0}, 3), (QList<int>{1, 2, 0}));
    EXPECT_EQ(movedDictionaryOrder(4, {3, 1}, 0), (QList<int>{1, 3, 0, 2}));
    EXPECT_EQ(movedDictionaryOrder(2, {5}, 0), (QList<int>{0, 1}));
}

// positionAfterRemoval lowers a position by one when the removed row is above it, keeps it when
// the row is below, and gives nullopt when the row itself goes. followDictionaryWord maps the
// edited position from the old list to the new one. It gives nullopt when the word is removed,
// changed or cleared, or when the start position is out of range. Among equal words it follows the
// occurrence being edited, not its twin.
TEST(DictionaryEditing, EditedWordIsFollowedThroughRemovalsAndOutsideChanges)
{
    EXPECT_EQ(positionAfterRemoval(2, 0), 1);
    EXPECT_EQ(positionAfterRemoval(2, 3), 2);
    EXPECT_EQ(positionAfterRemoval(2, 2), std::nullopt);

    const QStringList words{"alpha", "beta", "gamma", "delta", "omega"};
    const struct
    {
        QStringList before;
        int position;
        QStringList after;
        std::optional<int> followed;
    } cases[] = {
        {words, 2, words, 2},
        {words, 2, {"beta", "gamma", "delta", "omega"}, 1},                     // removed above
        {words, 2, {"alpha", "beta", "gamma", "omega"}, 2},                     // removed below
        {words, 2, {"new", "alpha", "beta", "gamma", "delta", "omega"}, 3},     // inserted above
        {words, 2, {"alpha", "beta", "delta", "omega"}, std::nullopt},          // the word itself removed
        {words, 2, {"alpha", "beta", "GAMMA", "delta", "omega"}, std::nullopt}, // the word itself changed
        {words, 2, {}, std::nullopt},                                           // cleared
        {words, 2, {"gamma", "alpha", "beta", "delta", "omega"}, 0},            // moved up
        {words, 0, {"beta", "gamma", "delta", "omega", "alpha"}, 4},            // moved to the end
        {words, 2, {"beta", "gamma"}, 1},                                       // several removed
        // Equal words: the one edited, not its twin.
        {{"a", "x", "a"}, 2, {"x", "a"}, 1},
        {{"a", "x", "a"}, 0, {"x", "a"}, std::nullopt},
        {{"a", "x", "a"}, 2, {"a", "a"}, 1},
        {{"a", "x", "a"}, 2, {"a", "x"}, std::nullopt},
        {{"b", "a", "b"}, 2, {"b", "a", "c"}, std::nullopt},
        {words, 7, words, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(followDictionaryWord(c.before, c.position, c.after), c.followed)
            << c.before.join(',').toStdString() << " @" << c.position << " -> " << c.after.join(',').toStdString();
}

// Only exactly one takes the singular; zero is plural.
TEST(DictionaryEditing, CountText)
{
    EXPECT_EQ(dictionaryCountText(0), "0 words in dictionary");
    EXPECT_EQ(dictionaryCountText(1), "1 word in dictionary");
    EXPECT_EQ(dictionaryCountText(2), "2 words in dictionary");
}

// Each test gets its own TempSettings, so a sheet starts from an empty or test-set dictionary and
// its writes can be read back from the store.
class DictionarySheetTest : public ::testing::Test
{
protected:
    // The binding reads the manager's dictionary and writes each change straight back to it, so
    // there is no separate save step. The sheet is shown so that visibility, layout and focus
    // checks work.
    std::unique_ptr<CustomDictionarySheet> open()
    {
        auto sheet = std::make_unique<CustomDictionarySheet>(ValueBinding<QStringList>{
            [this] { return settings.manager.customDictionary(); },
            [this](const QStringList &words) { settings.manager.setCustomDictionary(words); }});
        sheet->show();
        return sheet;
    }
    // Reads the raw stored value rather than the manager, proving a change reached storage.
    QStringList stored() const { return settings.stored("customDictionary").toStringList(); }
    static QString wordAt(CustomDictionarySheet &sheet, int position)
    {
        const auto *label = sheet.rowWidget(position)->findChild<ElidingLabel *>("word");
        return label ? label->fullText() : QString("<none>");
    }

    TempSettings settings;
};

// With no words, the empty state shows and Clear All is hidden. Add starts disabled because the
// field is empty.
TEST_F(DictionarySheetTest, EmptyDictionaryShowsTheEmptyStateAndNoClearAll)
{
    auto sheet = open();
    EXPECT_EQ(sheet->size(), QSize(450, 500));
    EXPECT_TRUE(sheet->showsEmptyState());
    EXPECT_EQ(sheet->countText(), "0 words in dictionary");
    EXPECT_FALSE(shownIn(sheet->clearAllButton(), sheet.get()));
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_EQ(sheet->addField()->placeholderText(), "Add a word or phrase...");
}

// A single click both trims and stores the word, then empties the field and swaps the empty state
// for the list and Clear All.
TEST_F(DictionarySheetTest, TypedWordsAreTrimmedAppendedAndStoredAtOnce)
{
    auto sheet = open();
    QTest::keyClicks(sheet->addField(), "  Parlivo  ");
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    click(sheet->addButton());
    EXPECT_EQ(stored(), QStringList{"Parlivo"});
    EXPECT_TRUE(sheet->newWord().isEmpty());
    EXPECT_FALSE(sheet->showsEmptyState());
    EXPECT_EQ(sheet->countText(), "1 word in dictionary");
    EXPECT_TRUE(shownIn(sheet->clearAllButton(), sheet.get()));

    // Return in the field adds too; a duplicate is dropped and clears the field; another case is added.
    QTest::keyClicks(sheet->addField(), "Parlivo");
    // The duplicate still clears the field, because clearField holds for any non-blank word.
    // "parlivo" differs in case, so it is appended.
    QTest::keyClick(sheet->addField(), Qt::Key_Return);
    EXPECT_EQ(stored(), QStringList{"Parlivo"});
    EXPECT_TRUE(sheet->addField()->text().isEmpty());
    QTest::keyClicks(sheet->addField(), "parlivo");
    QTest::keyClick(sheet->addField(), Qt::Key_Return);
    EXPECT_EQ(stored(), (QStringList{"Parlivo", "parlivo"}));
    EXPECT_EQ(sheet->countText(), "2 words in dictionary");
    // Return did not close the sheet.
    EXPECT_TRUE(sheet->isVisible());
}

// The plus symbol takes the accent colour once the field has any text, even spaces. Enabling Add
// depends on the trimmed text, so Return stores nothing and the spaces stay in the field.
TEST_F(DictionarySheetTest, BlankFieldShowsTheAccentPlusButAddsNothing)
{
    auto sheet = open();
    EXPECT_EQ(sheet->addSymbolColor(), style::secondaryLabel());
    QTest::keyClicks(sheet->addField(), "   ");
    EXPECT_EQ(sheet->addSymbolColor(), appAccentColor());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    QTest::keyClick(sheet->addField(), Qt::Key_Return);
    EXPECT_EQ(sheet->addField()->text(), "   ");
    EXPECT_TRUE(settings.manager.customDictionary().isEmpty());
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(DictionarySheetTest, EditInPlaceSavesTrimmedTextKeepsOldWordWhenBlankAndCancels)
{
    settings.manager.setCustomDictionary({"alpha", "beta", "gamma"});
    auto sheet = open();

    // Row controls are found by object name inside the row widget. Starting an edit fills the edit
    // field with the current word.
    click(sheet->rowWidget(1)->findChild<QWidget *>("editButton"));
    ASSERT_EQ(sheet->editingIndex(), 1);
    QLineEdit *field = sheet->editField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "beta");
    // Selecting all first makes the typed text replace "beta" instead of being inserted into it.
    field->selectAll();
    QTest::keyClicks(field, "  Beta two ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stored(), (QStringList{"alpha", "Beta two", "gamma"}));
    EXPECT_FALSE(sheet->editingIndex().has_value());
    EXPECT_EQ(sheet->editField(), nullptr);

    // A blank edit keeps the word and ends the edit.
    sheet->startEditing(0);
    // A blank save gives editDictionaryWord no value, so the stored list is unchanged but the edit
    // still ends.
    sheet->editField()->clear();
    QTest::keyClicks(sheet->editField(), "   ");
    click(sheet->rowWidget(0)->findChild<QWidget *>("saveButton"));
    EXPECT_EQ(stored(), (QStringList{"alpha", "Beta two", "gamma"}));
    EXPECT_FALSE(sheet->editingIndex().has_value());

    // Saving another word's text gives two equal entries.
    sheet->startEditing(2);
    // A save that equals another entry is allowed and produces two equal words.
    sheet->setEditingText("alpha");
    sheet->saveEdit(2);
    EXPECT_EQ(stored(), (QStringList{"alpha", "Beta two", "alpha"}));

    // Cancel leaves the list alone.
    sheet->startEditing(1);
    sheet->setEditingText("changed");
    // Cancel drops the typed text as well as the edit mode.
    click(sheet->rowWidget(1)->findChild<QWidget *>("cancelButton"));
    EXPECT_FALSE(sheet->editingIndex().has_value());
    EXPECT_TRUE(sheet->editingText().isEmpty());
    EXPECT_EQ(stored(), (QStringList{"alpha", "Beta two", "alpha"}));
}

// The edit belongs to the word it was started on: rows deleted, added or dragged around it leave it there with
// its typed text; deleting the word itself or "Clear All" ends it; a save writes over that word only.
TEST_F(DictionarySheetTest, EditStaysWithItsWordAsOtherWordsComeAndGo)
{
    settings.manager.setCustomDictionary({"one", "two", "three", "four"});
    auto sheet = open();
    sheet->startEditing(1);
    sheet->setEditingText("typed");
    // Edit mode is single: starting on row 2 refills the text from "three".
    sheet->startEditing(2);  // moves edit mode; the typed text is dropped
    EXPECT_EQ(sheet->editingText(), "three");
    sheet->setEditingText("typed");

    // Deleting row 0 shifts the edited row from 2 to 1. The edit field keeps "typed" while the
    // other rows are rebuilt around it.
    click(sheet->rowWidget(0)->findChild<QWidget *>("deleteButton"));
    EXPECT_EQ(stored(), (QStringList{"two", "three", "four"}));
    EXPECT_EQ(sheet->editingIndex(), 1);
    ASSERT_NE(sheet->editField(), nullptr);
    EXPECT_EQ(sheet->editField()->text(), "typed");
    EXPECT_EQ(wordAt(*sheet, 0), "two");
    EXPECT_EQ(wordAt(*sheet, 2), "four");

    sheet->setNewWord("five");
    sheet->addWord();
    // After the add the list is two,three,four,five with the edit on 1. Moving row 1 to 4 puts
    // "three" last, and the edit follows it to 3.
    sheet->moveWords({1}, 4);  // the edited row dragged to the end
    EXPECT_EQ(stored(), (QStringList{"two", "four", "five", "three"}));
    EXPECT_EQ(sheet->editingIndex(), 3);
    EXPECT_EQ(sheet->editField()->text(), "typed");
    // moveRow on the list's model is what a drag and drop does. It also reorders the store and
    // moves the edit to 0. The edit field reaches row 0 only later, so the test waits for it.
    ASSERT_TRUE(sheet->list()->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0));
    EXPECT_EQ(sheet->editingIndex(), 0);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return sheet->editField() && sheet->rowWidget(0)->isAncestorOf(sheet->editField()); }));
    EXPECT_EQ(sheet->editField()->text(), "typed");
    EXPECT_EQ(wordAt(*sheet, 1), "two");

    // A save for another row does not write the edit there.
    sheet->saveEdit(1);
    EXPECT_EQ(stored(), (QStringList{"three", "two", "four", "five"}));
    EXPECT_FALSE(sheet->editingIndex().has_value());

    // Deleting the edited word ends the edit.
    sheet->startEditing(2);
    sheet->setEditingText("typed");
    sheet->deleteWord(2);
    EXPECT_EQ(stored(), (QStringList{"three", "two", "five"}));
    EXPECT_FALSE(sheet->editingIndex().has_value());
    EXPECT_TRUE(sheet->editingText().isEmpty());
    EXPECT_EQ(sheet->editField(), nullptr);
}

TEST_F(DictionarySheetTest, EditOfOneOfTwoEqualWordsStaysWithThatOne)
{
    settings.manager.setCustomDictionary({"same", "other", "same"});
    auto sheet = open();
    sheet->startEditing(2);
    sheet->setEditingText("changed");
    // Row 0 is the twin "same", so the edit must follow the other "same" to index 1 rather than
    // end. Return then saves over that one.
    click(sheet->rowWidget(0)->findChild<QWidget *>("deleteButton"));
    EXPECT_EQ(sheet->editingIndex(), 1);
    QTest::keyClick(sheet->editField(), Qt::Key_Return);
    EXPECT_EQ(stored(), (QStringList{"other", "changed"}));
}

TEST_F(DictionarySheetTest, LongWordIsCutShortAndItsButtonsStayInView)
{
    // Builds a word of exactly 100 characters, too long for a row.
    const QString word = QString("Pneumonoultramicroscopicsilicovolcanoconiosis").repeated(3).left(100);
    ASSERT_EQ(word.size(), 100);
    settings.manager.setCustomDictionary({word, "short"});
    auto sheet = open();
    QWidget *viewport = sheet->list()->viewport();
    // A control counts as in view when it is visible in the sheet and its whole rectangle, mapped
    // into viewport coordinates, lies inside the viewport.
    const auto inView = [&](QWidget *w) {
        return w && w->isVisibleTo(sheet.get()) &&
               viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
    };
    // Layout settles after showing, so the test waits before checking both rows.
    ASSERT_TRUE(testutil::waitUntil([&] { return inView(sheet->rowWidget(0)->findChild<QWidget *>("deleteButton")); }));
    for (int position : {0, 1}) {
        EXPECT_TRUE(inView(sheet->rowWidget(position)->findChild<QWidget *>("editButton"))) << position;
        EXPECT_TRUE(inView(sheet->rowWidget(position)->findChild<QWidget *>("deleteButton"))) << position;
    }
    const auto *label = sheet->rowWidget(0)->findChild<ElidingLabel *>("word");
    ASSERT_NE(label, nullptr);
    // The long word ends in an ellipsis (U+2026) and is shorter on screen, while its tooltip holds
    // it whole.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LT(label->text().size(), word.size());
    EXPECT_EQ(label->toolTip(), word);
    EXPECT_EQ(sheet->rowWidget(1)->findChild<ElidingLabel *>("word")->text(), "short");

    // In edit mode the Save and Cancel buttons must also fit beside the long word.
    sheet->startEditing(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return inView(sheet->rowWidget(0)->findChild<QWidget *>("cancelButton")); }));
    EXPECT_TRUE(inView(sheet->rowWidget(0)->findChild<QWidget *>("saveButton")));
    EXPECT_EQ(sheet->editField()->text(), word);
    sheet->cancelEdit();

    // The trash of the long word is reachable where it is drawn.
    QWidget *trash = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        trash = sheet->rowWidget(0)->findChild<QWidget *>("deleteButton");
        return inView(trash);
    }));
    // The click is sent to the window at the button's drawn centre, so it goes through hit-testing
    // instead of calling the button directly.
    QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {}, trash->mapTo(sheet.get(), trash->rect().center()));
    EXPECT_EQ(stored(), QStringList{"short"});
}

TEST_F(DictionarySheetTest, TooltipsShowWordsAsTyped)
{
    // The words mix markup, ampersands and an entity, so escaping is checked both ways.
    const QStringList words{"<b>bold</b><i>it</i>", "a <b> && c > d", "Tom & Jerry", "&amp;", "plain"};
    settings.manager.setCustomDictionary(words);
    auto sheet = open();
    for (int position = 0; position < words.size(); ++position) {
        const QString tip = sheet->rowWidget(position)->findChild<ElidingLabel *>("word")->toolTip();
        // What a tooltip shows: Qt renders a text that looks like markup as rich text.
        QTextDocument shown;
        // The tooltip is rendered the way Qt would show it. Its plain text must equal the word,
        // with no bold or italic, which shows the markup was escaped rather than interpreted.
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_EQ(shown.toPlainText(), words[position]) << tip.toStdString();
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                EXPECT_FALSE(it.fragment().charFormat().fontWeight() > QFont::Normal || it.fragment().charFormat().fontItalic())
                    << tip.toStdString();
    }
    // A word with nothing to escape reaches the tooltip unchanged.
    EXPECT_EQ(sheet->rowWidget(4)->findChild<ElidingLabel *>("word")->toolTip(), "plain");
}

TEST_F(DictionarySheetTest, DraggingAndMovingReorderAndStore)
{
    settings.manager.setCustomDictionary({"first", "second", "third"});
    auto sheet = open();
    sheet->moveWords({0}, 3);
    EXPECT_EQ(stored(), (QStringList{"second", "third", "first"}));
    EXPECT_EQ(wordAt(*sheet, 2), "first");

    // A row moved inside the list widget (what a drag and drop does) reorders the dictionary.
    ASSERT_TRUE(sheet->list()->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    EXPECT_EQ(stored(), (QStringList{"first", "second", "third"}));
    EXPECT_TRUE(testutil::waitUntil([&] { return wordAt(*sheet, 0) == "first"; }));
    EXPECT_EQ(wordAt(*sheet, 2), "third");
}

TEST_F(DictionarySheetTest, ClearAllEmptiesAtOnceAndStoresAnEmptyList)
{
    settings.manager.setCustomDictionary({"a", "b"});
    auto sheet = open();
    click(sheet->clearAllButton());
    EXPECT_TRUE(settings.manager.customDictionary().isEmpty());
    // Clear All keeps the key with an empty list rather than removing it.
    EXPECT_TRUE(settings.store()->contains("customDictionary"));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(sheet->showsEmptyState());
    EXPECT_FALSE(shownIn(sheet->clearAllButton(), sheet.get()));
}

// The inner scope destroys the first sheet after it closes. The second sheet must start with an
// empty add field and no edit, and show only what was stored.
TEST_F(DictionarySheetTest, ReopeningShowsTheSavedListAndFreshEditingState)
{
    {
        auto sheet = open();
        sheet->setNewWord("kept");
        sheet->addWord();
        sheet->setNewWord("left in the field");
        sheet->startEditing(0);
        click(sheet->findChild<QWidget *>("closeButton"));
        EXPECT_FALSE(sheet->isVisible());
    }
    // A fresh manager over the same store proves the word was persisted, not just held in memory.
    SettingsManager reread(settings.store());
    EXPECT_EQ(reread.customDictionary(), QStringList{"kept"});
    auto sheet = open();
    EXPECT_TRUE(sheet->newWord().isEmpty());
    EXPECT_FALSE(sheet->editingIndex().has_value());
    EXPECT_EQ(wordAt(*sheet, 0), "kept");
}

// From the keyboard, each action leaves the focus where the next one is near: Delete on the next word's
// Delete (the add field once the list is empty), Save and Cancel on the word's Edit, Add and Clear All in
// the add field. Never on Close.
TEST_F(DictionarySheetTest, TheFocusStaysNearTheControlAfterEachAction)
{
    settings.manager.setCustomDictionary({"alpha", "beta", "gamma"});
    auto sheet = open();
    // The window must be active for focusWidget to report focus inside it.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    auto focused = [] { return QApplication::focusWidget(); };
    auto control = [&](int position, const char *name) {
        return sheet->rowWidget(position)->findChild<QWidget *>(name);
    };
    // Focus then Space mirrors how a keyboard user activates a button.
    auto press = [&](QWidget *w) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Space);
    };

    // Deleting beta focuses gamma's Delete, now in row 1. Deleting gamma leaves no next word, so
    // focus goes to the last word's Delete.
    press(control(1, "deleteButton"));
    EXPECT_EQ(sheet->dictionary(), (QStringList{"alpha", "gamma"}));
    EXPECT_EQ(focused(), control(1, "deleteButton"));  // gamma's
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(sheet->dictionary(), QStringList{"alpha"});
    EXPECT_EQ(focused(), control(0, "deleteButton"));  // the last word's

    press(control(0, "editButton"));
    ASSERT_EQ(focused(), sheet->editField());
    QTest::keyClicks(focused(), "2");
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(sheet->dictionary(), QStringList{"alpha2"});
    EXPECT_EQ(focused(), control(0, "editButton"));
    // Each pass reopens the edit with Space on Edit, which moves focus into the field, then
    // presses Save or Cancel and expects focus back on Edit.
    for (const char *button : {"saveButton", "cancelButton"}) {
        SCOPED_TRACE(button);
        QTest::keyClick(focused(), Qt::Key_Space);
        ASSERT_EQ(focused(), sheet->editField());
        press(control(0, button));
        EXPECT_FALSE(sheet->editingIndex().has_value());
        EXPECT_EQ(focused(), control(0, "editButton"));
    }

    sheet->addField()->setFocus();
    QTest::keyClicks(focused(), "delta");
    press(sheet->addButton());
    EXPECT_EQ(sheet->dictionary(), (QStringList{"alpha2", "delta"}));
    EXPECT_EQ(focused(), sheet->addField());

    press(sheet->clearAllButton());
    EXPECT_TRUE(sheet->dictionary().isEmpty());
    EXPECT_EQ(focused(), sheet->addField());

    // Deleting the only word leaves no row to focus, so focus falls back to the add field.
    sheet->setNewWord("last");
    sheet->addWord();
    press(control(0, "deleteButton"));
    EXPECT_TRUE(sheet->dictionary().isEmpty());
    EXPECT_EQ(focused(), sheet->addField());
}

}  // namespace
