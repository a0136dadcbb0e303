#include "llm/ModelOutputCleaning.h"

#include <QList>
#include <QRegularExpression>

namespace parlivo {

namespace {

using Options = QRegularExpression::PatternOptions;

// \s and \w match any Unicode white space and word character, as the model's output needs.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;
constexpr auto kDotAll = QRegularExpression::DotMatchesEverythingOption;

QList<QRegularExpression> compile(const QList<QString> &patterns, Options options)
{
    QList<QRegularExpression> out;
    for (const QString &pattern : patterns) {
        QRegularExpression re(pattern, options | kUnicode);
        if (re.isValid())
            out.append(re);
    }
    return out;
}

const QList<QRegularExpression> &chatTemplatePatterns()
{
    static const QList<QRegularExpression> patterns = compile(
        {
            QStringLiteral(R"(<\|im_start\|>assistant\s*)"),
            QStringLiteral(R"(<\|im_end\|>.*$)"),
            QStringLiteral(R"(<\|endoftext\|>.*$)"),
        },
        kCaseless | kDotAll);
    return patterns;
}

const QRegularExpression &reasoningBlock()
{
    static const QRegularExpression re(QStringLiteral(R"(<think>[\s\S]*?</think>\s*)"), kUnicode);
    return re;
}

const QList<QRegularExpression> &preamblePatterns()
{
    static const QList<QRegularExpression> patterns = compile(
        {
            QStringLiteral(R"(^Sure thing,?\s*(my friend!?)?\s*How about this:\s*)"),
            QStringLiteral(R"(^Sure!?\s*How about this:\s*)"),
            QStringLiteral(R"(^How about this:\s*)"),
            QStringLiteral(R"(^Here'?s (?:a|an|the)\s+\w+ (?:version|tone|style):\s*)"),
            QStringLiteral(R"(^Here'?s (?:a|an|the)\s+\w+:\s*)"),
            QStringLiteral(R"(^Here you go:\s*)"),
            QStringLiteral(R"(^Try this:\s*)"),
            QStringLiteral(R"(^Here (?:is|are) (?:a|an|the)\s+\w+ (?:version|tone|style):\s*)"),
            QStringLiteral(R"(^Here (?:is|are) (?:a|an|the)\s+\w+:\s*)"),
            QStringLiteral(R"(^How about:\s*)"),
            QStringLiteral(R"(^Maybe:\s*)"),
            QStringLiteral(R"(^Perhaps:\s*)"),
            QStringLiteral(R"(^In (?:a|an|the)\s+\w+ (?:tone|style):\s*)"),
            QStringLiteral(R"(^With (?:a|an|the)\s+\w+ (?:tone|style):\s*)"),
            QStringLiteral(R"(^Rephrased (?:with|in|as) (?:a|an|the)?\s*\w+ (?:tone|style):\s*)"),
            QStringLiteral(R"(^(?:Translated|Translation) (?:text|version|to|in):\s*)"),
            QStringLiteral(R"(^Here (?:is|are) the translation:\s*)"),
            QStringLiteral(R"(^(?:Corrected|Rewritten|Translation):\s*)"),
            QStringLiteral(u"^好的[，,]?\\s*"),
            QStringLiteral(u"^以下是.*?[：:]\\s*"),
            QStringLiteral(u"^这是.*?[：:]\\s*"),
            QStringLiteral(u"^修改后.*?[：:]\\s*"),
            QStringLiteral(u"^修正后.*?[：:]\\s*"),
            QStringLiteral(u"^翻[译譯].*?[：:]\\s*"),
        },
        kCaseless);
    return patterns;
}

// An English note counts only as a heading: its marker starts a line after the text (alone or in
// parentheses) and a colon follows the marker. Ordinary sentences that begin with such a word stay.
QString englishHeading(const QString &marker)
{
    return QStringLiteral(R"(\s*\n[ \t]*[（(]?[ \t]*(?:)") + marker + QStringLiteral(R"()[ \t]*:.*$)");
}

// A Chinese note begins on a new line ...
const QString kOnNewLine = QStringLiteral(R"(\s*\n\s*)");

const QList<QRegularExpression> &trailingNotePatterns()
{
    static const QList<QRegularExpression> patterns = compile(
        {
            englishHeading(QStringLiteral("Note|Disclaimer|Please note|Important|Warning|Correction")),
            englishHeading(QStringLiteral("Here (?:are|is) (?:the|some) (?:correction|change|suggestion|improvement)s?")),
            englishHeading(QStringLiteral("(?:Corrections?|Changes?) (?:made|include|are)")),
            englishHeading(QStringLiteral("(?:Original|Corrected) (?:text|version)")),
            englishHeading(QStringLiteral("Grammar (?:rules?|explanations?|notes?)")),
            englishHeading(QStringLiteral("Explanation")),
            englishHeading(QStringLiteral("Alternative (?:version|suggestion|option)s?")),
            englishHeading(QStringLiteral("Before|After")),
            kOnNewLine + QStringLiteral(u"[（(]?(?:注[：:]|说明[：:]|备注[：:]|提示[：:]|请注意).*$"),
            kOnNewLine + QStringLiteral(u"(?:以上|修改|修正|更正)(?:内容|版本|如下|完成).*$"),
            kOnNewLine + QStringLiteral(u"请查看.*$"),
            // ... or is a note word with a colon, in parentheses or right after the end of a sentence.
            QStringLiteral(u"(?:(?<=[.!?。！？])\\s*|\\s*[（(]\\s*)(?:注|说明|备注|提示)\\s*[:：].*$"),
        },
        kCaseless | kDotAll);
    return patterns;
}

const QRegularExpression &whiteSpaceRun()
{
    static const QRegularExpression re(QStringLiteral(R"(\s+)"), kUnicode);
    return re;
}

void removeAll(QString &text, const QList<QRegularExpression> &patterns)
{
    for (const QRegularExpression &re : patterns)
        text.remove(re);
}

void stripOnePairOfQuotes(QString &text)
{
    const QString escaped = QStringLiteral("\\\"");
    const bool escapedPair = text.startsWith(escaped) && text.endsWith(escaped);
    const bool plainPair = text.startsWith('"') && text.endsWith('"');
    if (!escapedPair && !plainPair)
        return;
    text.remove(0, text.startsWith(escaped) ? 2 : 1);
    text.chop(qMin<qsizetype>(text.size(), text.endsWith(escaped) ? 2 : 1));
}

}  // namespace

QString cleanModelOutput(const QString &reply)
{
    QString text = reply.trimmed();
    if (text.isEmpty())
        return {};
    removeAll(text, chatTemplatePatterns());
    text.remove(reasoningBlock());
    text = text.trimmed();
    removeAll(text, preamblePatterns());
    text = text.trimmed();
    stripOnePairOfQuotes(text);
    removeAll(text, trailingNotePatterns());
    text.replace(whiteSpaceRun(), QStringLiteral(" "));
    return text.trimmed();
}

}  // namespace parlivo
