#include "dictation/TranscriptionValidation.h"

#include "dictation/TranscriptionParsing.h"
#include "dictation/WordCount.h"
#include "platform/Log.h"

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
