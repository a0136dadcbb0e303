#pragma once

// What a lexical database of English (WordNet 3.0) tells of a word: its parts of speech, and what a noun is a
// kind of. The annotation rule reads captions with it (see SoundAnnotation.h). The facts come from a table built
// from the database with the app (LexiconTable.h); nothing is read from disk at run time.

#include <QString>
#include <QStringList>

namespace transcription {

// What a noun names.
enum NounKind : unsigned {
    kArtifact = 1u << 0,    // a thing made: device, instrument, vehicle, door
    kAnimal = 1u << 1,
    kPerson = 1u << 2,
    kBodyPart = 1u << 3,
    kAtmosphere = 1u << 4,  // weather and what the air does: wind, rain, storm, gust
    kSound = 1u << 5,       // a sound or music: "voice", "thunder", "music"
    kLanguage = 1u << 6,    // "French", "Mandarin", "foreign language"
    kSignal = 1u << 7,      // a signal given: "turn signal", "alarm", "whistle"
    kTime = 1u << 8,        // a time of day: "rush hour", "midnight", "dusk"
    kVehicle = 1u << 9,     // "truck", "boat", "motorcycle"
    kWay = 1u << 10,        // a road or a path: "highway", "street", "tunnel"
    kPaper = 1u << 11,      // paper, a sheet of it: "sheet", "paper"
};

struct WordFacts
{
    bool known = false;  // an entry in any part of speech, as written or through its inflection
    bool noun = false;
    bool verb = false;
    bool adjective = false;
    bool adverb = false;
    unsigned nounKinds = 0;       // NounKind, over the two most frequent senses
    unsigned primaryKinds = 0;    // NounKind of the most frequent sense
    bool language = false;        // a sense names a language: "French", "Mandarin"
    bool soundVerb = false;       // one of its senses makes a sound: "creak", "chirp", "blare"
    bool changeVerb = false;      // what a thing or the weather does: "swell", "resume", "shatter", "drizzle"
    bool soundAdjective = false;  // how a sound sounds, by loudness, pitch or being heard: "loud", "shrill", "sonic"
    bool durationAdjective = false;  // how long something lasts: "long", "brief", "lengthy"
    bool headSynonym = false;  // a noun of several words whose first sense is also its last word's: "standing ovation"
    int nounSenses = 0;  // how many senses it has as a noun and as a verb: "keys" is mostly a noun, "swells" a verb
    int verbSenses = 0;
};

class Lexicon
{
public:
    // The process's lexicon. Null when the app was built without WordNet's database; that is logged once.
    static const Lexicon *shared();

    // What the lexicon tells of `word` (lower case; a multi-word entry joined with spaces or '_', "second wind").
    // Any word, of any length and bytes; thread-safe without locks (the table never changes), microseconds each.
    WordFacts facts(const QString &word) const;

    // What the lexicon tells of `words` (lower case) as one noun or verb, as written or inflected as English does:
    // a noun's last word ("car horns"), a verb's first ("pops up"). Nothing when they are no entry.
    WordFacts entryFacts(const QStringList &words) const;

    // Where the database was read from when the app was built.
    static QString searchDirectory();

private:
    Lexicon() = default;
};

}  // namespace transcription
