#pragma once

// Tells whisper's annotations of a sound ("(car horn honking)", "(clears his throat)", "*sighs*") from words
// a speaker said in parentheses or stars ("(and the music)", "(see below)").

#include <QString>

namespace transcription {

// Whether `word` (lower case) names a sound: a sound noun or its plural ("music", "footsteps"), what is heard
// as a sound by itself ("rain", "traffic"), a sound verb with -s, -es, -ies or -ing ("honks", "buzzes", "cries",
// "sobbing", "revving"), or a verb of what a thing does that sounds once the thing is named ("closes", "running",
// "starts"). A verb's bare stem ("speak", "run") and its past ("honked") name none.
bool isSoundWord(const QString &word);

// Whether the words inside parentheses or stars annotate a sound rather than say something. An annotation is
// the short description subtitles give, built around a sound word:
//   - before it, up to three words naming what makes the sound or how it sounds, known or not ("car horn
//     honking", "heavy rain"), or a pronoun before a verb ("she laughs"), but no joining word, other pronoun
//     or stance adverb ("and the music", "my phone ringing", "generally speaking"); after a plural, a sound
//     verb's bare stem counts ("dogs bark", "they laugh");
//   - after it, only how it sounds ("deeply", "open"), how often ("twice"), what the source does ("rain
//     falling"), another sound ("laughter and applause"), what it is made with ("clears his throat"), where,
//     naming a known place or source ("in the distance", "on the door"), or after "speaking" a language
//     ("speaking Spanish", "speaking in foreign language").
// Language instead: a verb of what a thing does with no thing named ("runs on Linux", "opens in a new
// window"); a verb followed by "a" thing ("rings a bell") or a phrase naming no source or place ("knock on
// wood", "crashes on startup"); a sound word naming a thing, a place after it ("breathing room") or any noun or
// adjective after a noun ("music room", "traffic light"). Where the form leaves doubt, the words are speech.
// "speaking", "talking", "playing" and "speech" also start everyday phrases ("speaking of which", "public
// speaking", "role playing"), so every word around them must be one whisper uses to describe a room. A
// closing full stop is allowed ("Sighs."). Any letter case; a capitalised word after the first is taken for
// a name ("Spanish").
bool isSoundAnnotation(const QString &words);

}  // namespace transcription
