#pragma once

// Rejects what the speech model produces from silence or noise: texts too short to be speech, phrases it
// is known to invent with little else around them, and texts made mostly of punctuation or symbols.

#include <QString>
#include <QStringList>

#include <optional>

namespace transcription {

// Phrases that mark an invented transcription, matched case-insensitively as whole words, in this order. A
// text is refused for them only when at most two words are left once they are taken out.
const QStringList &errorPatterns();

// Where `phrase` first stands in `text` from `from` on as whole words: not run together with a letter or
// digit on a side where the phrase itself ends in one (scripts written without spaces excepted); -1 if
// nowhere. Case-sensitive: lower-case both for a case-insensitive match.
qsizetype indexOfWholePhrase(const QString &text, const QString &phrase, qsizetype from = 0);

// The log line that explains why text is rejected; nothing when it is accepted.
std::optional<QString> rejectionReason(const QString &text);

// True when text is accepted; logs the reason of a rejection.
bool isValidTranscription(const QString &text);

}  // namespace transcription
