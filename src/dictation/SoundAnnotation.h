#pragma once

// Tells whisper's annotations of a sound ("(car horn honking)", "(clears his throat)", "*sighs*") from words
// a speaker said in parentheses or stars ("(and the music)", "(see below)").

#include <QString>

namespace transcription {

// Whether `word` (lower case) names a sound: a sound noun or its plural ("music", "footsteps"), or a sound
// verb with -s, -es, -ies or -ing ("honks", "buzzes", "cries", "sobbing", "revving"). A verb's bare stem
// ("speak", "run") and its past ("honked") name none.
bool isSoundWord(const QString &word);

// Whether the words inside parentheses or stars annotate a sound rather than say something. An annotation is
// a short phrase built around a sound word:
//   - before it, up to three words naming what makes the sound, known or not ("car horn honking", "soft
//     music"), but no joining word, pronoun or stance adverb ("and the music", "generally speaking");
//   - after it, only how it sounds ("deeply", "open"), what it is made with ("clears his throat"), where
//     ("in the distance"), another sound ("laughter and applause"), or after "speaking" a language
//     ("speaking Spanish", "speaking in foreign language").
// "speaking", "talking", "playing" and "speech" also start everyday phrases ("speaking of which", "public
// speaking", "role playing"), so every word around them must be one whisper uses to describe a room. A
// closing full stop is allowed ("Sighs."). Any letter case; a capitalised word after the first is taken for
// a name ("Spanish").
bool isSoundAnnotation(const QString &words);

}  // namespace transcription
