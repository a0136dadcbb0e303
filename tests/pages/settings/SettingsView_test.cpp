// The settings page over a settings store in a temporary file, a permission helper on fake desktop pieces,
// and a model download manager pointed at the test service server.
#include "pages/settings/SettingsView.h"

#include "dictation/PermissionHelper.h"
#include "fixtures/test_service_server/DefaultService.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "llm/ScriptedLlmEngine.h"
#include "pages/settings/CustomDictionarySheet.h"
#include "pages/settings/LocalModelSettingsSection.h"
#include "pages/settings/SpeechLanguagePicker.h"
#include "pages/PagesTestSupport.h"
#include "pages/ViewStyle.h"
#include "pages/settings/SettingsRows.h"
#include "platform/AppAccentColor.h"
#include "support/AccessibleTree.h"
#include "support/FakeDesktop.h"

#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace parlivo;
using namespace pagestest;
using testutil::childNames;
using testutil::doDefaultAction;
using testutil::findAccessible;

namespace {

// One gives the singular, zero gives the hint text, and every other count gives the plural; 1000
// is printed with no digit grouping.
TEST(DictionarySummary, CountsWords)
{
    EXPECT_EQ(dictionarySummary(0), "Add custom words for better accuracy");
    EXPECT_EQ(dictionarySummary(1), "1 word added");
    EXPECT_EQ(dictionarySummary(2), "2 words added");
    EXPECT_EQ(dictionarySummary(1000), "1000 words added");
}

class SettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must be listening before open() reads server.baseAddress() for the download
        // manager.
        ASSERT_TRUE(server.listen());
        // With gnome-control-center installed at this path and the desktop set to GNOME, the
        // permission test expects that program to be started with a panel name.
        opener.installed.insert("gnome-control-center", "/usr/bin/gnome-control-center");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    }
    // Unset here so the desktop value does not carry over into other tests in the same process.
    void TearDown() override { qunsetenv("XDG_CURRENT_DESKTOP"); }

    // Keeps a store a test has already seeded, but always builds a new permission helper, download
    // manager and view. Assigning the new view destroys the previous one, which is how the
    // language loop reads each stored code from a fresh page.
    SettingsView &open()
    {
        if (!settings)
            settings = std::make_unique<TempSettings>();
        permissions = std::make_unique<PermissionHelper>(&status, &opener);
        downloads = std::make_unique<ModelDownloadManager>(
            llm, ModelLocations::fixed(tmp.filePath("bundled"), tmp.filePath("downloaded")), server.baseAddress());
        view = std::make_unique<SettingsView>(settings->manager, *permissions, *downloads, llm, nullptr, true);
        view->resize(900, 700);
        view->show();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    // Opens the page over `words` and its dictionary sheet from the keyboard, the sheet active.
    CustomDictionarySheet *openDictionaryFromKeyboard(const QStringList &words)
    {
        // Always a new store, so the page reads exactly the seeded words.
        settings = std::make_unique<TempSettings>();
        settings->manager.setCustomDictionary(words);
        SettingsView &page = open();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
        // Space on the focused row opens the sheet as a click does. The sheet is then activated so
        // that later keys go to it.
        page.dictionaryRow()->setFocus();
        QTest::keyClick(page.dictionaryRow(), Qt::Key_Space);
        CustomDictionarySheet *sheet = page.dictionaryEditor();
        // If Space opened nothing, the result is null and the caller's ASSERT fails.
        if (sheet) {
            sheet->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        }
        return sheet;
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    // The key goes to the focused widget; then everything the change set off has run.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), k, modifiers);
        // Each round can post further events that the next round delivers. Three rounds let a
        // store change, the page's refresh and the resulting focus moves all finish before the
        // test reads the focus.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Tab (or Shift+Tab) until `target` has the focus; false when it never does.
    static bool tabTo(const std::function<QWidget *()> &target, bool backwards = false)
    {
        // Capped at 30 presses so that a target outside the Tab chain ends the loop. target() is
        // called anew each time because a refresh can replace the widget.
        for (int tabs = 0; tabs < 30 && focused() != target(); ++tabs)
            key(backwards ? Qt::Key_Backtab : Qt::Key_Tab);
        // A null target fails even when nothing has focus, since focused() would be null too.
        return target() && focused() == target();
    }
    QStringList storedDictionary() const { return settings->stored("customDictionary").toStringList(); }

    // Members are built in declaration order: tmp before llm, which takes paths inside it, and
    // script before bridge, which builds its engines from it. Destruction runs in reverse, so the
    // view goes before the helper and the download manager it refers to.
    QTemporaryDir tmp;
    testserver::TestServiceServer server;
    std::unique_ptr<TempSettings> settings;
    testutil::FakeAccessibilityStatus status;
    testutil::FakeUrlOpener opener;
    std::shared_ptr<scripted::Script> script = std::make_shared<scripted::Script>();
    LLMInferenceEngine bridge{scripted::factory(script)};
    LocalLLMService llm{bridge, ModelLocations::fixed(tmp.filePath("bundled"), tmp.filePath("downloaded"))};
    std::unique_ptr<PermissionHelper> permissions;
    std::unique_ptr<ModelDownloadManager> downloads;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, FreshInstallationShowsTheDefaultsInFourSections)
{
    SettingsView &page = open();
    EXPECT_EQ(labelText(&page, "pageTitle"), "Settings");
    QStringList sections;
    // Collects the titles in the order findChildren returns them; the y loop below confirms that
    // this order is also the drawn order.
    for (SettingsSection *s : page.findChildren<SettingsSection *>())
        sections << s->title();
    EXPECT_EQ(sections, (QStringList{"Voice Input", "Text Output", "Permissions", "AI Engine"}));
    // Drawn in that order, the AI engine last.
    const auto all = page.findChildren<SettingsSection *>();
    // Each section must sit lower than the one before it.
    for (int i = 1; i < all.size(); ++i)
        EXPECT_GT(all[i]->y(), all[i - 1]->y());

    EXPECT_EQ(page.languageRow()->subtitle(), "Auto-detect");
    EXPECT_TRUE(page.toneBarRow()->isOn());
    EXPECT_EQ(page.dictionaryRow()->subtitle(), "Add custom words for better accuracy");
    EXPECT_FALSE(page.autoUploadRow()->isOn());
    EXPECT_FALSE(page.aiSection()->cloudRow()->isOn());
    EXPECT_TRUE(page.languageRow()->hasChevron());
    EXPECT_TRUE(page.dictionaryRow()->hasChevron());
}

TEST_F(SettingsViewTest, LanguageSubtitleNamesTheStoredLanguageOrAutoDetect)
{
    settings = std::make_unique<TempSettings>();
    // One store, one open() per code, and so a fresh page each time. "xx" is not a known code and,
    // like "auto", shows Auto-detect.
    for (const auto &[code, name] : {std::pair{"fr", "French"}, {"auto", "Auto-detect"}, {"xx", "Auto-detect"}}) {
        settings->manager.setSpeechLanguageCode(code);
        EXPECT_EQ(open().languageRow()->subtitle(), name) << code;
    }
}

TEST_F(SettingsViewTest, SwitchesWriteTheStoreAtOnceAndSurviveARestart)
{
    SettingsView &page = open();
    // Each switch starts at its default (tone bar on, the other two off), so one click flips each.
    click(page.toneBarRow()->toggle());
    click(page.autoUploadRow()->toggle());
    click(page.aiSection()->cloudRow()->toggle());
    EXPECT_FALSE(settings->manager.toneBarEnabled());
    EXPECT_EQ(settings->stored("toneBarEnabled").toBool(), false);
    // isValid shows the key was really written, not just read back as a default false.
    EXPECT_TRUE(settings->stored("toneBarEnabled").isValid());
    EXPECT_EQ(settings->stored("autoUploadEnabled").toBool(), true);
    EXPECT_EQ(settings->stored("useCloudAI").toBool(), true);

    // A new store over the same file, and a new page over it, show what was stored.
    SettingsManager restarted(settings->store());
    PermissionHelper helper(&status, &opener);
    SettingsView again(restarted, helper, *downloads, llm, nullptr, true);
    EXPECT_FALSE(again.toneBarRow()->isOn());
    EXPECT_TRUE(again.autoUploadRow()->isOn());
    EXPECT_TRUE(again.aiSection()->cloudRow()->isOn());
}

TEST_F(SettingsViewTest, ChoosingALanguageInThePickerUpdatesTheRow)
{
    SettingsView &page = open();
    click(page.languageRow());
    LanguagePickerSheet *picker = page.languagePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->searchText().isEmpty());
    // Filtering to Japanese before the click. Choosing the row closes the picker, so
    // languagePicker() then returns null.
    picker->setSearchText("Japan");
    click(picker->row("ja"));
    EXPECT_EQ(page.languagePicker(), nullptr);
    EXPECT_EQ(settings->stored("speechLanguageCode").toString(), "ja");
    EXPECT_EQ(page.languageRow()->subtitle(), "Japanese");

    // Reopened: a fresh, empty search.
    click(page.languageRow());
    ASSERT_NE(page.languagePicker(), nullptr);
    EXPECT_TRUE(page.languagePicker()->searchText().isEmpty());
}

TEST_F(SettingsViewTest, DictionarySheetEditsShowInTheSummary)
{
    SettingsView &page = open();
    click(page.dictionaryRow());
    CustomDictionarySheet *sheet = page.dictionaryEditor();
    ASSERT_NE(sheet, nullptr);
    sheet->setNewWord("Parlivo");
    sheet->addWord();
    EXPECT_EQ(page.dictionaryRow()->subtitle(), "1 word added");
    sheet->setNewWord("Qwen");
    sheet->addWord();
    EXPECT_EQ(page.dictionaryRow()->subtitle(), "2 words added");
    EXPECT_EQ(settings->stored("customDictionary").toStringList(), (QStringList{"Parlivo", "Qwen"}));

    // A change made elsewhere shows in the open sheet too.
    settings->manager.setCustomDictionary({});
    EXPECT_TRUE(testutil::waitUntil([&] { return sheet->showsEmptyState(); }));

    // The close button is found by object name. Closing clears dictionaryEditor() and puts the
    // summary back to the zero-word hint.
    click(sheet->findChild<QWidget *>("closeButton"));
    EXPECT_EQ(page.dictionaryEditor(), nullptr);
    EXPECT_EQ(page.dictionaryRow()->subtitle(), "Add custom words for better accuracy");
}

TEST_F(SettingsViewTest, PermissionRowsShowStatusesAndOpenTheDesktopsSettings)
{
    status.bus = false;  // accessibility not available
    status.microphone = true;
    SettingsView &page = open();
    EXPECT_FALSE(page.accessibilityRow()->isGranted());
    // A missing permission's button takes its row's colour: orange for accessibility here, red for
    // the microphone below.
    EXPECT_TRUE(page.accessibilityRow()->grantButton()->styleSheet().contains(style::css(style::orange())));
    EXPECT_TRUE(page.microphoneRow()->isGranted());

    click(page.accessibilityRow()->grantButton());
    ASSERT_EQ(opener.started.size(), 1);
    // opener.started records one argument list per launch: the program and the panel,
    // universal-access for accessibility and sound for the microphone.
    EXPECT_EQ(opener.started[0], (QStringList{"/usr/bin/gnome-control-center", "universal-access"}));
    // Opening the settings does not change the row by itself.
    EXPECT_FALSE(page.accessibilityRow()->isGranted());

    status.microphone = false;
    // refresh() reads the statuses again, so the microphone row follows the changed value.
    page.refresh();
    EXPECT_FALSE(page.microphoneRow()->isGranted());
    EXPECT_TRUE(page.microphoneRow()->grantButton()->styleSheet().contains(style::css(style::red())));
    click(page.microphoneRow()->grantButton());
    ASSERT_EQ(opener.started.size(), 2);
    EXPECT_EQ(opener.started[1], (QStringList{"/usr/bin/gnome-control-center", "sound"}));
}

TEST_F(SettingsViewTest, StatusesAreCheckedAgainOnlyWhenThePageIsRebuilt)
{
    status.bus = false;
    SettingsView &page = open();
    ASSERT_FALSE(page.accessibilityRow()->isGranted());

    status.bus = true;  // granted in the desktop's settings
    // Events run for 50 ms, but the row stays as first read.
    testutil::spin(50);
    EXPECT_FALSE(page.accessibilityRow()->isGranted());

    // Any switch flipped rebuilds the page.
    click(page.toneBarRow()->toggle());
    EXPECT_TRUE(page.accessibilityRow()->isGranted());

    // Opening and closing a sheet does too.
    status.bus = false;
    click(page.languageRow());
    ASSERT_NE(page.languagePicker(), nullptr);
    EXPECT_FALSE(page.accessibilityRow()->isGranted());
    status.bus = true;
    click(page.languagePicker()->closeButton());
    EXPECT_TRUE(page.accessibilityRow()->isGranted());
}

// A screen reader finds the controls in the accessibility tree and runs their own actions: each does what a
// click does, and the store follows.
TEST_F(SettingsViewTest, ScreenReaderActionsFlipSwitchesAndChooseALanguage)
{
    SettingsView &page = open();
    // Each switch's accessible name, its store key and its default value.
    struct Switch
    {
        const char *name;
        const char *key;
        bool initially;
    };
    for (const Switch &s : {Switch{"Show Tone Bar", "toneBarEnabled", true},
                            Switch{"Auto Upload", "autoUploadEnabled", false},
                            Switch{"Use Cloud AI", "useCloudAI", false}}) {
        QAccessibleInterface *toggle = findAccessible(&page, s.name, QAccessible::CheckBox);
        ASSERT_NE(toggle, nullptr) << s.name;
        // state().checked is a bitfield, hence the bool conversion before the comparison.
        EXPECT_EQ(bool(toggle->state().checked), s.initially) << s.name;
        ASSERT_TRUE(doDefaultAction(toggle));
        EXPECT_EQ(settings->stored(s.key).toBool(), !s.initially) << s.name;
        // The page is rebuilt from the store: the switch found again shows the stored value.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        toggle = findAccessible(&page, s.name, QAccessible::CheckBox);
        ASSERT_NE(toggle, nullptr) << s.name;
        EXPECT_EQ(bool(toggle->state().checked), !s.initially) << s.name;
    }

    ASSERT_TRUE(doDefaultAction(findAccessible(&page, "Speech Language")));
    // The picker may appear only after the action returns, so the test polls for it.
    ASSERT_TRUE(testutil::waitUntil([&] { return page.languagePicker() != nullptr; }));
    // Language rows carry the RadioButton role, and the search is limited to the picker.
    QAccessibleInterface *japanese = findAccessible(page.languagePicker(), "Japanese", QAccessible::RadioButton);
    ASSERT_NE(japanese, nullptr);
    ASSERT_TRUE(doDefaultAction(japanese));
    EXPECT_TRUE(testutil::waitUntil([&] { return page.languagePicker() == nullptr; })) << "chosen: the sheet closes";
    EXPECT_EQ(settings->stored("speechLanguageCode").toString(), "ja");
    EXPECT_EQ(page.languageRow()->subtitle(), "Japanese");

    // Opened again, the chosen language alone is checked.
    ASSERT_TRUE(doDefaultAction(findAccessible(&page, "Speech Language")));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.languagePicker() != nullptr; }));
    // Gathers every row whose accessible state is checked; only ja may be among them.
    QStringList checked;
    for (LanguageRow *row : page.languagePicker()->findChildren<LanguageRow *>())
        if (QAccessible::queryAccessibleInterface(row)->state().checked)
            checked << row->language().code;
    EXPECT_EQ(checked, QStringList{"ja"});
}

TEST_F(SettingsViewTest, ScreenReaderEditsAndDeletesADictionaryWord)
{
    settings = std::make_unique<TempSettings>();
    settings->manager.setCustomDictionary({"Parlivo", "Kubernetes"});
    SettingsView &page = open();
    ASSERT_TRUE(doDefaultAction(findAccessible(&page, "Custom Dictionary")));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.dictionaryEditor() != nullptr; }));
    CustomDictionarySheet *sheet = page.dictionaryEditor();
    const auto words = [&] { return findAccessible(sheet, "Words", QAccessible::List); };
    ASSERT_NE(words(), nullptr);
    // Each word is a ListItem named by its text. The parent of the second item is the sheet's list
    // widget, and indexOfChild agrees with child(1).
    EXPECT_EQ(childNames(words()), (QStringList{"Parlivo", "Kubernetes"})) << "each word is an item named by it";
    QAccessibleInterface *second = words()->child(1);
    EXPECT_EQ(second->role(), QAccessible::ListItem);
    EXPECT_EQ(second->parent()->object(), static_cast<QObject *>(sheet->list()));
    EXPECT_EQ(words()->indexOfChild(second), 1);

    // Edit: the row becomes a field holding the word, with Save and Cancel; text set by the screen reader is
    // what is saved.
    ASSERT_TRUE(doDefaultAction(findAccessible(second, "Edit", QAccessible::Button)));
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->editingIndex() == 1; }));
    QAccessibleInterface *editing = words()->child(1);
    EXPECT_EQ(editing->text(QAccessible::Name), "Kubernetes");
    QAccessibleInterface *field = findAccessible(editing, "Word", QAccessible::EditableText);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Value), "Kubernetes");
    // Writing the Value as a screen reader would. Save then stores K8s in place of Kubernetes at
    // index 1.
    field->setText(QAccessible::Value, "K8s");
    ASSERT_TRUE(doDefaultAction(findAccessible(editing, "Save", QAccessible::Button)));
    // An empty optional converts to false, so this waits until editing has ended.
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->editingIndex(); }));
    EXPECT_EQ(settings->stored("customDictionary").toStringList(), (QStringList{"Parlivo", "K8s"}));
    EXPECT_EQ(childNames(words()), (QStringList{"Parlivo", "K8s"}));

    // Delete on row 0 removes Parlivo. The store change may land after the action returns, hence
    // the wait.
    ASSERT_TRUE(doDefaultAction(findAccessible(words()->child(0), "Delete", QAccessible::Button)));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return settings->stored("customDictionary").toStringList() == QStringList{"K8s"}; }));
    EXPECT_EQ(childNames(words()), QStringList{"K8s"});
}

// The sheet as the page opens it, from the keyboard: Tab to a word's Delete and Space, over and over, deletes
// one word after the other; Return in an edit and Space on Save or Cancel leave the focus on the word's Edit.
// The page's own refresh after each change (it watches the store) leaves the focus where it is.
TEST_F(SettingsViewTest, KeyboardFocusStaysInTheDictionaryAsThePageRefreshesIt)
{
    // QPointer becomes null if the sheet is destroyed, so control() and the later checks see null
    // instead of a dangling pointer.
    QPointer<CustomDictionarySheet> sheet = openDictionaryFromKeyboard({"alpha", "beta", "gamma", "delta"});
    ASSERT_TRUE(sheet);
    // Looks the button up by position on each call, since rows are rebuilt after every change.
    auto control = [&](int position, const char *name) {
        QWidget *row = sheet ? sheet->rowWidget(position) : nullptr;
        return row ? row->findChild<QWidget *>(name) : nullptr;
    };
    auto stored = [&] { return storedDictionary(); };

    // At most 20 Tabs. Position 1 is beta's Delete in alpha, beta, gamma, delta.
    for (int tabs = 0; tabs < 20 && focused() != control(1, "deleteButton"); ++tabs)
        key(Qt::Key_Tab);
    ASSERT_EQ(focused(), control(1, "deleteButton"));
    // Space deletes beta. gamma moves into position 1 and the focus stays on that position's
    // Delete; the next Space deletes gamma and leaves delta there. With only alpha left, the focus
    // falls back to position 0.
    key(Qt::Key_Space);
    EXPECT_EQ(stored(), (QStringList{"alpha", "gamma", "delta"}));
    EXPECT_EQ(focused(), control(1, "deleteButton"));  // gamma's
    key(Qt::Key_Space);
    EXPECT_EQ(stored(), (QStringList{"alpha", "delta"}));
    EXPECT_EQ(focused(), control(1, "deleteButton"));  // delta's
    key(Qt::Key_Space);
    EXPECT_EQ(stored(), QStringList{"alpha"});
    EXPECT_EQ(focused(), control(0, "deleteButton"));  // the last word's
    ASSERT_TRUE(sheet && sheet->isVisible());

    // Backtab from alpha's Delete reaches its Edit. Space opens the field, End then 2 appends to
    // the text, and Return stores alpha2 and puts the focus back on Edit.
    key(Qt::Key_Backtab);
    ASSERT_EQ(focused(), control(0, "editButton"));
    key(Qt::Key_Space);
    ASSERT_EQ(focused(), sheet->editField());
    key(Qt::Key_End);
    key(Qt::Key_2);
    key(Qt::Key_Return);
    EXPECT_EQ(stored(), QStringList{"alpha2"});
    EXPECT_EQ(focused(), control(0, "editButton"));
    // Each pass reopens the edit, tabs at most 3 times to Save or Cancel, and presses it. Either
    // way the edit ends with the focus on Edit.
    for (const char *button : {"saveButton", "cancelButton"}) {
        SCOPED_TRACE(button);
        key(Qt::Key_Space);
        ASSERT_EQ(focused(), sheet->editField());
        for (int tabs = 0; tabs < 3 && focused() != control(0, button); ++tabs)
            key(Qt::Key_Tab);
        ASSERT_EQ(focused(), control(0, button));
        key(Qt::Key_Space);
        EXPECT_FALSE(sheet->editingIndex().has_value());
        EXPECT_EQ(focused(), control(0, "editButton"));
    }
    // The rebuilt row keeps its place in the Tab order.
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), control(0, "deleteButton"));
    // Deleting the last word leaves no row to focus, so the focus goes to the add field and the
    // sheet stays open.
    key(Qt::Key_Space);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(focused(), sheet->addField());
    EXPECT_TRUE(sheet->isVisible());
}

// An edit from the keyboard stays with the word it was started on: deleting a word above it leaves the field
// with its typed text beside that word, and Return saves over that word only; "Clear All" ends an open edit,
// so no word added afterwards comes up in edit mode.
TEST_F(SettingsViewTest, DictionaryEditStaysWithItsWordFromTheKeyboard)
{
    QPointer<CustomDictionarySheet> sheet = openDictionaryFromKeyboard({"alpha", "beta", "gamma", "delta", "omega"});
    ASSERT_TRUE(sheet);
    auto control = [&](int position, const char *name) {
        QWidget *row = sheet ? sheet->rowWidget(position) : nullptr;
        return row ? row->findChild<QWidget *>(name) : nullptr;
    };
    auto shownWords = [&] {
        QStringList words;
        for (int i = 0; i < sheet->list()->count(); ++i) {
            const auto *label = sheet->rowWidget(i)->findChild<ElidingLabel *>("word");
            words << (label ? label->fullText() : QString("<edit:%1>").arg(sheet->editField()->text()));
        }
        return words;
    };

    // Position 2 is gamma. Ctrl+A selects the field's text, so the typed text replaces it.
    ASSERT_TRUE(tabTo([&] { return control(2, "editButton"); }));
    key(Qt::Key_Space);
    ASSERT_EQ(focused(), sheet->editField());
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused(), "GAMMA-EDIT");
    // Backwards to alpha's Delete. Deleting alpha moves gamma's edit up to position 1 with
    // GAMMA-EDIT still in the field.
    ASSERT_TRUE(tabTo([&] { return control(0, "deleteButton"); }, true));
    key(Qt::Key_Space);
    EXPECT_EQ(storedDictionary(), (QStringList{"beta", "gamma", "delta", "omega"}));
    EXPECT_EQ(shownWords(), (QStringList{"beta", "<edit:GAMMA-EDIT>", "delta", "omega"}));
    EXPECT_EQ(focused(), control(0, "deleteButton"));  // beta's
    // Return in the field saves over gamma only, now at position 1, and the focus goes to that
    // row's Edit.
    ASSERT_TRUE(tabTo([&] { return sheet->editField(); }));
    key(Qt::Key_Return);
    EXPECT_EQ(storedDictionary(), (QStringList{"beta", "GAMMA-EDIT", "delta", "omega"}));
    EXPECT_EQ(focused(), control(1, "editButton"));

    // Position 2 is now delta, and "-unsaved" is appended to its text. Clear All then empties the
    // store and ends the edit without saving the typed text.
    ASSERT_TRUE(tabTo([&] { return control(2, "editButton"); }));
    key(Qt::Key_Space);
    QTest::keyClicks(focused(), "-unsaved");
    ASSERT_TRUE(tabTo([&] { return sheet->clearAllButton(); }));
    key(Qt::Key_Space);
    EXPECT_TRUE(storedDictionary().isEmpty());
    EXPECT_FALSE(sheet->editingIndex().has_value());
    ASSERT_EQ(focused(), sheet->addField());
    // Each word is typed into the add field and added with Return. None comes up in edit mode, so
    // editField() stays null.
    for (const char *word : {"one", "two", "three"}) {
        QTest::keyClicks(focused(), word);
        key(Qt::Key_Return);
    }
    EXPECT_EQ(storedDictionary(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(shownWords(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(sheet->editField(), nullptr);
    EXPECT_EQ(focused(), sheet->addField());
}

// A change of the list made elsewhere while a word is edited (the page refreshes the sheet from the store):
// the edit follows its word with the typed text and the focus, and ends when its word is gone.
TEST_F(SettingsViewTest, DictionaryEditFollowsItsWordThroughChangesMadeElsewhere)
{
    QPointer<CustomDictionarySheet> sheet = openDictionaryFromKeyboard({"alpha", "beta", "gamma", "delta"});
    ASSERT_TRUE(sheet);
    // Starts editing gamma at position 2 and appends " typed" to its text.
    ASSERT_TRUE(tabTo([&] { return sheet->rowWidget(2)->findChild<QWidget *>("editButton"); }));
    key(Qt::Key_Space);
    ASSERT_EQ(focused(), sheet->editField());
    key(Qt::Key_End);
    QTest::keyClicks(focused(), " typed");

    // alpha is removed from outside the sheet. gamma becomes index 1, and the field, its text and
    // the focus move with it, while delta stays a plain row at 2.
    settings->manager.setCustomDictionary({"beta", "gamma", "delta"});
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->editingIndex() == 1; }));
    ASSERT_NE(sheet->editField(), nullptr);
    EXPECT_TRUE(sheet->rowWidget(1)->isAncestorOf(sheet->editField()));
    EXPECT_EQ(sheet->editField()->text(), "gamma typed");
    EXPECT_EQ(focused(), sheet->editField());
    EXPECT_EQ(sheet->rowWidget(2)->findChild<ElidingLabel *>("word")->fullText(), "delta");
    key(Qt::Key_Return);
    EXPECT_EQ(storedDictionary(), (QStringList{"beta", "gamma typed", "delta"}));

    // Starts editing delta at 2, then delta is removed from outside: the edit ends, the field is
    // gone and the unsaved text is dropped. delta added back comes up as a plain row.
    ASSERT_TRUE(tabTo([&] { return sheet->rowWidget(2)->findChild<QWidget *>("editButton"); }));
    key(Qt::Key_Space);
    QTest::keyClicks(focused(), "-unsaved");
    settings->manager.setCustomDictionary({"beta", "gamma typed"});
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->editingIndex().has_value(); }));
    EXPECT_EQ(sheet->editField(), nullptr);
    EXPECT_TRUE(sheet->editingText().isEmpty());
    settings->manager.setCustomDictionary({"beta", "gamma typed", "delta"});
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->list()->count() == 3; }));
    EXPECT_EQ(sheet->editField(), nullptr) << "a word coming back is not in edit mode";
}

}  // namespace
