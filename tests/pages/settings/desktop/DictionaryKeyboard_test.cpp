// The custom dictionary from the keyboard on a real X display with a window manager: keys pressed through the
// X server go where the real focus is, after each action the focus is where the next one is near, and an edit
// stays with the word it was started on.
#include "pages/settings/SettingsView.h"

#include "dictation/PermissionHelper.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "llm/ScriptedLlmEngine.h"
#include "pages/PagesTestSupport.h"
#include "pages/settings/CustomDictionarySheet.h"
#include "pages/settings/SettingsRows.h"
#include "support/FakeDesktop.h"
#include "support/WindowManager.h"
#include "support/XKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <functional>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;

namespace {

TEST(DictionaryKeyboard, DeleteAndEditKeepTheFocusInTheList)
{
    // Keys are sent through a real X server, so the test only means something on the xcb platform;
    // the message names the script that provides that display.
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
    // Only a run without QT_SCALE_FACTOR starts the scaled check, so a run that already has the
    // variable set never starts it again; EXPECT lets this run go on at its own scale when the
    // scaled one fails.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {  // also at scale 2, in a child of its own
        QString output;
        EXPECT_TRUE(testutil::passesAtScale("2", &output)) << output.toStdString();
    }
    // The window manager must be up before any window is shown, since activation and focus of the
    // page and the sheet come from it.
    testutil::WindowManager windowManager;
    ASSERT_TRUE(testutil::WindowManager::running());
    QTemporaryDir tmp;
    testserver::TestServiceServer server;
    ASSERT_TRUE(server.listen());
    TempSettings settings;
    // Three words seeded before the page is built put alpha, beta and gamma at positions 0, 1 and
    // 2 of the sheet's list.
    settings.manager.setCustomDictionary({"alpha", "beta", "gamma"});
    testutil::FakeAccessibilityStatus status;
    testutil::FakeUrlOpener opener;
    PermissionHelper permissions(&status, &opener);
    auto script = std::make_shared<scripted::Script>();
    LLMInferenceEngine bridge{scripted::factory(script)};
    const ModelLocations locations = ModelLocations::fixed(tmp.filePath("bundled"), tmp.filePath("downloaded"));
    LocalLLMService llm{bridge, locations};
    ModelDownloadManager downloads(llm, locations, server.baseAddress());
    SettingsView page(settings.manager, permissions, downloads, llm, nullptr, true);
    page.resize(900, 700);
    page.show();
    // Synthetic X key presses go to the active window, so nothing is typed until the page has
    // become it.
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == &page; }));

    testutil::XKeys keys;
    auto focused = [] { return QApplication::focusWidget(); };
    auto stored = [&] { return settings.stored("customDictionary").toStringList(); };
    page.dictionaryRow()->setFocus();
    ASSERT_TRUE(keys.press("space"));
    // A QPointer turns null if the sheet is destroyed, so the checks below fail instead of
    // touching a dead widget.
    QPointer<CustomDictionarySheet> sheet = page.dictionaryEditor();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == sheet; }))
        << "the window manager gives the new sheet the focus";
    // Finds the named child of the row at a position; it yields null when the sheet is gone or the
    // row does not exist, so a comparison with the focus fails rather than crashes.
    auto control = [&](int position, const char *name) {
        QWidget *row = sheet ? sheet->rowWidget(position) : nullptr;
        return row ? row->findChild<QWidget *>(name) : nullptr;
    };

    // At most 20 Tabs keeps a tab order that never reaches the button from looping forever; the
    // assertion after the loop reports that case.
    for (int tabs = 0; tabs < 20 && focused() != control(1, "deleteButton"); ++tabs)
        ASSERT_TRUE(keys.press("Tab"));
    ASSERT_EQ(focused(), control(1, "deleteButton"));
    // Space on row 1's delete removes beta; gamma moves up to position 1, so the same position's
    // delete button is now gamma's.
    ASSERT_TRUE(keys.press("space"));
    EXPECT_EQ(stored(), (QStringList{"alpha", "gamma"}));
    EXPECT_TRUE(testutil::waitUntil([&] { return focused() == control(1, "deleteButton"); })) << "on gamma's";
    // Deleting gamma leaves no row at position 1, so the focus has to fall back to position 0,
    // alpha's delete button.
    ASSERT_TRUE(keys.press("space"));
    EXPECT_EQ(stored(), QStringList{"alpha"});
    EXPECT_TRUE(testutil::waitUntil([&] { return focused() == control(0, "deleteButton"); })) << "on alpha's";
    ASSERT_TRUE(sheet && sheet->isVisible());

    // Shift+Tab from alpha's delete reaches its edit button, and Space opens the inline edit
    // field.
    ASSERT_TRUE(keys.press({"shift+Tab", "space"}));
    ASSERT_EQ(focused(), sheet->editField());
    // End puts the cursor after "alpha", "2" appends, and Return saves "alpha2" in place of the
    // word.
    ASSERT_TRUE(keys.press({"End", "2", "Return"}));
    EXPECT_EQ(stored(), QStringList{"alpha2"});
    EXPECT_TRUE(testutil::waitUntil([&] { return focused() == control(0, "editButton"); }));

    // Tab from the edit button reaches the delete button; removing the only word leaves the list
    // empty, the focus in the add field and the sheet open.
    ASSERT_TRUE(keys.press({"Tab", "space"}));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(testutil::waitUntil([&] { return focused() == sheet->addField(); }));
    EXPECT_TRUE(sheet->isVisible());

    // An edit stays with its word when a word above it is deleted, and Return saves over that word only.
    auto tabTo = [&](const std::function<QWidget *()> &target, const QString &key) {
        // Presses the key up to 30 times until the target has the focus, giving up as soon as a
        // press fails; the final check needs a non-null target, so a null focus and a null target
        // do not count as a match.
        for (int tabs = 0; tabs < 30 && focused() != target(); ++tabs)
            if (!keys.press(key))
                return false;
        return target() && focused() == target();
    };
    // The focus is in the add field, so each word typed and confirmed with Return is appended in
    // order.
    for (const char *word : {"alpha", "beta", "gamma", "delta", "omega"})
        ASSERT_TRUE(keys.type(word) && keys.press("Return"));
    ASSERT_EQ(stored(), (QStringList{"alpha", "beta", "gamma", "delta", "omega"}));
    ASSERT_TRUE(tabTo([&] { return control(2, "editButton"); }, "Tab"));
    ASSERT_TRUE(keys.press("space"));
    ASSERT_EQ(focused(), sheet->editField());
    // Ctrl+A selects the whole word so the typed text replaces it; the edit stays open and
    // unsaved.
    ASSERT_TRUE(keys.press("ctrl+a") && keys.type("gamma-edit"));
    ASSERT_TRUE(tabTo([&] { return control(0, "deleteButton"); }, "shift+Tab"));
    ASSERT_TRUE(keys.press("space"));
    // Deleting alpha moves gamma from position 2 to 1; the stored word is still "gamma" because
    // the open edit has not been saved.
    EXPECT_EQ(stored(), (QStringList{"beta", "gamma", "delta", "omega"}));
    EXPECT_TRUE(testutil::waitUntil([&] { return focused() == control(0, "deleteButton"); })) << "on beta's";
    ASSERT_NE(sheet->editField(), nullptr);
    // The edit field now sits in row 1, the row gamma moved to, and keeps the text typed into it.
    EXPECT_TRUE(sheet->rowWidget(1)->isAncestorOf(sheet->editField()));
    EXPECT_EQ(sheet->editField()->text(), "gamma-edit");
    ASSERT_TRUE(tabTo([&] { return sheet->editField(); }, "Tab"));
    ASSERT_TRUE(keys.press("Return"));
    EXPECT_EQ(stored(), (QStringList{"beta", "gamma-edit", "delta", "omega"}));

    // "Clear All" ends an open edit: the words typed next are plain words.
    ASSERT_TRUE(tabTo([&] { return control(2, "editButton"); }, "Tab"));
    ASSERT_TRUE(keys.press("space") && keys.type("unsaved"));
    ASSERT_TRUE(tabTo([&] { return sheet->clearAllButton(); }, "Tab"));
    ASSERT_TRUE(keys.press("space"));
    EXPECT_TRUE(stored().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return focused() == sheet->addField(); }));
    // Once Clear All has run, the typed words are added as new entries, and no edit field or
    // editing position is left over.
    for (const char *word : {"one", "two", "three"})
        ASSERT_TRUE(keys.type(word) && keys.press("Return"));
    EXPECT_EQ(stored(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(sheet->editField(), nullptr);
    EXPECT_FALSE(sheet->editingIndex().has_value());
}

}  // namespace
