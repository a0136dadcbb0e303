#include "dictation/TranscriptionParsing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace transcription;

namespace {

TEST(TranscriptionParsing, LanguageArgument)
{
    const QList<QPair<QString, QString>> cases = {
        {"auto", "auto"}, {"pt", "pt"}, {"zh-TW", "zh"}, {"zh-Hant-TW", "zh"},
        {"-TW", "TW"},  // empty pieces are skipped
        {"-", "-"},     // no non-empty piece: unchanged
        {"", ""},
    };
    for (const auto &[code, expected] : cases)
        EXPECT_EQ(whisperLanguageArgument(code), expected) << code.toStdString();
}

TEST(TranscriptionParsing, CjkRangesIncludeTheirBounds)
{
    for (const char32_t inside : {0x4E00u, 0x9FFFu, 0x3400u, 0x4DBFu, 0x3040u, 0x30FFu, 0xAC00u, 0xD7AFu, 0x1100u,
                                  0x11FFu})
        EXPECT_TRUE(containsCJK(QStringLiteral("a") + QString::fromUcs4(&inside, 1))) << std::hex << quint32(inside);
    for (const char32_t outside : {0x4DFFu, 0x303Fu, 0x3100u, 0xD7B0u, 0x10FFu, 0x1200u, 0xA000u, 0x20000u})
        EXPECT_FALSE(containsCJK(QString::fromUcs4(&outside, 1))) << std::hex << quint32(outside);
    EXPECT_FALSE(containsCJK(QString()));
}

TEST(TranscriptionParsing, TimedLineText)
{
    const QList<QPair<QString, std::optional<QString>>> cases = {
        {"[00:00:00.000 --> 00:00:02.500]   Hello there.", "Hello there."},
        {" \t\u3000[00:00:00.000 --> 00:00:02.500]\tText \u00A0", "Text"},  // horizontal space of every kind
        {"[00:00:00.000 --> 00:00:01.000]   a ] b", "a ] b"},                // text after the first "]"
        {"[00:00:00.000 --> 00:00:01.000]   \t ", std::nullopt},              // no text
        {"[00:00:00.000 -> 00:00:01.000]   no arrow", std::nullopt},
        {"[00:00:00.000 --> 00:00:01.000   no bracket", std::nullopt},
        {"x [00:00:00.000 --> 00:00:01.000] not first", std::nullopt},
        {"main: processing 'a.wav' --> []", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(timedLineText(line), expected) << line.toStdString();
}

TEST(TranscriptionParsing, LinesSplitAtEveryNewlineCharacter)
{
    const QString output = "[0 --> 1] a\r\n[0 --> 1] b\r[0 --> 1] c\u2028[0 --> 1] d\u0085[0 --> 1] e\v[0 --> 1] f";
    EXPECT_EQ(timedTexts(output), (QStringList{"a", "b", "c", "d", "e", "f"}));
}

TEST(TranscriptionParsing, JoiningFollowsTheFirstText)
{
    EXPECT_EQ(joinTexts({"Hello", "world."}), "Hello world.");
    EXPECT_EQ(joinTexts({"你好", "世界"}), "你好世界");
    EXPECT_EQ(joinTexts({"OK", "世界"}), "OK 世界");
    EXPECT_EQ(joinTexts({"世界", "OK", "fine"}), "世界OKfine");
    EXPECT_EQ(joinTexts({"こんにちは", "world"}), "こんにちはworld");
    EXPECT_EQ(joinTexts({}), "");
}

TEST(TranscriptionParsing, CharactersAreGraphemeClusters)
{
    EXPECT_EQ(characterCount("e\u0301"), 1);
    EXPECT_EQ(characterCount("👍🏽a"), 2);
    EXPECT_EQ(characterCount(""), 0);
    const QString long120 = QString(120, u'x');
    EXPECT_EQ(leftCharacters(long120, 100), QString(100, u'x'));
    EXPECT_EQ(leftCharacters("👍🏽👍🏽", 1), "👍🏽");
    EXPECT_EQ(leftCharacters("ab", 100), "ab");
}

TEST(TranscriptionParsing, Timestamps)
{
    const QList<QPair<QString, double>> cases = {
        {"00:01:02.500", 62.5}, {"01:00:00.000", 3600}, {"00:00:00.000", 0}, {"00:00:07", 7},
        {"00:02.500", 0},       // two pieces
        {"1:2:3:4", 0},         // four pieces
        {"xx:01:02.500", 62.5}, // a piece that is not a number counts as 0
        {"00:00:02.x", 2},      {"00:00:02.5", 2.005},  // the fraction is read as milliseconds
    };
    for (const auto &[text, seconds] : cases)
        EXPECT_DOUBLE_EQ(parseTimestamp(text), seconds) << text.toStdString();
}

TEST(TranscriptionParsing, SegmentsOfTheTimedLines)
{
    const QString output = "whisper chatter\n"
                           "[00:00:00.000 --> 00:00:02.500]   Hello there.\n"
                           "[00:00:02.500-->00:00:03.000]   no spaces around the arrow\n"
                           "[00:00:03.000 --> 00:00:03.500]   \n"
                           "[00:02.500 --> 00:00:04.000]   Short time.\n"
                           "  [00:00:04.000 --> 00:00:05.000]  Bye.  \n";
    const QList<Segment> expected = {{"Hello there.", 0, 2.5}, {"Short time.", 0, 4}, {"Bye.", 4, 5}};
    EXPECT_EQ(parseSegments(output), expected);
    EXPECT_TRUE(parseSegments("no timed lines\n").isEmpty());
}

TEST(TranscriptionParsing, SegmentsFileSitsBesideTheRecording)
{
    EXPECT_EQ(segmentsPath("/d/recording_1718000000.wav"), "/d/recording_1718000000.segments");
    EXPECT_EQ(segmentsPath("/d/take.2.wav"), "/d/take.2.segments");
    EXPECT_EQ(segmentsPath("/d.x/noext"), "/d.x/noext.segments");
}

TEST(TranscriptionParsing, SegmentsJsonShape)
{
    const auto json = segmentsJson({{"Hello \"there\".", 0, 2.5}, {"再见", 2.5, 4}});
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->contains("\n    ")) << "pretty-printed";
    const QJsonArray array = QJsonDocument::fromJson(*json).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject first = array[0].toObject();
    EXPECT_EQ(first.keys(), (QStringList{"end", "start", "text"}));
    EXPECT_EQ(first["text"].toString(), "Hello \"there\".");
    EXPECT_EQ(first["start"].toDouble(), 0);
    EXPECT_EQ(first["end"].toDouble(), 2.5);
    EXPECT_EQ(array[1].toObject()["text"].toString(), "再见");

    QString error;
    EXPECT_FALSE(segmentsJson({{"x", 0, std::numeric_limits<double>::infinity()}}, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
