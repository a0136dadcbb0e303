#include "pages/sidebar/ReportIssueText.h"

#include <QTextBoundaryFinder>

namespace parlivo {

int issueWordCount(const QString &text)
{
    int words = 0;
    bool inWord = false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QChar first = text.at(start);
        const char32_t codePoint =
            first.isHighSurrogate() && start + 1 < end ? QChar::surrogateToUcs4(first, text.at(start + 1)) : first.unicode();
        const bool space = QChar::isSpace(codePoint);
        if (!space && !inWord)
            ++words;
        inWord = !space;
        start = end;
    }
    return words;
}

QString issueCounterText(int wordCount, int maxWords)
{
    return QString("%1/%2 words").arg(wordCount).arg(maxWords);
}

bool canSubmitIssue(const QString &text, bool isSubmitting)
{
    return !text.trimmed().isEmpty() && issueWordCount(text) <= kIssueMaxWords && !isSubmitting;
}

IssueAlert issueAlertFor(const Result<IssueReportResponse> &result)
{
    if (!result.ok())
        return {"Error", result.error().localizedDescription(), false};
    const IssueReportResponse &response = result.value();
    if (response.success)
        return {"Thank You!",
                response.message.value_or("Your issue has been submitted successfully. We'll review it soon."), true};
    return {"Error", response.message.value_or("Failed to submit issue. Please try again."), false};
}

}  // namespace parlivo
