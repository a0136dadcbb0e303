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

bool isMusicNote(char32_t c)
{
    return c >= 0x2669 && c <= 0x266F;  // ♩ ♪ ♫ ♬ ♭ ♮ ♯
}

// The bracket or mark that closes an annotation opened by `open`, or a null character.
QChar annotationClose(QChar open)
{
    switch (open.unicode()) {
    case u'[':
        return u']';
    case u'(':
        return u')';
    case u'\uFF08':
        return u'\uFF09';
    case u'*':
        return u'*';
    default:
        return isMusicNote(open.unicode()) ? open : QChar();
    }
}

// The end (one past the closing character) of the marker that opens at `at`, or -1.
qsizetype markerEnd(const QString &text, qsizetype at, QStringView language)
{
    const QChar open = text.at(at);
    const QChar close = annotationClose(open);
    if (close.isNull() || !isWordEdge(text, at, true))
        return -1;
    const bool notes = isMusicNote(open.unicode());
    qsizetype closeAt = notes ? at + 1 : text.indexOf(close, at + 1);
    while (notes && closeAt < text.size() && !isMusicNote(text.at(closeAt).unicode()))
        ++closeAt;
    if (closeAt < 0 || closeAt >= text.size() || !isWordEdge(text, closeAt + 1, false))
        return -1;
    const QString content = text.mid(at + 1, closeAt - at - 1);
    if (open == u'*' && (content.isEmpty() || content.front().isSpace() || content.back().isSpace()))
        return -1;
    // A parenthesised or starred annotation may close with a full stop: "(Sighs.)".
    QStringView letters = content;
    if (open != u'[' && letters.endsWith(u'.'))
        letters.chop(1);
    bool hasLetter = false;
    bool hasNote = notes;
    QString words;
    for (const char32_t c : letters.toUcs4()) {
        if (isMusicNote(c)) {
            hasNote = true;
            words += u' ';
            continue;
        }
        if (QChar::isLetter(c))
            hasLetter = true;
        else if (!QChar::isMark(c) && !QStringView(u" _-'&\"\u2019\u201C\u201D").contains(QChar(char16_t(c))))
            return -1;
        words += QString::fromUcs4(&c, 1);
    }
    // Music notes alone are music: "♪♪", "[♪ ♪]".
    if (!hasLetter)
        return hasNote ? closeAt + 1 : -1;
    // Brackets, parentheses, stars and notes also carry speech ("(if you can)", "*really*", "[in Berlin]", a
    // song's words): only a sound annotation counts.
    return isSoundAnnotation(words, Lexicon::shared(), language) ? closeAt + 1 : -1;
}

// Marks that open what follows them, though Unicode files them with the other punctuation: "¿", "¡".
bool isInvertedMark(QChar c)
{
    return c == u'\u00BF' || c == u'\u00A1' || c == u'\u2E18';
}

// What ends a sentence or a clause, in any script, by its Unicode category: ". , ; : … 、 ، ؟ । ։"; no space goes
// before it. Quotes, inverted marks and the signs filed with punctuation ("#", "%", "&", "*", "@", "/") are none.
bool isSeparatorPunctuation(QChar c)
{
    if (c.category() != QChar::Punctuation_Other || isInvertedMark(c))
        return false;
    return !QStringView(u"\"'#%&*@/\\\u00A7\u00B6\u2020\u2021\u2030\u2031\u2032\u2033").contains(c);
}

bool isClosingPunctuation(QChar c)
{
    return isSeparatorPunctuation(c) || c.category() == QChar::Punctuation_Close;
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
    if (!closingBracket(c).isNull() || QStringView(u"\u201C\u2018\u00AB\u201E\u201A\u300C\u300E").contains(c)
        || isInvertedMark(c))
        return true;
    return isStraightQuote(c) && (i == 0 || text.at(i - 1).isSpace() || !closingBracket(text.at(i - 1)).isNull());
}

bool closesAQuotationOrBracket(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (QStringView(u")]}\uFF09\u3011\u201D\u00BB\u300D\u300F").contains(c))
        return true;
    // Straight quotes, and the marks that close a quotation in German ("„…“", "‚…‘"), close one where they meet
    // a space, the end or punctuation.
    return (isStraightQuote(c) || c == u'\u201C' || c == u'\u2018')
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
    return c.category() == QChar::Punctuation_Dash;
}

// Sentence ends of the scripts whisper writes (Unicode files them with the other punctuation): ". ! ? … 。 ؟ ۔ । ։ ።"
// and the Greek question mark.
bool endsASentence(QChar c)
{
    return QStringView(u".!?\u2026\u3002\uFF01\uFF1F\uFF0E\uFF61\u061F\u06D4\u0964\u0965\u0589\u1362\u1367\u037E"
                       u"\u203C\u2047\u2048\u2049")
        .contains(c);
}

// The run of dashes around `i`: "-", "--", "—".
qsizetype dashRunStart(const QString &text, qsizetype i)
{
    while (i > 0 && isDash(text.at(i - 1)))
        --i;
    return i;
}

qsizetype dashRunEnd(const QString &text, qsizetype i)
{
    while (i < text.size() && isDash(text.at(i)))
        ++i;
    return i;
}

// Whether the run of dashes from `start` to `end` is a dash, not a hyphen in a word: two or more ("--"), any
// longer than a hyphen ("–", "—"), or a hyphen with no letter or digit on `side` (-1 before, 1 after).
bool isDashMark(const QString &text, qsizetype start, qsizetype end, int side)
{
    if (end - start > 1 || text.at(start) != u'-')
        return true;
    const qsizetype next = side < 0 ? start - 1 : end;
    return next < 0 || next >= text.size() || !text.at(next).isLetterOrNumber();
}

// The start of the mark of punctuation ending at `i` (a separator, or a dash standing apart from the word
// before it), or `i` + 1 when there is none.
qsizetype markBeforeStart(const QString &text, qsizetype i)
{
    if (isSeparatorPunctuation(text.at(i)))
        return i;
    if (!isDash(text.at(i)))
        return i + 1;
    const qsizetype start = dashRunStart(text, i);
    return isDashMark(text, start, i + 1, -1) ? start : i + 1;
}

// The end of the mark of punctuation that starts at `i` (a run of separators, or a dash standing apart from
// the word after it), or `i` when there is none.
qsizetype markAfterEnd(const QString &text, qsizetype i)
{
    if (isDash(text.at(i))) {
        const qsizetype end = dashRunEnd(text, i);
        return isDashMark(text, i, end, 1) ? end : i;
    }
    qsizetype end = i;
    while (end < text.size() && isSeparatorPunctuation(text.at(end)))
        ++end;
    return end;
}

}  // namespace

QString withoutNonSpeechMarkers(const QString &text, QStringList *markers, QStringView language)
{
    QString result = text;
    qsizetype at = 0;
    while (at < result.size()) {
        const qsizetype end = markerEnd(result, at, language);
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
        // At the start of the text, the punctuation that followed the marker has nothing left to follow: what
        // was run into it, and a mark standing alone after it ("(door creaks) — Come in").
        if (left == 0 && to < result.size()) {
            qsizetype markStart = to;
            while (markStart < result.size() && result.at(markStart).isSpace())
                ++markStart;
            const qsizetype markEnd = markStart < result.size() ? markAfterEnd(result, markStart) : markStart;
            const bool alone = markEnd == result.size() || result.at(markEnd).isSpace();
            if (markEnd > markStart && (markStart == to || alone)) {
                right = markEnd;
                while (right < result.size() && result.at(right).isSpace())
                    ++right;
            }
        }
        const bool spaced = left < from || right > to;
        const QChar space = left < from ? result.at(left) : spaced ? result.at(to) : QChar(u' ');
        // Between two marks, one stays, the one that ends a sentence if either does: "report, (coughs), tomorrow"
        // gives "report, tomorrow", "report, (coughs). Tomorrow" gives "report. Tomorrow".
        const qsizetype markBefore = left > 0 ? markBeforeStart(result, left - 1) : left;
        if (markBefore < left && right < result.size()) {
            const qsizetype markEnd = markAfterEnd(result, right);
            if (markEnd > right && !endsASentence(result.at(left - 1)) && endsASentence(result.at(right))) {
                left = markBefore;  // the first goes, with the space before it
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
