// The tone bar's views on the offscreen platform: what they show for the manager's state and what their
// clicks do.
#include "ToneBarTestSupport.h"

#include "support/AccessibleTree.h"

#include "tonebar/EditableTextView.h"
#include "tonebar/RephraseExpandedView.h"
#include "tonebar/ScrollableLanguageGrid.h"
#include "tonebar/ToneBarButtons.h"
#include "tonebar/ToneBarStyle.h"
#include "tonebar/ToneBarView.h"
#include "tonebar/TranslationExpandedView.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>
#include <QTextLayout>
#include <QTextBlock>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>

using testserver::Reply;
namespace style = tonebarstyle;

namespace {

const QJsonObject kRewrites{{"success", true}, {"grammar", "G text"}, {"formal", "F text"}, {"social post", ""},
                            {"casual", "C text"}, {"funny", "U text"},  {"polite", "P text"}};

class ToneBarViewTest : public ToneBarTest
{
protected:
    void SetUp() override
    {
        ToneBarTest::SetUp();
        useCloudAI = true;  // answers come from the test server
        showBar("Hello world");
    }
    ToneBarView *view() const { return manager->hostingView(); }
    RephraseExpandedView *rephrase() const { return qobject_cast<RephraseExpandedView *>(view()->expandedView()); }
    TranslationExpandedView *translation() const
    {
        return qobject_cast<TranslationExpandedView *>(view()->expandedView());
    }
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(ToneBarViewTest, CollapsedBarAndModeButtons)
{
    EXPECT_EQ(view()->expandedView(), nullptr);
    EXPECT_FALSE(view()->rephraseButton()->isActive());
    EXPECT_FALSE(view()->translateButton()->isActive());
    EXPECT_EQ(view()->rephraseButton()->size(), QSize(90, 42));
    EXPECT_EQ(view()->translateButton()->size(), QSize(80, 42));
    EXPECT_EQ(view()->rephraseButton()->text(), "AI Rephrase");

    view()->rephraseButton()->click();
    EXPECT_TRUE(view()->rephraseButton()->isActive());
    EXPECT_EQ(view()->rephraseButton()->background(), style::blue());
    EXPECT_NE(rephrase(), nullptr);
    view()->translateButton()->click();  // switches directly
    settle();
    EXPECT_NE(translation(), nullptr);
    EXPECT_FALSE(view()->rephraseButton()->isActive());
    EXPECT_TRUE(view()->translateButton()->isActive());
    view()->translateButton()->click();  // a second click closes
    EXPECT_EQ(view()->expandedView(), nullptr);
    EXPECT_EQ(manager->expansionMode(), ExpansionMode::none);
}

TEST_F(ToneBarViewTest, CloseButtonWorksWhileARewriteRuns)
{
    server.setReply("get_mobile_answer.php", Reply::stall());
    view()->rephraseButton()->click();
    rephrase()->toneButton(ToneOption::grammar)->click();
    ASSERT_EQ(manager->loadingTone(), ToneOption::grammar);
    view()->closeButton()->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return manager->toneBarWindow() == nullptr && !manager->isVisible(); }));
}

TEST_F(ToneBarViewTest, ToneButtonsFollowTheManager)
{
    EXPECT_EQ(ToneButton::lookFor(false, false), ToneButton::Look::idle);
    EXPECT_EQ(ToneButton::lookFor(false, true), ToneButton::Look::cached);
    EXPECT_EQ(ToneButton::lookFor(true, true), ToneButton::Look::expanded);
    EXPECT_EQ(ToneButton::lookFor(true, false), ToneButton::Look::expanded);

    view()->rephraseButton()->click();
    RephraseExpandedView *panel = rephrase();
    QStringList order;
    for (ToneOption tone : parlivo::allToneOptions()) {
        ToneButton *button = panel->toneButton(tone);
        order << button->text();
        EXPECT_EQ(button->size(), QSize(60, 42));
        EXPECT_EQ(button->symbol(), ToneButton::symbolFor(tone));
    }
    EXPECT_EQ(order, QStringList({"Grammar", "Formal", "Social", "Casual", "Funny", "Polite"}));

    // While one tone loads, only its button spins and ignores clicks.
    server.setReply("get_mobile_answer.php", Reply::slow(QJsonDocument(kRewrites).toJson(), 16, 20));
    panel->toneButton(ToneOption::funny)->click();
    EXPECT_TRUE(panel->toneButton(ToneOption::funny)->isLoading());
    EXPECT_FALSE(panel->toneButton(ToneOption::funny)->isEnabled());
    panel->toneButton(ToneOption::funny)->click();
    for (ToneOption tone : {ToneOption::grammar, ToneOption::polite})
        EXPECT_TRUE(panel->toneButton(tone)->isEnabled());
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 1) << "the disabled button ignored the click";

    EXPECT_EQ(panel->toneButton(ToneOption::funny)->look(), ToneButton::Look::expanded);
    EXPECT_EQ(panel->toneButton(ToneOption::funny)->foreground(), style::white());
    EXPECT_EQ(panel->toneButton(ToneOption::grammar)->look(), ToneButton::Look::cached);
    EXPECT_EQ(panel->toneButton(ToneOption::grammar)->foreground(), style::blue());
    EXPECT_EQ(panel->toneButton(ToneOption::social)->look(), ToneButton::Look::idle) << "empty text looks idle";
    EXPECT_FALSE(panel->toneButton(ToneOption::funny)->isLoading());
}

TEST_F(ToneBarViewTest, ExpandedCardShortensLongTextButCopiesAllOfIt)
{
    const QString exactly200 = QString("ab").repeated(100);
    // 201 user-perceived characters, each "e" with a combining accent (two UTF-16 units).
    const QString accented = QString("e\u0301").repeated(201);
    EXPECT_EQ(RephraseExpandedView::shownText(exactly200), exactly200);
    EXPECT_EQ(RephraseExpandedView::shownText(exactly200 + "c"), exactly200 + "...");
    EXPECT_EQ(RephraseExpandedView::shownText(accented), QString("e\u0301").repeated(200) + "...");

    server.setReply("get_mobile_answer.php", Reply::json(QJsonObject{
        {"success", true}, {"grammar", exactly200 + "c"}, {"formal", ""}, {"casual", exactly200}}));
    view()->rephraseButton()->click();
    RephraseExpandedView *panel = rephrase();
    EXPECT_FALSE(panel->expandedCard()->isVisibleTo(panel));
    panel->toneButton(ToneOption::grammar)->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::grammar; }));
    EXPECT_TRUE(panel->expandedCard()->isVisibleTo(panel));
    EXPECT_EQ(panel->expandedText()->displayText(), exactly200 + "...");
    panel->copyButton()->click();
    EXPECT_EQ(clipboard, QStringList{exactly200 + "c"});

    panel->toneButton(ToneOption::casual)->click();
    EXPECT_EQ(panel->expandedText()->displayText(), exactly200);
    panel->toneButton(ToneOption::casual)->click();  // the second click copies
    EXPECT_EQ(clipboard.value(1), exactly200);

    // A tone the reply has no text for says so in its card, with nothing to copy.
    manager->selectTone(ToneOption::formal);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::formal; }));
    EXPECT_TRUE(panel->expandedCard()->isVisibleTo(panel));
    EXPECT_EQ(panel->expandedText()->displayText(), "Rephrase failed: Empty response");
    EXPECT_FALSE(panel->copyButton()->isVisibleTo(panel));

    // Collapse closes the text only.
    panel->toneButton(ToneOption::grammar)->click();
    panel->collapseButton()->click();
    EXPECT_FALSE(manager->expandedTone().has_value());
    EXPECT_EQ(manager->expansionMode(), ExpansionMode::rephrase);
    EXPECT_FALSE(panel->expandedCard()->isVisibleTo(panel));
}

TEST_F(ToneBarViewTest, AFailedRewriteShowsInTheCardAndAClickOnTheToneRetries)
{
    server.queueReplies("get_mobile_answer.php", {Reply::json(QJsonObject{{"success", false}, {"error", "Quota used up"}})});
    server.setReply("get_mobile_answer.php", Reply::json(kRewrites));
    view()->rephraseButton()->click();
    RephraseExpandedView *panel = rephrase();
    panel->toneButton(ToneOption::casual)->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->expandedCard()->isVisibleTo(panel); }));
    EXPECT_EQ(panel->expandedText()->displayText(), "Rephrase failed: Quota used up");
    EXPECT_FALSE(panel->copyButton()->isVisibleTo(panel)) << "a failure is nothing to copy";
    // A screen reader finds the failure as the tone's text.
    QAccessibleInterface *card = testutil::findAccessible(view(), "Casual", QAccessible::EditableText);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->textInterface()->text(0, card->textInterface()->characterCount()),
              "Rephrase failed: Quota used up");

    panel->toneButton(ToneOption::casual)->click();
    EXPECT_FALSE(panel->expandedCard()->isVisibleTo(panel));
    EXPECT_TRUE(panel->toneButton(ToneOption::casual)->isLoading());
    ASSERT_TRUE(testutil::waitUntil([&] { return !panel->toneButton(ToneOption::casual)->isLoading(); }));
    EXPECT_EQ(panel->expandedText()->displayText(), "C text");
    EXPECT_TRUE(panel->copyButton()->isVisibleTo(panel));
}

TEST_F(ToneBarViewTest, MarkupInRepliesIsShownAsText)
{
    const QString markup = "<b>Bold</b> &amp; <a href=\"x\">link</a><br>";
    server.setReply("get_mobile_answer.php", Reply::json(QJsonObject{{"success", true}, {"grammar", markup}}));
    server.setReply("translate.php", Reply::json(QJsonObject{{"success", true}, {"translated_text", markup}}));
    view()->rephraseButton()->click();
    rephrase()->toneButton(ToneOption::grammar)->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::grammar; }));
    EXPECT_EQ(rephrase()->expandedText()->displayText(), markup);

    view()->translateButton()->click();
    settle();
    translation()->translateButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->translatedText().isEmpty(); }));
    EXPECT_EQ(translation()->resultText()->displayText(), markup);
}

TEST_F(ToneBarViewTest, ControlsHaveCleanAccessibleNames)
{
    auto name = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString("<none>");
    };
    EXPECT_EQ(name(view()->rephraseButton()), "AI Rephrase");
    EXPECT_EQ(name(view()->translateButton()), "Translate");
    EXPECT_EQ(name(view()->closeButton()), "Close");

    view()->rephraseButton()->click();
    EXPECT_EQ(name(rephrase()->toneButton(ToneOption::social)), "Social");
    EXPECT_EQ(name(rephrase()->collapseButton()), "Collapse");
    EXPECT_EQ(name(rephrase()->copyButton()), "Copy");
    EXPECT_EQ(name(rephrase()->sourceBlock()->editor()), "Source Text");

    view()->translateButton()->click();
    settle();
    EXPECT_EQ(name(translation()->collapseButton()), "Collapse");
    EXPECT_EQ(name(translation()->translateButton()), "Translate");
    EXPECT_EQ(name(translation()->copyButton()), "Copy");
    EXPECT_EQ(name(translation()->dropdownButton()), "English");
    EXPECT_EQ(name(translation()->sourceBlock()->editor()), "Source Text");
}

TEST_F(ToneBarViewTest, TheSourceEditorAlwaysShowsItsScrollBar)
{
    view()->rephraseButton()->click();
    EXPECT_EQ(rephrase()->sourceBlock()->editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(ToneBarViewTest, TranslatePanelShowsGridProgressResultOrHint)
{
    view()->translateButton()->click();
    TranslationExpandedView *panel = translation();
    auto shown = [&panel] {
        QStringList parts;
        if (panel->gridBox()->isVisibleTo(panel)) parts << "grid";
        if (panel->progressBox()->isVisibleTo(panel)) parts << "progress";
        if (panel->resultBox()->isVisibleTo(panel)) parts << "result";
        if (panel->hintBox()->isVisibleTo(panel)) parts << "hint";
        if (panel->copyButton()->isVisibleTo(panel)) parts << "copy";
        return parts.join(' ').toStdString();
    };
    EXPECT_EQ(shown(), "hint");
    EXPECT_EQ(panel->dropdownButton()->text(), "English");
    EXPECT_EQ(panel->dropdownButton()->symbol(), "chevron.down");

    server.setReply("translate.php", Reply::stall());
    panel->translateButton()->click();
    EXPECT_EQ(shown(), "progress");
    EXPECT_FALSE(panel->translateButton()->isEnabled());
    panel->dropdownButton()->click();
    EXPECT_EQ(shown(), "grid") << "the grid hides the progress";
    EXPECT_EQ(panel->dropdownButton()->symbol(), "chevron.up");
    EXPECT_EQ(panelHeight(), 400);
    panel->dropdownButton()->click();
    EXPECT_EQ(panel->dropdownButton()->symbol(), "chevron.down");
    EXPECT_EQ(panelHeight(), 280);

    // A failure shows in the result box and copies like a translation.
    server.setReply("translate.php", Reply::raw("not json", "text/plain", 502));
    manager->hideToneBar();
    showBar("Hello world");
    view()->translateButton()->click();
    panel = translation();
    panel->translateButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    EXPECT_EQ(shown(), "result copy");
    EXPECT_EQ(panel->resultText()->displayText(), "Translation failed: Invalid response");
    QAccessibleInterface *result = testutil::findAccessible(view(), "Translation", QAccessible::EditableText);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(QAccessible::Value), "Translation failed: Invalid response");
    panel->copyButton()->click();
    EXPECT_EQ(clipboard, QStringList{"Translation failed: Invalid response"});
    panel->dropdownButton()->click();
    EXPECT_EQ(shown(), "grid copy");
}

TEST_F(ToneBarViewTest, ALongTranslationShowsWholeLinesOnly)
{
    manager->hideToneBar();
    showBar(QString("The quick brown fox jumps over the lazy dog. ").repeated(12));
    view()->translateButton()->click();
    TranslationExpandedView *panel = translation();
    panel->translateButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(panelHeight(), 280);
    WrappingTextView *text = panel->resultText();
    ASSERT_TRUE(text->isVisible());
    ASSERT_GT(text->verticalScrollBar()->maximum(), 0) << "more lines than the box has room for";

    // Every line lies wholly inside the text's view or wholly below it.
    const auto wholeLines = [&] {
        const int visible = text->viewport()->height();
        const int scrolled = text->verticalScrollBar()->value();
        int whole = 0;
        QTextDocument *doc = text->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const qreal blockTop = doc->documentLayout()->blockBoundingRect(block).top() - scrolled;
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine line = block.layout()->lineAt(i);
                const qreal top = blockTop + line.y(), bottom = top + line.height();
                EXPECT_TRUE(bottom <= visible || top >= visible || bottom <= 0) << "a line cut at " << visible - top;
                whole += top >= 0 && bottom <= visible;
            }
        }
        return whole;
    };
    EXPECT_GE(wholeLines(), 2);
    // The wheel moves whole lines too.
    QWheelEvent wheel(QPointF(10, 10), text->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(text->viewport(), &wheel);
    EXPECT_GT(text->verticalScrollBar()->value(), 0);
    EXPECT_GE(wholeLines(), 2);
}

TEST(ShortenedText, FollowsTheCharactersNotTheTextsLength)
{
    const int n = TranslationExpandedView::kShownCharacters;
    const QString letters = QString("ab").repeated(n / 2);
    // A letter under 31 accents: as long as a character may be.
    const QString heavy = "a" + QString(QChar(0x0301)).repeated(31);
    const struct
    {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"exactly the bound", letters, letters},
        {"one more", letters + "c", letters + "..."},
        {"300,000 without a space", QString(300'000, 'a'), QString(n, 'a') + "..."},
        {"characters of two units", QString("e\u0301").repeated(n + 1), QString("e\u0301").repeated(n) + "..."},
        {"characters as long as may be", heavy.repeated(n + 5), heavy.repeated(n) + "..."},
        {"endless accents", "Hi a" + QString(QChar(0x0301)).repeated(20'000), "Hi ..."},
        {"endless joiners", "Hi a" + QString(QChar(0x200D)).repeated(300'000), "Hi ..."},
        {"a pair at the window's edge", QString::fromUtf8("😀").repeated(n + 1), QString::fromUtf8("😀").repeated(n) + "..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslationExpandedView::shownText(c.text), c.shown) << c.name;
}

TEST_F(ToneBarViewTest, AHugeTranslationIsShownShortenedAndCopiedWhole)
{
    const QString translated = QString(300'000, 'x');
    server.setReply("translate.php", Reply::json(QJsonObject{{"success", true}, {"translated_text", translated}}));
    view()->translateButton()->click();
    TranslationExpandedView *panel = translation();
    panel->translateButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    ASSERT_TRUE(panel->resultBox()->isVisibleTo(panel));
    EXPECT_EQ(panel->resultText()->displayText(),
              QString(TranslationExpandedView::kShownCharacters, 'x') + "...");
    panel->copyButton()->click();
    ASSERT_EQ(clipboard.size(), 1);
    EXPECT_EQ(clipboard.first(), translated);
}

TEST_F(ToneBarViewTest, TranslateButtonNeedsNonBlankSource)
{
    view()->translateButton()->click();
    TranslationExpandedView *panel = translation();
    EXPECT_TRUE(panel->translateButton()->isEnabled());
    EditableTextView *editor = panel->sourceBlock()->editor();
    editor->selectAll();
    QTest::keyClicks(editor, "  ");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(manager->editableSourceText(), "  \n");
    EXPECT_FALSE(panel->translateButton()->isEnabled());
    QTest::keyClicks(editor, "x");
    EXPECT_TRUE(panel->translateButton()->isEnabled());
}

TEST_F(ToneBarViewTest, GridChoiceSelectsClosesAndTranslates)
{
    manager->setShowLanguageDropdown(true);
    view()->translateButton()->click();
    TranslationExpandedView *panel = translation();
    EXPECT_TRUE(panel->gridBox()->isVisibleTo(panel)) << "the grid is still open from before";
    EXPECT_EQ(panel->dropdownButton()->symbol(), "chevron.up");
    ScrollableLanguageGrid *grid = panel->grid();
    ASSERT_EQ(grid->cells().size(), 70);
    EXPECT_EQ(grid->cells().at(18)->text(), "✓ English");

    grid->cells().at(24)->click();  // German, from inside the cell's own click
    settle();
    EXPECT_EQ(manager->selectedTargetLanguage().code, "de");
    EXPECT_FALSE(manager->showLanguageDropdown());
    EXPECT_TRUE(manager->isTranslating());
    EXPECT_EQ(panelHeight(), 280);
    EXPECT_EQ(panel->dropdownButton()->text(), "German");
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    EXPECT_EQ(manager->translatedText(), "[de] Hello world");
    panel->collapseButton()->click();
    EXPECT_EQ(manager->expansionMode(), ExpansionMode::none);
}

TEST(ScrollableLanguageGrid, ColumnMajorCellsAndTheMark)
{
    QList<TranslationLanguage> chosen;
    ScrollableLanguageGrid grid([&](const TranslationLanguage &l) { chosen << l; }, 3, 24, 150);
    grid.setLanguages(parlivo::allLanguages(), {"zu", "zu", "Zulu"});
    EXPECT_EQ(grid.documentView()->size(), QSize(450, 576));
    ASSERT_EQ(grid.cells().size(), 70);
    struct Cell
    {
        int index;
        QRect geometry;
    };
    for (const Cell &c : {Cell{0, {0, 0, 150, 24}}, Cell{23, {0, 552, 150, 24}}, Cell{24, {150, 0, 150, 24}},
                          Cell{47, {150, 552, 150, 24}}, Cell{48, {300, 0, 150, 24}}, Cell{69, {300, 504, 150, 24}}})
        EXPECT_EQ(grid.cells().at(c.index)->geometry(), c.geometry) << c.index;
    EXPECT_EQ(grid.cells().at(69)->text(), "✓ Zulu");
    EXPECT_TRUE(grid.cells().at(69)->isSelected());
    EXPECT_EQ(grid.cells().at(0)->text(), "    Afrikaans");
    int marked = 0;
    for (LanguageCell *cell : grid.cells())
        marked += cell->isSelected();
    EXPECT_EQ(marked, 1);
    // Screen readers hear the language alone, and which one is chosen.
    for (int i : {0, 69}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(grid.cells().at(i));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), i == 0 ? "Afrikaans" : "Zulu");
        EXPECT_TRUE(accessible->state().checkable) << i;
        EXPECT_EQ(bool(accessible->state().checked), i == 69) << i;
    }
    grid.cells().at(69)->click();
    EXPECT_TRUE(grid.cells().at(69)->isChecked()) << "a click on the chosen language leaves it checked";
    chosen.clear();

    grid.cells().at(1)->click();
    grid.cellClicked(70);
    grid.cellClicked(-1);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].code, "sq");

    grid.setLanguages(parlivo::allLanguages(), {"xx", "xx", "Nothing"});
    for (LanguageCell *cell : grid.cells())
        EXPECT_FALSE(cell->isSelected());
    grid.setLanguages({}, {"en", "en", "English"});
    EXPECT_EQ(grid.documentView()->height(), 0);
    EXPECT_TRUE(grid.cells().isEmpty());
    grid.cellClicked(0);
    EXPECT_EQ(chosen.size(), 1);
}

TEST(EditableTextView, TypingWinsOverTheModelUntilEditingEnds)
{
    QStringList written;
    EditableTextView editor([&](const QString &t) { written << t; });
    editor.setText("model");
    EXPECT_EQ(editor.toPlainText(), "model");
    EXPECT_TRUE(written.isEmpty()) << "text from the model is not written back";

    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, "!");
    EXPECT_EQ(written, QStringList{"model!"});
    EXPECT_TRUE(editor.isEditing());

    editor.setText("from elsewhere");
    EXPECT_EQ(editor.toPlainText(), "model!") << "the user's typing wins";
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&editor, &focusOut);
    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(editor.toPlainText(), "from elsewhere");

    // The same text changes nothing, so the caret stays.
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(4);
    editor.setTextCursor(cursor);
    editor.setText("from elsewhere");
    EXPECT_EQ(editor.textCursor().position(), 4);
}

TEST(EditableTextView, ReturnBreaksTheLineAndPastedRichTextArrivesPlain)
{
    QString model;
    EditableTextView editor([&](const QString &t) { model = t; });
    QTest::keyClicks(&editor, "one");
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "two");
    EXPECT_EQ(model, "one\ntwo");

    auto *mime = new QMimeData;
    mime->setHtml("<b>bold</b> <i>it</i>");
    mime->setText("bold it");
    QGuiApplication::clipboard()->setMimeData(mime);
    editor.paste();
    EXPECT_EQ(model, "one\ntwobold it");
}

}  // namespace
