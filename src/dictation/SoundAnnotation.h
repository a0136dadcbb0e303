#pragma once

// Tells whisper's annotations of a sound ("(car horn honking)", "(clears his throat)", "*sighs*") from words
// a speaker said in parentheses or stars ("(and the music)", "(see below)").

#include <QString>
#include <QStringView>

namespace transcription {

class Lexicon;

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
//
// The word lists above hold the grammar's closed classes and whisper's most frequent words. With the lexicon
// (Lexicon::shared()), its vocabulary is the language's:
//   - what makes a sound: any thing made, animal, person, part of the body or weather ("shower running",
//     "violin playing", "gate opens"), a signal before a verb naming a sound ("turn signal clicking");
//   - a sound: a noun whose first sense is one ("muffled voices"), a verb of making one ("creaks"), an entry
//     that is one, read whole ("rock music", "background noise"), one that is a sound of the lists by another
//     name ("standing ovation") or as it is heard ("sonic boom");
//   - what a thing does: a verb of growing or fading, breaking, beginning, going on or stopping, of motion or
//     of the weather ("music swells", "music dies down", "wind gusting"); a plural is no verb ("car keys");
//   - how it sounds: an adjective of loudness or pitch ("high-pitched"), before music any adjective;
//   - a language: any name of one, also in capitals ("SPEAKING FRENCH").
// It is also strict: every word must be read by the grammar. A word it can't place before the sound ("second
// wind", "perfect storm"), an entry of the lexicon that names something silent ("acid rain", "rain check") or a
// verb that makes no sound ("pops up"), a name that is no language ("Operation Desert Storm"), or a place said
// to someone ("on your computer") keeps the words. Without the lexicon, the word lists alone decide, and
// unknown words may name the source.
//
// What only sounds is in no doubt: before a sound of the lists ("applause", "noise", "music", "alarm"), any word
// the lexicon knows tells which ("scattered applause", "construction noise", "school bell"), before music any kind
// ("synth music"); a thing and what it does, also with a noun or an entry naming the thing ("coffee machine
// gurgling", "tape measure snaps back"), on what it strikes ("puck hits the boards"); "indistinct" anything; a
// piece named, playing. The words stay where a sound would be read from what makes nothing: a silence after a
// thing ("radio silence"), a sound itself doing what no sound does ("music streaming", "quiet quitting"), what is
// heard by itself from a person or the body ("customer feedback", "skin tone"), traffic but from vehicles, roads,
// places or a time of day ("web traffic"; "rush hour traffic" goes), music on paper ("sheet music"), fire or a
// shot but from a weapon, a speech with its giver named ("maiden speech", "best man speech": an address), a pause
// told by more than its length ("pregnant pause", "dramatic pause"; "brief pause" goes), an everyday noun alone
// ("(feedback)", "(solo)"), and a title ("Careless Whisper", "Whispering Wind").
bool isSoundAnnotation(const QString &words);

// The same with `lexicon`, or the word lists alone when it is null.
bool isSoundAnnotation(const QString &words, const Lexicon *lexicon);

// The same for a caption whisper wrote while transcribing `language` (a whisper language code; "auto" or empty:
// any): also a caption of that language's caption words (see isForeignCaption).
bool isSoundAnnotation(const QString &words, const Lexicon *lexicon, QStringView language);

}  // namespace transcription
