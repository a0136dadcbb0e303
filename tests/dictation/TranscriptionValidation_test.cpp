#include "dictation/TranscriptionValidation.h"

#include "support/TestUtil.h"

#include <gtest/gtest.h>

using namespace transcription;

namespace {

const QString kTooShort = QStringLiteral("⚠️ Transcription too short: '");
const QString kPattern = QStringLiteral("⚠️ Transcription contains error pattern: '");
const QString kPunctuation = QStringLiteral("⚠️ Transcription is mostly punctuation/symbols");

TEST(TranscriptionValidation, Table)
{
    struct Case
    {
        QString text;
        std::optional<QString> reason;
    };
    const QList<Case> cases = {
        // Length, after trimming whitespace and newlines, in user-visible characters.
        {"", kTooShort + "'"},
        {" \n\t ", kTooShort + "'"},
        {"  .\n", kTooShort + ".'"},
        {"好", kTooShort + "好'"},
        {"e\u0301", kTooShort + "e\u0301'"},
        {"👍🏽", kTooShort + "👍🏽'"},
        {"ok", std::nullopt},
        {"\u3000好的\u3000", std::nullopt},
        // Invented phrases, case-insensitive, as whole words, reported as stored.
        {"Thanks for watching!", kPattern + "Thanks for watching'"},
        {"Please SUBSCRIBE now", kPattern + "Subscribe'"},
        {"so [blank_audio] here", kPattern + "[BLANK_AUDIO]'"},
        {"like and subscribe", kPattern + "Subscribe'"},  // the earlier pattern wins
        {"Thank you for watching.", kPattern + "Thank you for watching'"},
        {"[MUSIC]", kPattern + "[Music]'"},
        {"[Applause] yes", kPattern + "[Applause]'"},
        {"(Inaudible)", kPattern + "(inaudible)'"},
        {"Use punctuation including periods", kPattern + "punctuation including periods'"},
        {"commas, and question marks.", kPattern + "commas, and question marks'"},
        {"请使用正确的中文标点符号。", kPattern + "请使用正确的中文标点符号'"},
        {"日本語の句読点を", kPattern + "日本語の句読点'"},
        {"Music", std::nullopt},  // without the brackets it is speech
        {"Subscribe", kPattern + "Subscribe'"},
        {"subscribe, subscribe!", kPattern + "Subscribe'"},
        // A phrase run together with other letters is another word: short real dictations are kept.
        {"I subscribed.", std::nullopt},
        {"Unsubscribe.", std::nullopt},
        {"Unsubscribe me", std::nullopt},
        {"Subscribers only", std::nullopt},
        {"Resubscribe now", std::nullopt},
        {"Subscriber count", std::nullopt},
        {"Please unsubscribe", std::nullopt},
        {"Thanks for watchingtv", std::nullopt},
        {"Subscribe\u00e9", std::nullopt},                        // a letter beyond ASCII
        {"subscribe\u0301", std::nullopt},                        // a combining mark joins the word
        {"\U0001D400subscribe", std::nullopt},                    // a letter outside the BMP
        {"Subscribe's", kPattern + "Subscribe'"},                 // an apostrophe is a word's edge
        {"[BLANK_AUDIO]x", kPattern + "[BLANK_AUDIO]'"},          // brackets are edges already
        {"日本語の句読点です", kPattern + "日本語の句読点'"},     // no spaces between Japanese words
        {"[BLANK_AUDIO]", kPattern + "[BLANK_AUDIO]'"},
        // A phrase is refused with up to two other words beside it; a sentence that holds one is speech.
        {"Thanks for watching! Please subscribe!", kPattern + "Thanks for watching'"},  // 1 word left
        {"Thank you for watching, see you", kPattern + "Thank you for watching'"},     // 2 words left
        {"Like and subscribe to my channel", std::nullopt},                             // 3 words left
        {"please send the report tomorrow morning, and subscribe me to the weekly newsletter", std::nullopt},
        {"I am away this week. Please unsubscribe me from the list", std::nullopt},
        {"Thanks for watching the kids while I was away", std::nullopt},
        {"The [Music] cue starts here", std::nullopt},
        {"今天下午三点开会请使用正确的中文标点符号", std::nullopt},  // one word per ideograph
        // Share of letters, marks and digits (and anything above U+4E00) per character.
        {"Hello, world.", std::nullopt},
        {"... ?!", kPunctuation},
        {"a.b.c.d.e.f.g.h.i.j", std::nullopt},  // 10 of 19
        {"a.....b....", kPunctuation},          // 2 of 11
        {"a..", std::nullopt},                  // 1 of 3: not below 0.3
        {"a...", kPunctuation},                 // 1 of 4
        {"你好。", std::nullopt},
        {"١٢٣ !!", std::nullopt},              // Arabic-Indic digits, 3 of 6
        {"🙂🙂🙂", std::nullopt},              // above U+4E00
        {"♪♪♪", kPunctuation},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rejectionReason(c.text), c.reason) << c.text.toStdString();
    EXPECT_EQ(errorPatterns().size(), 12);
}

TEST(TranscriptionValidation, LogsTheReasonOfARejection)
{
    testutil::LogCapture log;
    EXPECT_FALSE(isValidTranscription("Thanks for watching!"));
    EXPECT_TRUE(isValidTranscription("Hello, world."));
    EXPECT_EQ(log.lines(), QStringList{kPattern + "Thanks for watching'"});
}

}  // namespace
