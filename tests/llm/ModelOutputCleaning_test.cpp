#include "llm/ModelOutputCleaning.h"

#include <gtest/gtest.h>

using parlivo::cleanModelOutput;

namespace {

struct Case
{
    const char *name;
    QString reply;
    QString cleaned;
};

void check(const std::vector<Case> &cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(cleanModelOutput(c.reply).toStdString(), c.cleaned.toStdString()) << c.name;
}

TEST(ModelOutputCleaning, RemovesTemplateMarkersAndReasoning)
{
    check({
        {"assistant opening and end marker", "<|im_start|>assistant\nHello<|im_end|>", "Hello"},
        {"markers in any case", "<|IM_START|>Assistant Hi <|IM_END|>\n<|im_start|>user more", "Hi"},
        {"end-of-text and everything after it", "Hola<|endoftext|>\njunk\nmore junk", "Hola"},
        {"reasoning block", "<think>\nThe user wants French.\n</think>\n\nBonjour", "Bonjour"},
        {"two reasoning blocks, shortest match", "<think>a</think>Un <think>b</think>deux", "Un deux"},
        {"only white space", " \n\t ", ""},
        {"only an end marker", "<|im_end|>", ""},
        {"empty", "", ""},
    });
}

TEST(ModelOutputCleaning, RemovesPreamblesOneAfterAnother)
{
    check({
        {"sure, how about this", "Sure! How about this: Hello there", "Hello there"},
        {"sure thing my friend", "Sure thing, my friend! How about this:\nHey you", "Hey you"},
        {"here's a formal version", "Here's a formal version: Dear Sir", "Dear Sir"},
        {"here is the translation", "Here is the translation: Hallo", "Hallo"},
        {"translation label", "Translation: Guten Tag", "Guten Tag"},
        {"translated to", "Translated to: Ciao", "Ciao"},
        {"corrected label, case-insensitive", "CORRECTED: It is fine.", "It is fine."},
        {"rephrased in a tone", "Rephrased in a casual tone: hey", "hey"},
        {"word characters beyond ASCII", u"Here's a fröhliche version: Hallo"_qs, "Hallo"},
        {"chinese OK then this-is", u"好的，这是修改后的文本：我明天来。"_qs, u"我明天来。"_qs},
        {"chinese translation label", u"翻譯結果：你好"_qs, u"你好"_qs},
        {"preamble only at the start", "I said: how about this: nothing", "I said: how about this: nothing"},
    });
}

TEST(ModelOutputCleaning, StripsOnePairOfStraightQuotes)
{
    check({
        {"double quotes", "\"Hello there\"", "Hello there"},
        {"only the outer pair", "\"\"Nested\"\"", "\"Nested\""},
        {"escaped quotes", "\\\"Hi\\\"", "Hi"},
        {"curly quotes stay", u"“Hello”"_qs, u"“Hello”"_qs},
        {"quote at one end only", "\"Hello", "\"Hello"},
        {"a lone quote", "\"", ""},
        {"quotes after a preamble", "Sure! How about this: \"Yo\"", "Yo"},
    });
}

// Model commentary after the text: a note marker heading a line of its own, followed by a colon.
TEST(ModelOutputCleaning, RemovesTrailingNotes)
{
    check({
        {"note after a blank line", "Hello\n\nNote: I fixed the commas.", "Hello"},
        {"note made more formal", "Dear Sir,\n\nNote: I made it more formal.", "Dear Sir,"},
        {"explanation on its own line", "Dear Sir,\nExplanation: formal greeting", "Dear Sir,"},
        {"changes made", "Hi there.\nChanges made: capitalised Hi.", "Hi there."},
        {"changes made, several lines", "Hi there.\nChanges made:\n- capitalised Hi\n- added a stop", "Hi there."},
        {"original text", "Good morning.\n\nOriginal text: good morning", "Good morning."},
        {"before and after", "It works.\nBefore: it work\nAfter: it works", "It works."},
        {"here are the corrections", "It works.\nHere are the corrections: work -> works", "It works."},
        {"alternative versions", "Hi.\nAlternative versions: Hello.", "Hi."},
        {"upper-case marker", "Thanks.\nIMPORTANT: keep it short", "Thanks."},
        {"note in parentheses on its own line", "See you soon.\n(Note: more casual)", "See you soon."},
        {"chinese note in parentheses", u"我明天来。（注：更正式）"_qs, u"我明天来。"_qs},
        {"chinese note on its own line", u"你好。\n说明：修改了标点"_qs, u"你好。"_qs},
        {"chinese review line", u"你好\n\n请查看以上内容"_qs, u"你好"_qs},
    });
}

// Words that open a note are the user's own text unless they head a line with a colon after them.
TEST(ModelOutputCleaning, KeepsTextThatMerelyContainsNoteWords)
{
    check({
        {"important inside a sentence", "This is an important meeting.", "This is an important meeting."},
        {"after inside a sentence", "Call me after lunch", "Call me after lunch"},
        {"before", "Finish it before noon, please.", "Finish it before noon, please."},
        {"warning in parentheses", "Heed the sign (warning signs matter)", "Heed the sign (warning signs matter)"},
        {"a line opening with important", "Meeting moved to 3pm.\nImportant to bring laptops.",
         "Meeting moved to 3pm. Important to bring laptops."},
        {"a line opening with after", "We meet at six.\nAfter that, dinner.", "We meet at six. After that, dinner."},
        {"a line opening with changes", "Great job team!\nChanges are coming next week.",
         "Great job team! Changes are coming next week."},
        {"a note inside the line", "Bring your ID. Note: doors close at 9.", "Bring your ID. Note: doors close at 9."},
        {"a note in parentheses inside the line", "Hi (note: bring snacks) see you",
         "Hi (note: bring snacks) see you"},
        {"a note that is the whole text", "Note: doors close at 9.", "Note: doors close at 9."},
        {"chinese please-note phrase", u"请注意安全。"_qs, u"请注意安全。"_qs},
        {"chinese see-attachment phrase", u"会议记录请查看附件。"_qs, u"会议记录请查看附件。"_qs},
    });
}

TEST(ModelOutputCleaning, JoinsLinesWithSingleSpaces)
{
    check({
        {"two lines", "First line.\nSecond line.", "First line. Second line."},
        {"runs of white space", "  a \t\t b \r\n\r\n c  ", "a b c"},
        {"non-breaking and ideographic spaces", u"a\u00A0\u00A0b\u3000c"_qs, "a b c"},
    });
}

}  // namespace
