#include "dictation/TranscriptionValidation.h"

#include "dictation/Lexicon.h"
#include "dictation/SoundAnnotation.h"
#include "dictation/TranscriptionParsing.h"
#include "dictation/WordCount.h"
#include "platform/Log.h"

#include <QRegularExpression>

#include <algorithm>

namespace transcription {

const QStringList &errorPatterns()
{
    static const QStringList patterns = {
        QStringLiteral("punctuation including periods"),
        QStringLiteral("commas, and question marks"),
        QStringLiteral("请使用正确的中文标点符号"),
        QStringLiteral("日本語の句読点"),
        QStringLiteral("[BLANK_AUDIO]"),
        QStringLiteral("(inaudible)"),
        QStringLiteral("[Music]"),
        QStringLiteral("[Applause]"),
        QStringLiteral("Thank you for watching"),
        QStringLiteral("Thanks for watching"),
        QStringLiteral("Subscribe"),
        QStringLiteral("Like and subscribe"),
    };
    return patterns;
}

namespace {

// What the model invents from silence comes alone or with a word or two around it ("Please subscribe now");
// a sentence that merely holds such a phrase is speech.
constexpr int kMaxWordsBesideAPattern = 2;

char32_t codePointBefore(const QString &text, qsizetype index)
{
    const QChar c = text.at(index - 1);
    if (c.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(index - 2), c);
    return c.unicode();
}

char32_t codePointAt(const QString &text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Scripts written without spaces between words have no word edge to look for.
bool isWrittenWithoutSpaces(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// A pattern whose edge is a letter or digit must meet a word edge there: "subscribe" is not found in
// "unsubscribe" or "subscribers". A bracket or other punctuation at its edge is an edge already.
bool needsEdge(char32_t patternEdge)
{
    return isWordCharacter(patternEdge) && !isWrittenWithoutSpaces(patternEdge);
}

}  // namespace

qsizetype indexOfWholePhrase(const QString &text, const QString &phrase, qsizetype from)
{
    if (phrase.isEmpty())
        return -1;
    const bool edgeBefore = needsEdge(codePointAt(phrase, 0));
    const bool edgeAfter = needsEdge(codePointBefore(phrase, phrase.size()));
    for (qsizetype at = text.indexOf(phrase, from); at >= 0; at = text.indexOf(phrase, at + 1)) {
        const qsizetype end = at + phrase.size();
        if (edgeBefore && at > 0 && isWordCharacter(codePointBefore(text, at)))
            continue;
        if (edgeAfter && end < text.size() && isWordCharacter(codePointAt(text, end)))
            continue;
        return at;
    }
    return -1;
}

namespace {

bool isWordEdge(const QString &text, qsizetype at, bool before)
{
    if (before ? at <= 0 : at >= text.size())
        return true;
    const char32_t c = before ? codePointBefore(text, at) : codePointAt(text, at);
    return !isWordCharacter(c) || isWrittenWithoutSpaces(c);
}

// Whisper's square-bracketed annotations are an open set, "[door closes]", "[Música]": any few words.
constexpr int kMaxBracketedWords = 4;

// The end (one past the closing character) of the marker that opens at `at`, or -1.
qsizetype markerEnd(const QString &text, qsizetype at)
{
    const QChar open = text.at(at);
    const QChar close = open == u'[' ? u']' : open == u'(' ? u')' : open == u'*' ? u'*' : QChar();
    if (close.isNull() || !isWordEdge(text, at, true))
        return -1;
    const qsizetype closeAt = text.indexOf(close, at + 1);
    if (closeAt < 0 || !isWordEdge(text, closeAt + 1, false))
        return -1;
    const QString content = text.mid(at + 1, closeAt - at - 1);
    if (open == u'*' && (content.isEmpty() || content.front().isSpace() || content.back().isSpace()))
        return -1;
    // A parenthesised or starred annotation may close with a full stop: "(Sighs.)".
    QStringView letters = content;
    if (open != u'[' && letters.endsWith(u'.'))
        letters.chop(1);
    bool hasLetter = false;
    for (const char32_t c : letters.toUcs4()) {
        if (QChar::isLetter(c))
            hasLetter = true;
        else if (!QChar::isMark(c) && c != u' ' && c != u'_' && c != u'-' && c != u'\'' && c != U'\u2019')
            return -1;
    }
    if (!hasLetter)
        return -1;
    // Parentheses and stars also carry speech ("(if you can)", "*really*"): only a sound annotation counts.
    if (open != u'[')
        return isSoundAnnotation(content) ? closeAt + 1 : -1;
    const QStringList words = content.split(QRegularExpression(QStringLiteral("[ -]+")), Qt::SkipEmptyParts);
    if (words.size() <= kMaxBracketedWords)
        return closeAt + 1;
    // Longer, it is judged by its form, as parentheses are: "[birds chirping in the distance]".
    return Lexicon::shared() && isSoundAnnotation(content) ? closeAt + 1 : -1;
}

// What ends a sentence or a clause: no space goes before it.
bool isSeparatorPunctuation(QChar c)
{
    return QStringView(u".,!?;:\u2026\u3002\uFF0C\uFF01\uFF1F\uFF1B\uFF1A\u3001").contains(c);
}

bool isClosingPunctuation(QChar c)
{
    return isSeparatorPunctuation(c) || QStringView(u")]}").contains(c);
}

// The bracket that closes `open`, or a null character when `open` is none.
QChar closingBracket(QChar open)
{
    const QStringView opening = u"([{\uFF08\u3010";
    const QStringView closing = u")]}\uFF09\u3011";
    const qsizetype i = opening.indexOf(open);
    return i < 0 ? QChar() : closing.at(i);
}

bool isStraightQuote(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'\u2019';
}

// A straight quote or apostrophe opens a quotation after a space, the start or an opening bracket, and closes
// one before a space, the end or punctuation; run into letters on both sides it is neither.
bool opensAQuotationOrBracket(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (!closingBracket(c).isNull() || QStringView(u"\u201C\u2018\u00AB\u201E\u201A\u300C\u300E").contains(c))
        return true;
    return isStraightQuote(c) && (i == 0 || text.at(i - 1).isSpace() || !closingBracket(text.at(i - 1)).isNull());
}

bool closesAQuotationOrBracket(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (QStringView(u")]}\uFF09\u3011\u201D\u00BB\u300D\u300F").contains(c))
        return true;
    return isStraightQuote(c)
           && (i + 1 == text.size() || text.at(i + 1).isSpace() || isClosingPunctuation(text.at(i + 1)));
}

// The quotation mark that closes the one at `open`.
QChar closingQuote(QChar open)
{
    const QStringView opening = u"\"'\u201C\u2018\u00AB\u201E\u201A\u300C\u300E";
    const QStringView closing = u"\"'\u201D\u2019\u00BB\u201C\u2018\u300D\u300F";
    const qsizetype i = opening.indexOf(open);
    return i < 0 ? QChar() : closing.at(i);
}

// Whether the characters at `open` and `close` are a pair of brackets or quotation marks with nothing between
// them but what is being taken out.
bool closesEmptyPair(const QString &text, qsizetype open, qsizetype close)
{
    const QChar bracket = closingBracket(text.at(open));
    if (!bracket.isNull())
        return bracket == text.at(close);
    const QChar quote = closingQuote(text.at(open));
    return !quote.isNull() && quote == text.at(close) && opensAQuotationOrBracket(text, open)
           && closesAQuotationOrBracket(text, close);
}

bool isDash(QChar c)
{
    return c == u'-' || c == u'\u2013' || c == u'\u2014';
}

bool endsASentence(QChar c)
{
    return QStringView(u".!?\u2026\u3002\uFF01\uFF1F").contains(c);
}

// A mark of punctuation ending at `i`: a separator, or a dash standing apart from the word before it.
bool isMarkBefore(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (isSeparatorPunctuation(c))
        return true;
    return isDash(c) && (c != u'-' || i == 0 || !text.at(i - 1).isLetterOrNumber());
}

// The end of the mark of punctuation that starts at `i` (a run of separators, or a dash standing apart from
// the word after it), or `i` when there is none.
qsizetype markAfterEnd(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (isDash(c)) {
        const bool apart = c != u'-' || i + 1 == text.size() || !text.at(i + 1).isLetterOrNumber();
        return apart ? i + 1 : i;
    }
    qsizetype end = i;
    while (end < text.size() && isSeparatorPunctuation(text.at(end)))
        ++end;
    return end;
}

}  // namespace

QString withoutNonSpeechMarkers(const QString &text, QStringList *markers)
{
    QString result = text;
    qsizetype at = 0;
    while (at < result.size()) {
        const qsizetype end = markerEnd(result, at);
        if (end < 0) {
            ++at;
            continue;
        }
        if (markers)
            *markers << result.mid(at, end - at);
        // What goes: the marker, with the brackets it leaves empty, and the spaces around them.
        qsizetype from = at;
        qsizetype to = end;
        qsizetype left = from;
        qsizetype right = to;
        for (;;) {
            while (left > 0 && result.at(left - 1).isSpace())
                --left;
            while (right < result.size() && result.at(right).isSpace())
                ++right;
            if (left == 0 || right == result.size())
                break;
            if (!closesEmptyPair(result, left - 1, right))
                break;
            from = --left;
            to = ++right;
        }
        // At the start of the text, the punctuation that followed the marker has nothing left to follow.
        if (left == 0 && to < result.size() && isSeparatorPunctuation(result.at(to))) {
            right = to;
            while (right < result.size() && isSeparatorPunctuation(result.at(right)))
                ++right;
            while (right < result.size() && result.at(right).isSpace())
                ++right;
        }
        const bool spaced = left < from || right > to;
        const QChar space = left < from ? result.at(left) : spaced ? result.at(to) : QChar(u' ');
        // Between two marks, one stays, the one that ends a sentence if either does: "report, (coughs), tomorrow"
        // gives "report, tomorrow", "report, (coughs). Tomorrow" gives "report. Tomorrow".
        if (left > 0 && right < result.size() && isMarkBefore(result, left - 1)) {
            const qsizetype markEnd = markAfterEnd(result, right);
            if (markEnd > right && !endsASentence(result.at(left - 1)) && endsASentence(result.at(right))) {
                --left;  // the first goes, with the space before it
                while (left > 0 && result.at(left - 1).isSpace())
                    --left;
            } else if (markEnd > right) {
                right = markEnd;  // the second goes, with the spaces after it
                while (right < result.size() && result.at(right).isSpace())
                    ++right;
            }
        }
        // One of the spaces around it stays between the words it stood between, not inside quotes or brackets.
        QString joint;
        if (left > 0 && right < result.size() && spaced && !isClosingPunctuation(result.at(right))
            && !opensAQuotationOrBracket(result, left - 1) && !closesAQuotationOrBracket(result, right))
            joint = space;
        result.replace(left, right - left, joint);
        at = left + joint.size();
    }
    return result;
}

namespace {

// The words of `lower` (a lower-cased text) left once every known phrase is taken out, longest first, so
// that a phrase inside a longer one ("like and subscribe") leaves nothing behind.
int wordsBesidePatterns(QString lower)
{
    QStringList patterns;
    for (const QString &pattern : errorPatterns())
        patterns << pattern.toLower();
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &pattern : patterns) {
        for (qsizetype at = indexOfWholePhrase(lower, pattern); at >= 0; at = indexOfWholePhrase(lower, pattern, at))
            lower.replace(at, pattern.size(), QStringLiteral(" "));
    }
    return parlivo::countWords(lower);
}

// Letters, marks and digits of every script, and everything above U+4E00.
bool isMeaningful(char32_t c)
{
    if (c > 0x4E00)
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}
}  // namespace

std::optional<QString> rejectionReason(const QString &text)
{
    const QString trimmed = text.trimmed();
    const int characters = characterCount(trimmed);
    if (characters <= 1)
        return QStringLiteral("⚠️ Transcription too short: '") + trimmed + u'\'';

    const QString lower = trimmed.toLower();
    for (const QString &pattern : errorPatterns()) {
        if (indexOfWholePhrase(lower, pattern.toLower()) < 0)
            continue;
        if (wordsBesidePatterns(lower) > kMaxWordsBesideAPattern)
            break;
        return QStringLiteral("⚠️ Transcription contains error pattern: '") + pattern + u'\'';
    }

    int meaningful = 0;
    for (const char32_t c : trimmed.toUcs4()) {
        if (isMeaningful(c))
            ++meaningful;
    }
    if (double(meaningful) / double(characters) < 0.3)
        return QStringLiteral("⚠️ Transcription is mostly punctuation/symbols");
    return std::nullopt;
}

bool isValidTranscription(const QString &text)
{
    if (const auto reason = rejectionReason(text)) {
        parlivo::logLine(*reason);
        return false;
    }
    return true;
}

}  // namespace transcription
