// The language grid through the accessibility tree, as a screen reader drives it: a language's own action
// chooses it exactly as a click does.
#include "ToneBarTestSupport.h"

#include "support/AccessibleTree.h"
#include "tonebar/ScrollableLanguageGrid.h"
#include "tonebar/ToneBarView.h"
#include "tonebar/TranslationExpandedView.h"

using testutil::doDefaultAction;
using testutil::findAccessible;

namespace {

class LanguageGridAccessibilityTest : public ToneBarTest
{
protected:
    void SetUp() override
    {
        ToneBarTest::SetUp();
        useCloudAI = true;  // translations come from the test server
        showBar("Hello world");
    }
    TranslationExpandedView *panel() const
    {
        return qobject_cast<TranslationExpandedView *>(manager->hostingView()->expandedView());
    }
    // The names of the grid's checked languages.
    QStringList checkedLanguages() const
    {
        QStringList names;
        for (LanguageCell *cell : panel()->grid()->cells())
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(cell); iface->state().checked)
                names << iface->text(QAccessible::Name);
        return names;
    }
};

TEST_F(LanguageGridAccessibilityTest, ALanguagesOwnActionChoosesItClosesTheGridAndTranslates)
{
    manager->setShowLanguageDropdown(true);
    ASSERT_TRUE(doDefaultAction(findAccessible(manager->hostingView(), "Translate", QAccessible::Button)));
    ASSERT_TRUE(testutil::waitUntil([&] { return panel() != nullptr; }));
    EXPECT_EQ(checkedLanguages(), QStringList{"English"});

    QAccessibleInterface *french = findAccessible(panel()->grid(), "French", QAccessible::RadioButton);
    ASSERT_NE(french, nullptr);
    EXPECT_FALSE(french->state().checked);
    EXPECT_EQ(french->actionInterface()->actionNames().value(0), QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(doDefaultAction(french));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(manager->selectedTargetLanguage().code, "fr");
    EXPECT_FALSE(manager->showLanguageDropdown()) << "the grid closes as after a click";
    EXPECT_TRUE(manager->isTranslating());
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    EXPECT_EQ(manager->translatedText(), "[fr] Hello world");

    // Opened again, French alone is checked; its action on the chosen language keeps it chosen and checked.
    manager->setShowLanguageDropdown(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(checkedLanguages(), QStringList{"French"});
    ASSERT_TRUE(doDefaultAction(findAccessible(panel()->grid(), "French", QAccessible::RadioButton)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(manager->selectedTargetLanguage().code, "fr");
    manager->setShowLanguageDropdown(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(checkedLanguages(), QStringList{"French"});
    EXPECT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
}

}  // namespace
