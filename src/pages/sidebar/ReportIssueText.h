#pragma once

// What the report-an-issue sheet computes from its text and from the service's answer, free of widgets.

#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QString>

namespace parlivo {

inline constexpr int kIssueMaxWords = 100;

// Maximal runs of characters that are not white space; a character (grapheme) counts as white space when its
// first code point has the Unicode White_Space property.
int issueWordCount(const QString &text);

// "<count>/<max> words".
QString issueCounterText(int wordCount, int maxWords = kIssueMaxWords);

// Something other than white space was written, the text is within the limit and nothing is in flight.
bool canSubmitIssue(const QString &text, bool isSubmitting);

struct IssueAlert
{
    QString title;
    QString message;
    bool success = false;
};

// The alert that reports the outcome of a submission.
IssueAlert issueAlertFor(const Result<IssueReportResponse> &result);

}  // namespace parlivo
