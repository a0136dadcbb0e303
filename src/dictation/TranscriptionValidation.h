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

// `text` without whisper's own annotations of what is not speech: a sound annotation (see isSoundAnnotation) in
// square brackets, parentheses (also full-width ones), stars or music notes, "[BLANK_AUDIO]", "[Music]",
// "(clears his throat)", "*laughs*", "（拍手）", "♪ gentle music ♪", also with a closing full stop inside
// parentheses or stars, "(Sighs.)"; music notes alone, "♪♪", "[♪♪♪]"; and a caption of `language` (a whisper
// language code, "auto" or empty for any; see isForeignCaption), "(música)". Words a speaker said in any of them
// stay ("[in Berlin]", "(quiet quitting)", "♪ happy birthday ♪"). A marker run together with a word is left alone
// ("array[index]"). The text reads as if the marker had never been there: the brackets or quotes it leaves empty
// go with it, and the spaces around it become one, or none at either end of the text, before closing punctuation
// or just inside quotes or brackets; between two marks of punctuation (any script's, by Unicode category; "--"
// is one dash) one stays, the one that ends a sentence if either does ("report, (coughs), tomorrow" gives
// "report, tomorrow"; also ";;", "- -", "— —", "، ،"); at the start of the text, the punctuation it carried goes
// too ("[Music], and" gives "and", "(door creaks) — Come in" gives "Come in"). `markers`, when given, gets what
// was taken out.
QString withoutNonSpeechMarkers(const QString &text, QStringList *markers = nullptr, QStringView language = {});

// The log line that explains why text is rejected; nothing when it is accepted.
std::optional<QString> rejectionReason(const QString &text);

// True when text is accepted; logs the reason of a rejection.
bool isValidTranscription(const QString &text);

}  // namespace transcription
