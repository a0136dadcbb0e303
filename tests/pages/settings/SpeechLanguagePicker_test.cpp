/*
 * Tests the speech language table and the picker sheet built on it. The helper functions
 * flagEmoji, filteredLanguages and supportedLanguages come first. LanguagePickerSheet is then
 * tested against a TempSettings store, reading and writing the code through a ValueBinding of two
 * lambdas over the manager, so a test seeds the code before open() and checks the store
 * afterwards. Each open() builds and shows a new sheet, which is why every sheet starts with an
 * empty search.
 */
#include "pages/settings/SpeechLanguagePicker.h"

#include "pages/PagesTestSupport.h"
#include "platform/AppAccentColor.h"

#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QTextLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;

namespace {

// Builds a QString from raw code points, passing the length explicitly, so that expected text can
// be written as scalar values.
QString ucs4(std::initializer_list<char32_t> scalars)
{
    const std::u32string s(scalars);
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

// Keeps the codes in the order given, so that a comparison checks order as well as content.
QStringList codes(const QList<SpeechLanguage> &languages)
{
    QStringList out;
    for (const SpeechLanguage &l : languages)
        out << l.code;
    return out;
}

// How many glyphs of `text`, laid out in `font` and the fonts Qt falls back to, are the missing-glyph box.
int missingGlyphs(const QString &text, const QFont &font)
{
    // One line with no width set holds the whole text. Glyph index 0 is a font's missing-glyph,
    // and it is counted across every run, fallback fonts included.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        missing += int(run.glyphIndexes().count(0));
    return missing;
}

TEST(NativeNames, EveryNativeNameHasGlyphsInTheInstalledFonts)
{
    const QList<SpeechLanguage> &languages = supportedLanguages();
    // 68 entries, automatic detection included; the picker tests below count the same 68 rows.
    ASSERT_EQ(languages.size(), 68);
    // The font comes from a real row's nativeName label, so the check uses the font the picker
    // draws with.
    LanguageRow row(languages.first(), false, nullptr);
    const QFont font = row.findChild<QLabel *>("nativeName")->font();
    ASSERT_EQ(missingGlyphs(ucs4({0x0378}), font), 1);  // unassigned: the check sees a gap
    // Any language whose native name lacks a glyph fails with both of its names printed.
    for (const SpeechLanguage &language : languages)
        EXPECT_EQ(missingGlyphs(language.nativeName, font), 0)
            << language.name.toStdString() << ": " << language.nativeName.toStdString();
}

TEST(FlagEmoji, ShiftsEveryScalarIntoRegionalIndicators)
{
    // The cases cover lower and upper case giving the same result, empty input, a character
    // outside A-Z, an upper-casing that lengthens the text, and a scalar whose shift would pass
    // the last code point.
    const QString gb = ucs4({0x1F1EC, 0x1F1E7});
    const struct
    {
        QString code;
        QString flag;
    } cases[] = {
        {"gb", gb},
        {"GB", gb},
        {"", QString::fromUtf8("\xF0\x9F\x8F\xB3\xEF\xB8\x8F")},  // white flag + VS16
        {"a", ucs4({0x1F1E6})},
        // Any character is shifted, also outside A-Z: "1" + 127397.
        {"1", ucs4({U'1' + 127397})},
        // Full upper-casing: "ß" becomes "SS".
        {QString::fromUtf8("ß"), ucs4({0x1F1F8, 0x1F1F8})},
        // A shift past the last scalar is skipped; nothing left gives the white flag.
        {ucs4({0x10FFFF}), QString::fromUtf8("\xF0\x9F\x8F\xB3\xEF\xB8\x8F")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(flagEmoji(c.code), c.flag) << c.code.toStdString();
}

TEST(FilteredLanguages, MatchesNameNativeNameOrCodeIgnoringCase)
{
    const QList<SpeechLanguage> &all = supportedLanguages();
    // An empty search returns the whole table unchanged.
    EXPECT_EQ(filteredLanguages(all, ""), all);

    // "AUTO" finds automatic detection through its code; "de" also through "Auto-detect".
    EXPECT_EQ(codes(filteredLanguages(all, "AUTO")), QStringList{"auto"});
    const QStringList de = codes(filteredLanguages(all, "de"));
    ASSERT_FALSE(de.isEmpty());
    EXPECT_EQ(de.first(), "auto");
    EXPECT_TRUE(de.contains("de"));  // German, by code

    // Every hit really contains the text somewhere, and nothing that does is left out.
    for (const QString &needle : {QString("an"), QString("EN"), QString::fromUtf8("日本")}) {
        const QList<SpeechLanguage> found = filteredLanguages(all, needle);
        for (const SpeechLanguage &l : all) {
            const bool hit = l.name.contains(needle, Qt::CaseInsensitive) ||
                             l.nativeName.contains(needle, Qt::CaseInsensitive) ||
                             l.code.contains(needle, Qt::CaseInsensitive);
            EXPECT_EQ(found.contains(l), hit) << needle.toStdString() << " / " << l.code.toStdString();
        }
    }
    // Table order is kept.
    const QList<SpeechLanguage> an = filteredLanguages(all, "an");
    // Strictly rising indexes mean the hits keep the table's order.
    for (int i = 1; i < an.size(); ++i)
        EXPECT_LT(all.indexOf(an[i - 1]), all.indexOf(an[i]));

    // The text is used as typed: a trailing space must match a space; accents are significant.
    EXPECT_TRUE(filteredLanguages(all, "german ").isEmpty());
    EXPECT_TRUE(filteredLanguages(all, QString::fromUtf8("Énglish")).isEmpty());
    EXPECT_TRUE(filteredLanguages(all, "zzzz").isEmpty());
}

class LanguagePickerTest : public ::testing::Test
{
protected:
    std::unique_ptr<LanguagePickerSheet> open()
    {
        // Both getter and setter go through settings.manager, so the sheet sees a code set before
        // opening, and its writes land in the store.
        auto sheet = std::make_unique<LanguagePickerSheet>(
            ValueBinding<QString>{[this] { return settings.manager.speechLanguageCode(); },
                                  [this](const QString &code) { settings.manager.setSpeechLanguageCode(code); }});
        sheet->show();
        return sheet;
    }

    TempSettings settings;
};

TEST_F(LanguagePickerTest, ListsTheWholeTableWithAutoDetectFirstAndMarksTheCurrentCode)
{
    settings.manager.setSpeechLanguageCode("fr");
    auto sheet = open();
    EXPECT_EQ(sheet->size(), QSize(400, 500));
    EXPECT_TRUE(sheet->searchText().isEmpty());
    // With an empty search all 68 rows are shown: Auto-detect first with a symbol marker and no
    // marker text, and each language row with its flag as marker text.
    const QList<LanguageRow *> rows = sheet->visibleRows();
    ASSERT_EQ(rows.size(), 68);
    EXPECT_EQ(rows.first()->language().name, "Auto-detect");
    EXPECT_EQ(rows.first()->markerSymbol(), "line.3.horizontal");
    EXPECT_TRUE(rows.first()->markerText().isEmpty());
    EXPECT_EQ(sheet->row("fr")->markerText(), flagEmoji("fr"));

    int selected = 0;
    // Only the French row is selected. Only it shows the checkmark, draws its name heavier than
    // Normal and has a visible fill, which is the accent colour at 0.1 opacity.
    for (LanguageRow *row : rows) {
        const bool isFrench = row->language().code == "fr";
        EXPECT_EQ(row->isSelected(), isFrench);
        EXPECT_EQ(shownIn(row->findChild<QWidget *>("checkmark"), row), isFrench);
        EXPECT_EQ(row->findChild<QLabel *>("name")->font().weight() > QFont::Normal, isFrench);
        EXPECT_EQ(row->fill().alpha() > 0, isFrench);
        selected += row->isSelected();
    }
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(sheet->row("fr")->fill(), style::withOpacity(appAccentColor(), 0.1));
    // Every row but the last has a divider below it.
    EXPECT_TRUE(sheet->hasDividerBelow("auto"));
    EXPECT_FALSE(sheet->hasDividerBelow(rows.last()->language().code));
}

TEST_F(LanguagePickerTest, UnknownStoredCodeMarksNoRow)
{
    // "xx" matches no code in the table, so no row is selected.
    settings.manager.setSpeechLanguageCode("xx");
    auto sheet = open();
    for (LanguageRow *row : sheet->visibleRows())
        EXPECT_FALSE(row->isSelected()) << row->language().code.toStdString();
}

TEST_F(LanguagePickerTest, TypingFiltersAndTheClearButtonEmptiesTheSearch)
{
    auto sheet = open();
    EXPECT_FALSE(shownIn(sheet->clearButton(), sheet.get()));

    auto *field = sheet->findChild<QLineEdit *>("searchField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Search languages...");
    // "japan" leaves only ja; the "zz" typed next makes "japanzz", which matches nothing.
    QTest::keyClicks(field, "japan");
    ASSERT_EQ(sheet->visibleRows().size(), 1);
    EXPECT_EQ(sheet->visibleRows().first()->language().code, "ja");
    // A single match has no divider below it.
    EXPECT_FALSE(sheet->hasDividerBelow("ja"));
    EXPECT_TRUE(shownIn(sheet->clearButton(), sheet.get()));

    QTest::keyClicks(field, "zz");
    EXPECT_TRUE(sheet->visibleRows().isEmpty());

    // Clearing empties the search, brings back all 68 rows and hides the clear button again.
    click(sheet->clearButton());
    EXPECT_TRUE(sheet->searchText().isEmpty());
    EXPECT_EQ(sheet->visibleRows().size(), 68);
    EXPECT_FALSE(shownIn(sheet->clearButton(), sheet.get()));
}

TEST_F(LanguagePickerTest, ChoosingARowStoresItsCodeAndCloses)
{
    auto sheet = open();
    sheet->setSearchText("Germ");
    LanguageRow *german = sheet->row("de");
    ASSERT_TRUE(shownIn(german, sheet.get()));
    // The finished spy shows the dialog closed through QDialog's own finish path, exactly once.
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    // A click on the blank space of the row, right of the names, chooses it.
    clickAt(german, QPoint(german->width() - 60, german->height() / 2));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(settings.manager.speechLanguageCode(), "de");
    EXPECT_EQ(settings.stored("speechLanguageCode").toString(), "de");
}

TEST_F(LanguagePickerTest, ChoosingTheCurrentRowStoresItAgainAndCloses)
{
    settings.manager.setSpeechLanguageCode("de");
    // The spy starts after "de" is stored, so its one signal shows that choosing the same code
    // writes it again.
    QSignalSpy changed(&settings.manager, &SettingsManager::speechLanguageCodeChanged);
    auto sheet = open();
    sheet->setSearchText("Deutsch");
    click(sheet->row("de"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.manager.speechLanguageCode(), "de");
}

TEST_F(LanguagePickerTest, CloseButtonKeepsTheStoredCodeAndReopeningStartsWithAnEmptySearch)
{
    settings.manager.setSpeechLanguageCode("es");
    {
        auto sheet = open();
        // "fr" is only typed into the search; closing leaves "es" stored.
        sheet->setSearchText("fr");
        click(sheet->closeButton());
        EXPECT_FALSE(sheet->isVisible());
    }
    EXPECT_EQ(settings.manager.speechLanguageCode(), "es");
    auto again = open();
    EXPECT_TRUE(again->searchText().isEmpty());
    EXPECT_EQ(again->visibleRows().size(), 68);
}

}  // namespace
