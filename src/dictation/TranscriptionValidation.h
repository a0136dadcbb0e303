#pragma once

// Rejects what the speech model produces from silence or noise: texts too short to be speech, phrases it
// is known to invent with little else around them, and texts made mostly of punctuation or symbols. Also
// takes the model's own marks of non-speech ("[BLANK_AUDIO]") out of a text.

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

// `text` without whisper's own annotations of what is not speech: a bracketed "[BLANK_AUDIO]", "[Music]" or "[door
// closes]" (letters only; any at most four words, longer ones when they are a sound annotation and the lexicon is
// there, "[birds chirping in the distance]"), and a parenthesised or starred sound annotation (see isSoundAnnotation),
// "(typing)", "(clears his throat)", "*laughs*", also with a closing full stop inside, "(Sighs.)". A marker run
// together with a word is left alone ("array[index]"). The text reads as if the marker had never been there: the
// brackets or quotes it leaves empty go with it, and the spaces around it become one, or none at either end of the
// text, before closing punctuation or just inside quotes or brackets; between two marks of punctuation one stays,
// the one that ends a sentence if either does ("report, (coughs), tomorrow" gives "report, tomorrow"; also ";;",
// "- -", "— —"); at the start of the text, the punctuation it carried goes too ("[Music], and" gives "and").
// `markers`, when given, gets what was taken out.
QString withoutNonSpeechMarkers(const QString &text, QStringList *markers = nullptr);

// The log line that explains why text is rejected; nothing when it is accepted.
std::optional<QString> rejectionReason(const QString &text);

// True when text is accepted; logs the reason of a rejection.
bool isValidTranscription(const QString &text);

}  // namespace transcription
