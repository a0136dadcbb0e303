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

TEST(TranscriptionValidation, NonSpeechMarkersAreTakenOut)
{
    struct Case
    {
        QString text;
        QString speech;
        QStringList markers;
    };
    const QList<Case> cases = {
        // Before, after and inside speech; the spaces around a marker become one, or none at an end.
        {"Please call me back tomorrow. [BLANK_AUDIO]", "Please call me back tomorrow.", {"[BLANK_AUDIO]"}},
        {"[Music] Welcome back.", "Welcome back.", {"[Music]"}},
        {"Hello [Applause] world", "Hello world", {"[Applause]"}},
        {"Hello   [Applause]\tworld", "Hello world", {"[Applause]"}},
        {"Sounds good. (inaudible) Thanks.", "Sounds good. Thanks.", {"(inaudible)"}},
        {"Hello [Music], world [Music].", "Hello, world.", {"[Music]", "[Music]"}},
        {"One [Music][Applause] two", "One two", {"[Music]", "[Applause]"}},
        {"[Music] [Applause]", "", {"[Music]", "[Applause]"}},
        {"  [BLANK_AUDIO]  ", "", {"[BLANK_AUDIO]"}},
        {"Done.[BLANK_AUDIO]", "Done.", {"[BLANK_AUDIO]"}},
        {"你好[音乐]世界", "你好世界", {"[音乐]"}},  // no spaces between Chinese words
        // Any letter case; whisper's square-bracket annotations are an open set of a few words.
        {"ok [blank_audio]", "ok", {"[blank_audio]"}},
        {"ok [MUSIC] (Music) *music*", "ok", {"[MUSIC]", "(Music)", "*music*"}},
        {"ok [ Silence ] [MUSIC PLAYING] [speaking in foreign language]", "ok",
         {"[ Silence ]", "[MUSIC PLAYING]", "[speaking in foreign language]"}},
        {"ok (upbeat music) (APPLAUSE) (laughs) (foreign) *sighs*", "ok",
         {"(upbeat music)", "(APPLAUSE)", "(laughs)", "(foreign)", "*sighs*"}},
        {"Ça va [Música]", "Ça va", {"[Música]"}},
        // Parenthesised and starred sound annotations.
        {"(typing)", "", {"(typing)"}},
        {"(keyboard clicking) (soft music)", "", {"(keyboard clicking)", "(soft music)"}},
        {"(keyboard clicking) Please send the report tomorrow morning.", "Please send the report tomorrow morning.",
         {"(keyboard clicking)"}},
        {"(clears throat) Okay, let's start the meeting.", "Okay, let's start the meeting.", {"(clears throat)"}},
        {"We can meet at noon. (phone ringing)", "We can meet at noon.", {"(phone ringing)"}},
        {"Yes (GASPS) *inhales deeply* no", "Yes no", {"(GASPS)", "*inhales deeply*"}},
        {"The budget (foreign aid included) rose again.", "The budget (foreign aid included) rose again.", {}},
        {"Turn left (see below) here.", "Turn left (see below) here.", {}},
        {"(car horn honking) We are late. (siren wailing)", "We are late.", {"(car horn honking)", "(siren wailing)"}},
        {"(sobs) I miss you (clears his throat) a lot.", "I miss you a lot.", {"(sobs)", "(clears his throat)"}},
        {"(speaking Spanish) (doorbell rings) *wind blowing*", "",
         {"(speaking Spanish)", "(doorbell rings)", "*wind blowing*"}},
        {"Bring the food (and the music) tomorrow.", "Bring the food (and the music) tomorrow.", {}},
        {"The concert (with the children singing) starts at noon.",
         "The concert (with the children singing) starts at noon.", {}},
        // A parenthesised or starred annotation may close with a full stop; a bracketed one may not.
        {"I'm tired. (Sighs.)", "I'm tired.", {"(Sighs.)"}},
        {"(Sighs.) Okay, let's go.", "Okay, let's go.", {"(Sighs.)"}},
        {"*sighs.* fine", "fine", {"*sighs.*"}},
        {"Turn left (see below.) here.", "Turn left (see below.) here.", {}},
        {"[Music.] hello", "[Music.] hello", {}},
        // What the marker leaves: no separator at the start, no space inside quotes or brackets, no empty pair.
        {"[Music], and then we left the room.", "and then we left the room.", {"[Music]"}},
        {"[Music]. We can start.", "We can start.", {"[Music]"}},
        {"  (typing)... so", "so", {"(typing)"}},
        {"[Music], [Applause]. Right.", "Right.", {"[Music]", "[Applause]"}},
        {"[音乐]，你好", "你好", {"[音乐]"}},
        {"[Music] ¿Qué tal?", "¿Qué tal?", {"[Music]"}},
        {"[Music] \"Hello,\" she said.", "\"Hello,\" she said.", {"[Music]"}},
        {"[Music] ...and then", "...and then", {"[Music]"}},
        {"...and then [Music]", "...and then", {"[Music]"}},
        {"He said \"[Music] hello\"", "He said \"hello\"", {"[Music]"}},
        {"He said \"hello [Music]\" twice", "He said \"hello\" twice", {"[Music]"}},
        {"He said \u201C[Music] hello\u201D", "He said \u201Chello\u201D", {"[Music]"}},
        {"Say \"hi\" [Music] \"bye\"", "Say \"hi\" \"bye\"", {"[Music]"}},
        {"Hello ([Music] there)", "Hello (there)", {"[Music]"}},
        {"[[Music]] hello", "hello", {"[Music]"}},
        {"Hello ([Music]) there", "Hello there", {"[Music]"}},
        {"Hello ( [Music] ) there.", "Hello there.", {"[Music]"}},
        {"Hello [([Music])], there", "Hello, there", {"[Music]"}},
        {"([Music]), we start", "we start", {"[Music]"}},
        // Where a marker stood between two marks, one stays, the one ending a sentence if either does; quotes
        // it leaves empty go.
        {"Please send the report, (coughs), tomorrow morning.", "Please send the report, tomorrow morning.",
         {"(coughs)"}},
        {"Send the report. (coughs). Tomorrow we meet.", "Send the report. Tomorrow we meet.", {"(coughs)"}},
        {"Send the report, (coughs). Tomorrow we meet.", "Send the report. Tomorrow we meet.", {"(coughs)"}},
        {"Send the report. [Music], tomorrow.", "Send the report. tomorrow.", {"[Music]"}},
        {"Send the report \"(coughs)\" tomorrow.", "Send the report tomorrow.", {"(coughs)"}},
        {"Send the report \u201C[Music]\u201D tomorrow.", "Send the report tomorrow.", {"[Music]"}},
        {"Send it; (coughs); tomorrow.", "Send it; tomorrow.", {"(coughs)"}},
        {"Send it - (coughs) - tomorrow.", "Send it - tomorrow.", {"(coughs)"}},
        {"Send it \u2014 (coughs) \u2014 tomorrow.", "Send it \u2014 tomorrow.", {"(coughs)"}},
        {"Send it\u2014(coughs)\u2014tomorrow.", "Send it\u2014tomorrow.", {"(coughs)"}},
        {"Wait... (coughs)... okay.", "Wait... okay.", {"(coughs)"}},
        {"Well, (sighs) (coughs), okay.", "Well, okay.", {"(sighs)", "(coughs)"}},
        {"A well-known (coughs) - fact", "A well-known - fact", {"(coughs)"}},
        // Brackets that are part of what was said stay.
        {"array[index] and f(music)", "array[index] and f(music)", {}},
        {"[BLANK_AUDIO]x", "[BLANK_AUDIO]x", {}},
        {"see note [1] and [a, b]", "see note [1] and [a, b]", {}},
        {"call me (if you can) later", "call me (if you can) later", {}},
        {"it was *really* good", "it was *really* good", {}},
        {"[one two three four five]", "[one two three four five]", {}},
        {"[] () **", "[] () **", {}},
        {"Music", "Music", {}},
        {"a  b [unclosed", "a  b [unclosed", {}},  // spaces it did not make stay
        {", then . [Music]", ", then .", {"[Music]"}},  // punctuation it did not leave stays
    };
    for (const Case &c : cases) {
        QStringList markers;
        EXPECT_EQ(withoutNonSpeechMarkers(c.text, &markers), c.speech) << c.text.toStdString();
        EXPECT_EQ(markers, c.markers) << c.text.toStdString();
    }
}

TEST(TranscriptionValidation, LogsTheReasonOfARejection)
{
    testutil::LogCapture log;
    EXPECT_FALSE(isValidTranscription("Thanks for watching!"));
    EXPECT_TRUE(isValidTranscription("Hello, world."));
    EXPECT_EQ(log.lines(), QStringList{kPattern + "Thanks for watching'"});
}

}  // namespace

namespace {

// Marks are told by their Unicode category in every script; "--" is one dash; no mark is left alone at the start.
TEST(TranscriptionValidation, ARemovedCaptionLeavesThePunctuationOfEveryScriptRight)
{
    struct Case
    {
        QString text;
        QString speech;
    };
    const QList<Case> cases = {
        {"مرحبا، (dog barking)، بالعالم.", "مرحبا، بالعالم."},
        {"هل انتهيت، (dog barking)؟", "هل انتهيت؟"},
        {"The plan -- (dog barking) -- is ready.", "The plan -- is ready."},
        {"The plan--(dog barking)--is ready.", "The plan--is ready."},
        {"(dog barking) — send the report.", "send the report."},
        {"(dog barking) -- send the report.", "send the report."},
        {"[Music] ...and then", "...and then"},
        {"ठीक है, (dog barking)। चलो", "ठीक है। चलो"},
        {"¿(dog barking) Vienes?", "¿Vienes?"},
        {"Er sagte „(Husten)“ und ging.", "Er sagte und ging."},
        {"会议结束了。（掌声）。大家辛苦了。", "会议结束了。大家辛苦了。"},
        {"♪♪ Hello ♪ gentle music ♪", "Hello"},
        {"♪ happy birthday to you ♪", "♪ happy birthday to you ♪"},
        {"A well-known (coughs) - fact", "A well-known - fact"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withoutNonSpeechMarkers(c.text).toStdString(), c.speech.toStdString()) << c.text.toStdString();
}

}  // namespace
