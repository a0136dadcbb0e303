/*
 * Tests for turning a transcript's timed JSON entries into per-word segments. The helper entries
 * parses a JSON array into objects, and buildWordSegments splits each entry's text and shares its
 * time span among the words. The helper words reduces the result to text and times so the expected
 * lists compare directly, and PrintTo makes failures readable. Lines containing CJK are kept
 * whole, and every build gives its segments new ids.
 */
#include "pages/recordings/WordSegment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QList<QJsonObject> entries(const char *json)
{
    QList<QJsonObject> list;
    // A non-object element becomes an empty object, so it reaches buildWordSegments as a malformed
    // entry rather than being dropped here.
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        list.append(v.toObject());
    return list;
}

struct Word
{
    QString text;
    double start, end;
    bool operator==(const Word &) const = default;
};

// The id is left out because it differs on every build. That way, equal segments compare equal.
std::vector<Word> words(const QList<WordSegment> &segments)
{
    std::vector<Word> out;
    for (const WordSegment &s : segments)
        out.push_back({s.text, s.start, s.end});
    return out;
}

// gtest finds this by name and uses it to print a Word in failure messages.
void PrintTo(const Word &w, std::ostream *os)
{
    *os << '"' << w.text.toStdString() << "\" " << w.start << "-" << w.end;
}

TEST(WordSegment, SpansAreSharedByWordLength)
{
    // Each span is cut in proportion to character counts. "Hello world" over 1.1 s is 5 and 5
    // characters, so each word gets 0.55. "Hi," and "there!" are 3 and 6 of 9, so the cut falls at
    // 2.0+1/3. In the whitespace case the words count 1,1,1,1,3 of 7, which gives one second per
    // character. The reversed span from 5 to 4 is cut the same way, at 4.5.
    struct Case
    {
        const char *json;
        std::vector<Word> expected;
    } cases[] = {
        {R"([{"text":" Hello world","start":0.0,"end":1.1}])", {{"Hello", 0.0, 0.55}, {"world", 0.55, 1.1}}},
        {R"([{"text":"Hi, there!","start":2.0,"end":3.0}])",
         {{"Hi,", 2.0, 2.3333333333333335}, {"there!", 2.3333333333333335, 3.0}}},
        {R"([{"text":"Alone","start":1.5,"end":2.5}])", {{"Alone", 1.5, 2.5}}},
        // Runs of spaces, tabs and no-break spaces cut once; a line break stays inside a word.
        {"[{\"text\":\"a  b\\tc\\u00a0d e\\nf\",\"start\":0,\"end\":7}]",
         {{"a", 0, 1}, {"b", 1, 2}, {"c", 2, 3}, {"d", 3, 4}, {"e\nf", 4, 7}}},
        // A letter with a combining mark and an emoji each count as one character.
        {"[{\"text\":\"e\\u0301 \\ud83d\\ude00x\",\"start\":0,\"end\":3}]", {{"e\u0301", 0, 1}, {"😀x", 1, 3}}},
        {R"([{"text":"ab cd","start":5.0,"end":4.0}])", {{"ab", 5.0, 4.5}, {"cd", 4.5, 4.0}}},
        {R"([{"text":"ab cd","start":2.0,"end":2.0}])", {{"ab", 2.0, 2.0}, {"cd", 2.0, 2.0}}},
        {R"([{"text":"","start":0,"end":1},{"text":" \t ","start":1,"end":2}])", {}},
        // Malformed entries are skipped; the rest still count.
        {R"([{"text":"no end","start":0},{"text":"x","start":"1","end":2},{"text":null,"start":0,"end":1},
             {"text":7,"start":0,"end":1},{"text":"kept","start":3,"end":4,"speaker":"A"}])",
         {{"kept", 3, 4}}},
        // The file's order, even out of time order.
        {R"([{"text":"later","start":5,"end":6},{"text":"earlier","start":1,"end":2}])",
         {{"later", 5, 6}, {"earlier", 1, 2}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(words(buildWordSegments(entries(c.json))), c.expected) << c.json;
}

TEST(WordSegment, CjkLinesStayWhole)
{
    const auto built = words(buildWordSegments(entries(
        R"([{"text":" Hello 世界 again ","start":0,"end":2},{"text":"カタカナ","start":2,"end":3}])")));
    // A line with any CJK character stays one segment with its text untouched, leading and
    // trailing spaces included.
    EXPECT_EQ(built, (std::vector<Word>{{" Hello 世界 again ", 0, 2}, {"カタカナ", 2, 3}}));
}

TEST(WordSegment, ContainsCjkByTheFiveRanges)
{
    const std::pair<const char *, bool> cases[] = {
        {"", false},           {"plain text", false}, {"一", true},      {"鿿", true},  {"㐀", true},
        {"ぁ", true},          {"ヿ", true},          {"가", true},      {"힯", true},  {"ᄀ", true},
        {"ᇿ", true},           {"。", false},         {"\u3000", false}, {"Ａ", false}, {"𠀀", false},
        {"Приве́т", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(containsCJK(QString::fromUtf8(text)), expected) << text;
}

TEST(WordSegment, EveryBuildMakesNewIdentities)
{
    const auto list = entries(R"([{"text":"one two","start":0,"end":1}])");
    const QList<WordSegment> a = buildWordSegments(list);
    const QList<WordSegment> b = buildWordSegments(list);
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(words(a), words(b));
    // Both builds give the same text and times, but the ids differ between builds and between
    // words of one build.
    EXPECT_NE(a[0].id, b[0].id);
    EXPECT_NE(a[0].id, a[1].id);
}

}  // namespace
