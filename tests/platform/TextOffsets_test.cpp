#include "platform/TextOffsets.h"

#include <gtest/gtest.h>

namespace {

using parlivo::planInsertion;
using parlivo::textRulesForToolkit;

struct SpliceCase
{
    const char *name;
    const char *toolkit;
    QString value;
    qint64 location;
    qint64 length;
    QString text;
    QString newValue;
    qint64 replaceStart;
    qint64 replaceEnd;
    qint64 insertLength;
    qint64 caretAfter;
};

// " ÄB東😀x": the emoji is one code point, two UTF-16 units and four UTF-8 bytes; 東 is three bytes.
const QString kMixed = QString::fromUtf8(" \u00c4B\u6771\U0001F600x");
const QString kMixedText = QString::fromUtf8("\u00c4B\u6771\U0001F600");  // 4 code points, 5 units, 10 bytes

TEST(TextOffsets, PlanInsertion)
{
    const SpliceCase cases[] = {
        {"caret inside", "Qt", "Hello world", 5, 0, "abcd", "Helloabcd world", 5, 5, 4, 9},
        {"selection replaced", "Qt", "Hello world", 6, 5, "there", "Hello there", 6, 11, 5, 11},
        {"location past the end", "Qt", "Hello world", 20, 5, "!", "Hello world!", 11, 11, 1, 12},
        {"length past the end", "GTK", "Hello world", 8, 10, "k", "Hello wok", 8, 11, 1, 9},
        {"empty value", "GTK", "", 0, 0, "hi", "hi", 0, 0, 2, 2},
        {"empty text", "Qt", "abc", 1, 1, "", "ac", 1, 2, 0, 1},
        // GTK counts offsets in code points and the insert's length in bytes.
        {"gtk after emoji", "GTK", kMixed, 5, 0, kMixedText, " \u00c4B\u6771\U0001F600" + kMixedText + "x", 5, 5, 10, 9},
        {"gtk selects emoji", "GTK", kMixed, 4, 1, "e", " \u00c4B\u6771ex", 4, 5, 1, 5},
        // Qt counts both in UTF-16 units.
        {"qt after emoji", "Qt", kMixed, 6, 0, kMixedText, " \u00c4B\u6771\U0001F600" + kMixedText + "x", 6, 6, 5, 11},
        {"qt selects emoji", "Qt", kMixed, 4, 2, "e", " \u00c4B\u6771ex", 4, 6, 1, 5},
        // Other toolkits follow the accessibility standard (as GTK does).
        {"standard past the end", "Gecko", kMixed, 99, 0, "\u00e9", kMixed + "\u00e9", 6, 6, 2, 7},
    };
    for (const SpliceCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planInsertion(c.value, c.location, c.length, c.text, textRulesForToolkit(c.toolkit));
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->newValue, c.newValue);
        EXPECT_EQ(plan->replaceStart, c.replaceStart);
        EXPECT_EQ(plan->replaceEnd, c.replaceEnd);
        EXPECT_EQ(plan->insertLength, c.insertLength);
        EXPECT_EQ(plan->caretAfter, c.caretAfter);
    }
}

TEST(TextOffsets, NegativeRangeHasNoPlan)
{
    EXPECT_FALSE(planInsertion("abc", -1, 0, "x", textRulesForToolkit("Qt")));
    EXPECT_FALSE(planInsertion("abc", 1, -2, "x", textRulesForToolkit("GTK")));
}

TEST(TextOffsets, ToolkitRules)
{
    using parlivo::TextUnit;
    EXPECT_EQ(textRulesForToolkit("Qt"), (parlivo::ToolkitTextRules{TextUnit::utf16, TextUnit::utf16}));
    EXPECT_EQ(textRulesForToolkit("GTK"), (parlivo::ToolkitTextRules{TextUnit::codePoint, TextUnit::utf8Byte}));
    EXPECT_EQ(textRulesForToolkit(""), (parlivo::ToolkitTextRules{TextUnit::codePoint, TextUnit::utf8Byte}));
}

}  // namespace
