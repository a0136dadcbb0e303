#include "dictation/SoundAnnotation.h"

#include "dictation/ForeignCaptions.h"
#include "dictation/Lexicon.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace transcription {

namespace {

// The lexicon the annotation being judged is read with; null: the word lists alone.
thread_local const Lexicon *t_lexicon = nullptr;

// The annotation being judged has every word capitalised, as titles do ("Careless Whisper"): only the word lists
// read the words before its sound.
thread_local bool t_titleCase = false;

WordFacts factsOf(const QString &word)
{
    return t_lexicon ? t_lexicon->facts(word) : WordFacts();
}

QSet<QString> wordSet(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *word : words)
        set.insert(QString::fromLatin1(word));
    return set;
}

// Verbs that name a sound whoever makes it, as stems: nature, vehicles, the body, music, animals, devices, crowds.
const QSet<QString> &soundVerbStems()
{
    static const QSet<QString> stems = wordSet({
        // nature
        "howl", "rustle", "rumble", "crackle", "drip", "splash", "trickle", "gurgle", "bubble", "roar", "patter",
        "whoosh", "swoosh", "swish", "thunder",
        // vehicles and machines
        "honk", "rev", "screech", "squeal", "whir", "whirr", "toot", "wail", "blare", "chug", "sputter", "hum",
        "whine", "beep", "hiss",
        // the body
        "laugh", "chuckle", "giggle", "snicker", "chortle", "cackle", "cough", "sigh", "gasp", "sniff", "sniffle",
        "sneeze", "yawn", "groan", "grunt", "moan", "whimper", "sob", "cry", "weep", "scream", "shriek", "yell",
        "shout", "scoff", "snort", "hiccup", "snore", "breathe", "inhale", "exhale", "pant", "wheeze", "gulp",
        "swallow", "burp", "belch", "slurp", "smack", "whistle", "clap", "snap", "crack", "stammer", "stutter",
        "mumble", "mutter", "murmur", "whisper", "babble", "chatter", "speak", "talk", "retch", "spit", "guffaw",
        "shush", "argue", "converse",
        // music and crowds
        "sing", "strum", "drum", "chime", "ring", "toll", "jingle", "jangle", "tinkle", "thump", "twang", "cheer",
        "applaud", "boo", "jeer", "whoop", "holler", "chant",
        // animals
        "bark", "growl", "meow", "mew", "purr", "chirp", "squawk", "caw", "crow", "coo", "quack", "moo",
        "neigh", "whinny", "bleat", "oink", "squeak", "buzz", "croak", "yelp", "yip", "cluck", "trill", "warble",
        "hoot", "bellow", "snarl", "baa",
        // devices and things
        "vibrate", "ding", "click", "clack", "clatter", "tap", "tick", "ping", "bleep", "blip", "rattle",
        "creak", "slam", "bang", "knock", "thud", "shatter", "smash", "crunch", "crinkle", "scrape", "scratch",
        "squelch", "sizzle", "pop", "zip", "clink", "clank", "clang", "crumple", "thwack", "whack", "explode",
        "boom", "echo", "drone",
        // work that is heard: "(chopping)", "(sawing)", "(frying)"
        "chop", "saw", "hammer", "fry", "fizz", "sand", "sweep", "scrub", "scribble", "rip", "backfire",
    });
    return stems;
}

// Verbs of what a thing does, as stems: a sound once what does it is named ("door closes", "engine starts",
// "rain falling", "clears his throat"), everyday words without it ("runs on Linux", "opens in a new window").
const QSet<QString> &actionVerbStems()
{
    static const QSet<QString> stems = wordSet({
        "blow", "pour", "run", "flush", "idle", "zoom", "crash", "play", "clear", "open", "close", "shut", "break",
        "start", "stop", "begin", "end", "continue", "fade", "intensify", "rise", "fall", "roll", "turn", "pass",
        "approach", "drive", "fly", "go", "unlock", "lock", "print", "hit", "land", "dial", "hang", "strike", "fill",
        "flatline",
    });
    return stems;
}

// Sound words that also start everyday phrases ("speaking of which", "role playing", "free speech"): every
// word around them must be one whisper describes a room with.
const QSet<QString> &everydayStems()
{
    static const QSet<QString> stems = wordSet({"speak", "talk", "play", "speech"});
    return stems;
}

// Nouns (and whisper's adjectives standing alone) that name a sound, and what is heard as a sound by itself:
// the weather, the traffic.
const QSet<QString> &soundNouns()
{
    static const QSet<QString> nouns = wordSet({
        "music", "applause", "laughter", "silence", "static", "chatter", "crosstalk", "noise", "footstep",
        "gunshot", "gunfire", "explosion", "thunder", "sigh", "cough", "laugh", "gasp", "sniff", "sneeze", "yawn",
        "groan", "grunt", "moan", "hiccup", "snore", "breath", "click", "beep", "bleep", "buzz", "chime", "ding",
        "bang", "thud", "thump", "crash", "clatter", "knock", "creak", "whistle", "hum", "scream", "heartbeat",
        "ringtone", "typing", "speech", "pause", "inaudible", "indistinct", "unintelligible", "foreign",
        "blank_audio",
        // heard by themselves
        "rain", "rainfall", "drizzle", "downpour", "hail", "storm", "rainstorm", "thunderstorm", "wind", "traffic",
        "siren", "firework", "birdsong",
        // things that are heard when named: a signal, a chord
        "alarm", "bell", "cowbell", "horn", "foghorn", "buzzer", "gong", "metronome", "tone", "jingle", "chord",
        "riff", "whine", "hiss", "crack", "boom", "ovation", "thwack", "whack", "jazz", "audio", "drone", "fire",
        "shot", "feedback", "sound", "solo", "drumroll", "inhale", "exhale", "engine", "motor",
        // animals and water heard by themselves
        "cricket", "cicada", "frog", "seagull", "waves", "surf",
        // machines heard when they run
        "clock", "blower", "mower", "lawnmower", "vacuum", "blender", "jackhammer", "chainsaw", "hairdryer",
    });
    return nouns;
}

// Sound nouns heard by themselves whose leading words are only how they are heard: "heavy rain", "long silence";
// not what they belong to ("radio silence", "acid rain").
const QSet<QString> &heardByThemselves()
{
    static const QSet<QString> nouns = wordSet({
        "rain", "rainfall", "drizzle", "downpour", "hail", "storm", "rainstorm", "thunderstorm", "wind", "traffic",
        "cricket", "cicada", "frog", "seagull", "waves", "surf", "silence", "quiet", "pause", "drone", "fire", "shot",
        "clock", "vacuum", "feedback", "tone", "engine", "motor",
    });
    return nouns;
}

// Nouns that are only the absence of a sound: nothing makes them ("radio silence" is said).
const QSet<QString> &silences()
{
    static const QSet<QString> nouns = wordSet({"silence", "quiet", "pause"});
    return nouns;
}

// What a sound itself does, as stems: "music swells", "laughter dies down", "applause continues". A sound does
// nothing else: "(music streaming)" and "(quiet quitting)" are things said.
const QSet<QString> &soundDoings()
{
    static const QSet<QString> stems = wordSet({
        "stop", "start", "begin", "end", "continue", "fade", "swell", "rise", "build", "die", "intensify", "grow",
        "resume", "play", "pause", "change", "slow", "speed", "quiet", "quieten", "subside", "trail", "kick",
        "crescendo", "echo", "get", "drop", "return", "cut", "peak", "soar", "cease", "erupt", "burst", "break",
        "approach", "pass", "blare", "rumble", "loop", "repeat", "overlap",
    });
    return stems;
}

// What makes a sound.
const QSet<QString> &knownSources()
{
    static const QSet<QString> sources = wordSet({
        // people and animals
        "people", "person", "man", "woman", "men", "women", "crowd", "audience", "child", "children", "kid",
        "baby", "dog", "cat", "bird", "rooster", "horse", "cow", "voice", "sound", "insect", "cricket", "bee",
        // things
        "keyboard", "key", "mouse", "phone", "telephone", "door", "doorbell", "window", "paper", "page", "pen",
        "bell", "alarm", "notification", "fan", "microphone", "mic", "tv", "television", "radio", "computer",
        "printer", "clock", "timer", "piano", "guitar", "drum", "glass", "cup", "plate", "dish", "kettle",
        "microwave", "toilet", "table", "desk", "chair", "speaker", "headphone", "laptop",
        // vehicles
        "car", "horn", "engine", "siren", "truck", "bus", "train", "plane", "airplane", "helicopter", "motorcycle",
        // nature, and what things are made of
        "water", "wind", "rain", "wave", "sea", "ocean", "river", "stream", "fire", "tree", "leaves", "branch",
        "twig", "brook", "waterfall", "tide", "avalanche", "earthquake", "ice", "snow", "gravel", "rock",
        "stone", "metal", "coin", "liquid", "chain", "electricity", "cardboard", "plastic", "foil", "cork", "soda",
        "bath", "tub", "sink", "faucet", "lock", "ball", "puck", "bass", "punch",
        "wrench", "axe", "song", "piece", "march", "anthem", "lullaby", "tune", "melody", "symphony",
    });
    return sources;
}

// What a sound is made with: "clears his throat", "cracks her knuckles".
const QSet<QString> &bodyParts()
{
    static const QSet<QString> parts = wordSet({
        "throat", "nose", "knuckle", "finger", "hand", "lip", "teeth", "tooth", "tongue", "foot", "feet", "neck",
        "chest", "breath", "mouth", "skin",
    });
    return parts;
}

// What a thing strikes or moves on, named after it: "axe chopping wood", "footsteps on gravel".
const QSet<QString> &materials()
{
    static const QSet<QString> words = wordSet({"wood", "rock", "stone", "metal", "concrete", "gravel", "glass"});
    return words;
}

// Where a sound is heard.
const QSet<QString> &places()
{
    static const QSet<QString> places = wordSet({
        "background", "distance", "room", "hall", "hallway", "corridor", "street", "road", "outside", "kitchen",
        "office", "house", "building", "yard", "garden", "park", "floor", "wall", "roof", "stairs", "sky", "line",
        "shore", "beach", "city", "town", "highway", "track",
    });
    return places;
}

// Words that tell which place: "in the next room", "in the far distance".
const QSet<QString> &placeAdjectives()
{
    static const QSet<QString> words = wordSet({"next", "other", "far", "distant", "adjacent"});
    return words;
}

// How a voice sounds after "in" or "with": "screams in pain", "sighs with relief".
const QSet<QString> &feelings()
{
    static const QSet<QString> words = wordSet({
        "pain", "agony", "disbelief", "surprise", "shock", "relief", "frustration", "anger", "fear", "horror",
        "delight", "amusement", "excitement", "unison",
    });
    return words;
}

// Words for a language.
const QSet<QString> &languageWords()
{
    static const QSet<QString> words =
        wordSet({"language", "foreign", "gibberish", "native", "sign", "another", "unknown", "non"});
    return words;
}

// How a sound goes, said after it anywhere: "laughs softly", "wind howling outside", "thunder again".
const QSet<QString> &mannerAdverbs()
{
    static const QSet<QString> words = wordSet({
        "softly", "gently", "quietly", "loudly", "lightly", "heavily", "deeply", "faintly", "sharply", "rapidly",
        "repeatedly", "nervously", "indistinctly", "nearby", "outside", "upstairs", "downstairs", "overhead", "again",
        "underfoot", "hard",
    });
    return words;
}

// How a sound goes, said before a sound ("heavy rain", "muffled speech"), or after a verb ("breathing heavy").
// After a noun these name a thing: "traffic light".
const QSet<QString> &mannerAdjectives()
{
    static const QSet<QString> words = wordSet({"soft", "gentle", "quiet", "loud", "light", "heavy", "deep", "faint",
                                                "distant", "muffled", "strong", "steady", "constant", "sudden"});
    return words;
}

// How a voice or a sound is heard, said before it: "indistinct chatter", "unintelligible voices".
const QSet<QString> &soundQualities()
{
    static const QSet<QString> words =
        wordSet({"indistinct", "unintelligible", "inaudible", "garbled", "incoherent", "muted", "faint"});
    return words;
}

// Words that finish a verb: "door creaks open", "car drives by", "alarm goes off", "laughs out loud".
const QSet<QString> &particles()
{
    static const QSet<QString> words =
        wordSet({"open", "shut", "closed", "off", "away", "by", "past", "out", "up", "down", "over", "back"});
    return words;
}

// How often or when, after a sound: "beeps twice", "knocks three times", "strikes midnight".
const QSet<QString> &onceWords()
{
    static const QSet<QString> words = wordSet({"once", "twice", "thrice", "midnight", "noon"});
    return words;
}

const QSet<QString> &countWords()
{
    static const QSet<QString> words = wordSet(
        {"two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "several", "multiple", "many"});
    return words;
}

// Who makes a sound, said as a pronoun: "(she laughs)". Only before a verb that names the sound.
const QSet<QString> &subjectPronouns()
{
    static const QSet<QString> words =
        wordSet({"he", "she", "they", "someone", "somebody", "everyone", "everybody"});
    return words;
}

// Words that join a phrase to a sentence or point into it: a parenthesis that holds one before its sound
// word is speech ("and the music", "with the children singing", "my phone ringing").
const QSet<QString> &joiningWords()
{
    static const QSet<QString> words = wordSet({
        "and", "or", "but", "nor", "so", "yet", "if", "unless", "because", "as", "than", "then", "when", "while",
        "where", "whether", "though", "although", "with", "without", "for", "of", "to", "in", "on", "at", "by",
        "from", "into", "about", "after", "before", "like", "under", "over", "through", "between", "the", "a",
        "an", "this", "that", "these", "those", "my", "your", "his", "her", "its", "our", "their", "i", "you",
        "he", "she", "it", "we", "they", "me", "him", "us", "them", "no", "not", "never", "some", "any", "all",
        "every", "each", "more", "most", "less", "very", "too", "also", "just", "only", "even", "still", "please",
        "see", "is", "are", "was", "were", "be", "been", "am", "do", "does", "did", "have", "has", "had", "will",
        "would", "can", "could", "should", "may", "might", "must", "what", "who", "how", "why", "which", "here",
        "there", "now",
        // verbs that take an -ing word: "(stop typing)" asks for something
        "stop", "start", "keep", "quit", "try", "begin", "finish", "avoid", "enjoy", "mind", "continue", "love",
        "hate", "go", "remember", "forget", "consider", "suggest", "recommend", "imagine", "practice", "practise",
    });
    return words;
}

// Words that may stand before what a sound is made with: "clears his throat", "slams the door".
const QSet<QString> &determiners()
{
    static const QSet<QString> words =
        wordSet({"a", "an", "the", "his", "her", "their", "its", "my", "your", "our", "one's"});
    return words;
}

// Prepositions that say where a sound is or what it is made on: "in the distance", "on the door".
const QSet<QString> &placePrepositions()
{
    static const QSet<QString> words = wordSet({"in", "on", "at", "from", "into", "through", "against", "over",
                                                "across", "behind", "near", "around", "inside", "outside", "under"});
    return words;
}

constexpr int kMaxLeadWords = 3;
constexpr int kMaxPlaceWords = 2;

// What `word` can be the plural of: "footsteps" footstep, "buzzes" buzz, "knuckles" knuckle.
QStringList nounStemsOf(const QString &word)
{
    if (word.endsWith(QLatin1String("ies")))
        return {word.chopped(3) + u'y', word.chopped(1)};
    if (word.endsWith(QLatin1String("es")))
        return {word.chopped(2), word.chopped(1)};
    if (word.endsWith(u's') && !word.endsWith(QLatin1String("ss")))
        return {word.chopped(1)};
    return {};
}

// The stems `word` can be an inflection of: "sobbing" sob, "revving" rev, "cries" cry, "closes" close, "dying"
// die. Past forms are none: whisper writes sounds in the present, and "(closed)", "(cleared)", "(typed)" are
// things people say.
QStringList verbStemsOf(const QString &word)
{
    if (word.endsWith(QLatin1String("ing"))) {
        const QString base = word.chopped(3);
        if (base.size() < 2)
            return {};
        QStringList stems{base, base + u'e'};
        if (base.size() >= 3 && base.back() == base.at(base.size() - 2))
            stems << base.chopped(1);  // "sobb" -> sob, "revv" -> rev
        if (base.endsWith(u'y'))
            stems << base.chopped(1) + QStringLiteral("ie");
        return stems;
    }
    return nounStemsOf(word);
}

bool isInSetOrPlural(const QString &word, const QSet<QString> &set)
{
    if (set.contains(word))
        return true;
    for (const QString &stem : nounStemsOf(word)) {
        if (set.contains(stem))
            return true;
    }
    return false;
}

bool isFormOf(const QString &word, const QSet<QString> &stems)
{
    for (const QString &stem : verbStemsOf(word)) {
        if (stems.contains(stem))
            return true;
    }
    return false;
}

// Whether `word`, with -s, -es, -ies or -ing, is read as a verb: -ing always, -s unless the word is more often a
// noun ("keys", "sounds" are plurals; "swells", "resumes" verbs).
bool isVerbForm(const QString &word, const WordFacts &facts)
{
    if (verbStemsOf(word).isEmpty())
        return false;
    return word.endsWith(QLatin1String("ing")) || facts.verbSenses >= facts.nounSenses;
}

// A verb of the lexicon with -s, -es, -ies or -ing that makes a sound: "creaks", "whirring", "chirping".
bool isLexiconSoundVerb(const QString &word)
{
    if (!t_lexicon)
        return false;
    const WordFacts facts = factsOf(word);
    return facts.soundVerb && isVerbForm(word, facts);
}

// A verb of the lexicon with -s, -es, -ies or -ing of what a thing or the weather does ("swells", "resumes",
// "drizzling"), or -ing made of a noun of the weather or of a sound ("gusting").
bool isLexiconActionVerb(const QString &word)
{
    if (!t_lexicon || verbStemsOf(word).isEmpty())
        return false;
    const WordFacts facts = factsOf(word);
    if (facts.changeVerb && isVerbForm(word, facts))
        return true;
    if (!word.endsWith(QLatin1String("ing")))
        return false;
    for (const QString &stem : verbStemsOf(word)) {
        if (factsOf(stem).nounKinds & (kAtmosphere | kSound))
            return true;
    }
    return false;
}

bool namesASound(const QString &word)
{
    return isFormOf(word, soundVerbStems()) || isLexiconSoundVerb(word);
}

// A verb with -s, -es, -ies or -ing that names a sound ("honks") or what a thing does ("starts").
bool isSoundVerb(const QString &word)
{
    return namesASound(word) || isFormOf(word, actionVerbStems()) || isFormOf(word, soundDoings())
           || isLexiconActionVerb(word);
}

bool isActionVerb(const QString &word)
{
    return !namesASound(word)
           && (isFormOf(word, actionVerbStems()) || isFormOf(word, soundDoings()) || isLexiconActionVerb(word));
}

// A noun of the lists, or one whose most frequent sense is a sound: "voices", "thunder".
bool isSoundNoun(const QString &word)
{
    if (isInSetOrPlural(word, soundNouns()))
        return true;
    if (!t_lexicon)
        return false;
    const WordFacts facts = factsOf(word);
    return facts.noun && (facts.primaryKinds & kSound);
}

// A noun that is a sound itself, not the weather or a silence heard as one: "applause", "music", "alarm".
bool isTrueSoundNoun(const QString &word)
{
    if (!isSoundNoun(word) || isInSetOrPlural(word, heardByThemselves()))
        return false;
    return !(factsOf(word).primaryKinds & kAtmosphere);
}

bool startsEverydayPhrases(const QString &word)
{
    return everydayStems().contains(word) || isFormOf(word, everydayStems());
}

// What makes a sound, named: "engine", "dogs", "rain".
bool isSource(const QString &word)
{
    return isInSetOrPlural(word, knownSources()) || isSoundNoun(word);
}

// What makes a sound, before it or as what it does ("shower running", "violin playing"): a thing of the lists,
// or a thing made, an animal, a person, a part of the body or the weather in the lexicon.
bool isNamedSource(const QString &word)
{
    // Who plays or sings, named before what they do: "choir singing", "string quartet playing".
    static const QSet<QString> performers = wordSet({"choir", "band", "orchestra", "quartet", "ensemble"});
    if (isInSetOrPlural(word, knownSources()) || isInSetOrPlural(word, performers))
        return true;
    if (isInSetOrPlural(word, silences()))
        return false;  // "quiet" is the weather's too, but makes nothing

    if (!t_lexicon)
        return isSoundNoun(word);
    const WordFacts facts = factsOf(word);
    return facts.noun && (facts.nounKinds & (kArtifact | kAnimal | kPerson | kBodyPart | kAtmosphere));
}

// Several things that make a sound, before a verb's bare stem: "(they laugh)", "(dogs bark)".
bool isPluralSource(const QString &word)
{
    static const QSet<QString> irregular = wordSet({"they", "people", "men", "women", "children"});
    if (irregular.contains(word))
        return true;
    for (const QString &stem : nounStemsOf(word)) {
        if (knownSources().contains(stem) || soundNouns().contains(stem))
            return true;
    }
    return false;
}

struct Word
{
    QString text;  // lower case
    bool named;    // capitalised after the phrase's first word: a language or a name ("Spanish")
};

// The words of a caption, split on spaces and hyphens; with the lexicon, a hyphenated word it holds stays whole
// ("high-pitched"). In a caption written all in capitals or with every word capitalised, case tells nothing:
// there a name is a language the lexicon knows ("SPEAKING FRENCH", "Speaking French").
QList<Word> splitWords(QString words)
{
    words = words.trimmed();
    if (words.endsWith(u'.'))
        words.chop(1);
    words.replace(u'\u2019', u'\'');
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression hyphens(QStringLiteral("-+"));
    QStringList tokens;
    for (const QString &token : words.split(spaces, Qt::SkipEmptyParts)) {
        if (t_lexicon && token.contains(u'-') && factsOf(token.toLower()).known)
            tokens << token;
        else
            tokens << token.split(hyphens, Qt::SkipEmptyParts);
    }
    const bool caseless = t_lexicon && std::all_of(tokens.cbegin(), tokens.cend(), [](const QString &token) {
        return !token.front().isLetter() || token.front().isUpper();
    });
    QList<Word> list;
    for (const QString &word : tokens) {
        const QString lower = word.toLower();
        const bool capitalised = word.size() > 1 && word.front().isUpper() && word.mid(1) != word.mid(1).toUpper();
        const bool named = caseless ? factsOf(lower).language : capitalised;
        list.append({lower, !list.isEmpty() && named});
    }
    return list;
}

bool isKnownWord(const Word &word)
{
    const QString &text = word.text;
    return word.named || isSource(text) || isNamedSource(text) || isInSetOrPlural(text, bodyParts())
           || isInSetOrPlural(text, places()) || languageWords().contains(text) || mannerAdverbs().contains(text)
           || mannerAdjectives().contains(text) || isSoundWord(text);
}

// "generally", "frankly"; with the lexicon, only an adverb ("fly", "belly" are none).
bool isStanceAdverb(const QString &word)
{
    return word.endsWith(QLatin1String("ly")) && !mannerAdverbs().contains(word)
           && (!t_lexicon || factsOf(word).adverb);
}

// How a sound sounds, said before it, as the lexicon reads it: a manner word, an adjective of loudness or pitch
// ("muffled", "high-pitched"), a sound verb's -ing ("pouring rain", "howling wind"), or before music any
// adjective, its mood ("upbeat", "dramatic").
bool isLeadManner(const QString &word, const QString &head)
{
    if (mannerAdjectives().contains(word) || soundQualities().contains(word))
        return true;
    const WordFacts facts = factsOf(word);
    if (facts.soundAdjective || (head == QLatin1String("music") && facts.adjective))
        return true;
    return word.endsWith(QLatin1String("ing")) && isSoundVerb(word);
}

// The words before the sound word: what makes it and how it sounds ("car horn", "soft", "people"). Before a
// `strict` one, only words whisper describes a room with. With the lexicon, every word must be read as one of
// these: "(second wind)", "(perfect storm)" and "(static typing)" are things said.
// A lead word the lexicon reads as naming what makes the sound: a thing made, an animal, a person, a part of the
// body or the weather; an adjective that is no noun ("acoustic guitar"); a noun before a named thing ("coffee
// machine", "string quartet"), or a word of an entry naming one ("turn signal", "tape measure").
bool isLexiconLead(const QList<Word> &words, qsizetype i, qsizetype head)
{
    const Word &word = words.at(i);
    if (!t_lexicon || word.named)
        return false;
    const WordFacts facts = factsOf(word.text);
    // A signal gives the sound its verb names: "turn signal clicking", not "(signal boosting)".
    const unsigned signalKinds = namesASound(words.at(head).text) ? unsigned(kSignal) : 0u;
    if (isNamedSource(word.text) || (facts.noun && (facts.nounKinds & signalKinds)) || (facts.adjective && !facts.noun))
        return true;
    if (facts.noun && i + 1 < head && isNamedSource(words.at(i + 1).text))
        return true;
    const unsigned makers = kArtifact | kAnimal | kPerson | kBodyPart | kAtmosphere | signalKinds;
    if (i + 1 < head && (t_lexicon->entryFacts({word.text, words.at(i + 1).text}).nounKinds & makers))
        return true;
    return i > 0 && (t_lexicon->entryFacts({words.at(i - 1).text, word.text}).nounKinds & makers);
}

// What a lead word names, alone or in an entry with the word before or after it: "rush" in "rush hour".
unsigned kindsAround(const QList<Word> &words, qsizetype i, qsizetype head)
{
    unsigned kinds = factsOf(words.at(i).text).nounKinds;
    if (i + 1 < head)
        kinds |= t_lexicon->entryFacts({words.at(i).text, words.at(i + 1).text}).nounKinds;
    if (i > 0)
        kinds |= t_lexicon->entryFacts({words.at(i - 1).text, words.at(i).text}).nounKinds;
    return kinds;
}

// Whether the lead word at `i` names who or what makes a sound, alone or in an entry with a word beside it:
// "maiden", "best" in "best man".
bool namesWhoMakesIt(const QList<Word> &words, qsizetype i, qsizetype head)
{
    if (isNamedSource(words.at(i).text))
        return true;
    return t_lexicon && (kindsAround(words, i, head) & (kArtifact | kAnimal | kPerson | kBodyPart | kAtmosphere));
}

bool isLead(const QList<Word> &words, qsizetype head, bool strict)
{
    // Heard in their engines and in the traffic.
    static const QSet<QString> vehicles = wordSet({"car", "truck", "bus", "train", "plane", "airplane", "jet",
                                                  "helicopter", "motorcycle", "boat", "ship", "tractor", "van",
                                                  "ferry", "scooter", "motorbike", "lawnmower"});
    if (head > kMaxLeadWords)
        return false;
    const QString &headText = words.at(head).text;
    // Nothing makes a silence: "(radio silence)" is said. How long it lasts is no thing: "brief pause".
    if (isInSetOrPlural(headText, silences())) {
        for (qsizetype i = 0; i < head; ++i) {
            const QString &lead = words.at(i).text;
            if (factsOf(lead).durationAdjective)
                continue;
            if (isInSetOrPlural(lead, knownSources()) || (t_lexicon && isNamedSource(lead)))
                return false;
        }
    }
    // Before a sound itself of the lists ("applause", "laughter", "music", "noise", "chatter", "alarm"), any word
    // the lexicon knows tells which or how: "scattered applause", "canned laughter", "jazz music", "construction
    // noise", "school bell". Names, titles and words it doesn't know leave doubt, and so do the lexicon's own sound
    // nouns, whose first senses also hold parts of a composition ("horn section").
    const bool openLead = t_lexicon && !strict && !t_titleCase && !headText.endsWith(QLatin1String("ing"))
                          && isTrueSoundNoun(headText) && isInSetOrPlural(headText, soundNouns());
    // Before any sound, a word that is only an adjective tells how: "rhythmic thumping", "electronic buzzing",
    // "long silence"; one that is also a noun leaves doubt ("static typing", "radio silence").
    const bool adjectiveLead = t_lexicon && !strict && !t_titleCase;
    // Music is told by its kind, known or not: "synth music", "outro music", "R&B music".
    const bool musicLead = !strict && !t_titleCase && headText == QLatin1String("music");
    // Words that make one entry with the sound are read with it: "rock music", "background noise".
    qsizetype entryStart = head;
    for (qsizetype start = std::max<qsizetype>(0, head - 2); t_lexicon && start < head && entryStart == head;
         ++start) {
        QStringList entry;
        for (qsizetype i = start; i <= head; ++i)
            entry << words.at(i).text;
        if (t_lexicon->entryFacts(entry).nounKinds & kSound)
            entryStart = start;
    }
    for (qsizetype i = 0; i < head; ++i) {
        const Word &word = words.at(i);
        // Two things that make it: "pots and pans clanging".
        const bool joinsSources = word.text == QLatin1String("and") && i > 0 && i + 1 < head && !strict
                                  && isNamedSource(words.at(i - 1).text) && isNamedSource(words.at(i + 1).text);
        if (joinsSources)
            continue;
        // Fire and shots are heard from a weapon: "rifle shot", "cannon fire", not "(camp fire)", "(screen shot)".
        static const QSet<QString> weapons =
            wordSet({"gun", "rifle", "pistol", "shotgun", "cannon", "artillery", "musket", "machine", "tank"});
        static const QSet<QString> fired = wordSet({"fire", "shot", "shots"});
        if (fired.contains(headText) && !isInSetOrPlural(word.text, weapons) && !isLeadManner(word.text, headText))
            return false;
        // An engine is heard from a vehicle: "boat engine", not "(search engine)", "(steam engine)".
        static const QSet<QString> engines = wordSet({"engine", "engines", "motor", "motors"});
        if (engines.contains(headText) && !isInSetOrPlural(word.text, vehicles) && !isLeadManner(word.text, headText))
            return false;
        // What is heard by itself comes from no part of the body: "(skin tone)" is said.
        if (isInSetOrPlural(headText, heardByThemselves()) && isInSetOrPlural(word.text, bodyParts()))
            return false;
        // What is heard by itself is no person's: "(customer feedback)" is said.
        if (t_lexicon && isInSetOrPlural(headText, heardByThemselves()) && !isInSetOrPlural(word.text, knownSources())
            && (factsOf(word.text).nounKinds & (kPerson | kArtifact | kAnimal | kAtmosphere)) == kPerson
            && !factsOf(word.text).adjective)
            return false;
        // A speech whose giver is named is an address, said: "(maiden speech)", "(best man speech)". A speech heard
        // is told by how it sounds or its language: "muffled speech", "non-English speech".
        if (strict && !isSoundVerb(headText) && !word.named && !factsOf(word.text).language
            && namesWhoMakesIt(words, i, head))
            return false;
        // How long a silence lasts tells it: "long silence", "brief pause".
        if (t_lexicon && isInSetOrPlural(headText, silences()) && factsOf(word.text).durationAdjective)
            continue;
        // A pause is a speaker's and no sound: what it was like but its length is said of the speaker ("pregnant
        // pause", "dramatic pause").
        static const QSet<QString> pauses = wordSet({"pause"});
        if (t_lexicon && isInSetOrPlural(headText, pauses)) {
            const WordFacts facts = factsOf(word.text);
            if (facts.adjective && !facts.noun && !isLeadManner(word.text, headText))
                return false;
        }
        // A word of a sound's entry is read with it: "(love song on the radio)".
        const bool inSoundEntry = i >= entryStart;
        if ((joiningWords().contains(word.text) && !inSoundEntry) || isStanceAdverb(word.text)
            || (strict && !isKnownWord(word) && !isLexiconLead(words, i, head)))
            return false;
        // Traffic is heard from vehicles, on their roads and in places, at a time of day: "truck traffic",
        // "freeway traffic", "city traffic", "rush hour traffic"; not "(web traffic)", "(network traffic)".
        if (t_lexicon && !strict && !word.named && !t_titleCase && headText == QLatin1String("traffic")) {
            const unsigned kinds = kindsAround(words, i, head);
            if (kinds & kTime)
                continue;
            const WordFacts facts = factsOf(word.text);
            if (!(kinds & (kVehicle | kWay)) && !isInSetOrPlural(word.text, vehicles)
                && !isInSetOrPlural(word.text, places()) && !isLeadManner(word.text, headText)
                && !(facts.adjective && !facts.noun))
                return false;
        }
        if (t_titleCase && t_lexicon && !strict && !isInSetOrPlural(word.text, knownSources())
            && !mannerAdjectives().contains(word.text) && !soundQualities().contains(word.text))
            return false;
        // Music on paper is read: "(sheet music)".
        if (t_lexicon && headText == QLatin1String("music") && (factsOf(word.text).nounKinds & kPaper))
            return false;
        if (openLead && !word.named && factsOf(word.text).known)
            continue;
        if (musicLead && !word.named && word.text.front().isLetter())
            continue;
        if (adjectiveLead && !word.named) {
            const WordFacts facts = factsOf(word.text);
            if (facts.adjective && !facts.noun)
                continue;
        }
        // Where it is heard: "city traffic", "street noise".
        if (!strict && isInSetOrPlural(word.text, places()))
            continue;
        if (!strict && isLexiconLead(words, i, head))
            continue;
        if (t_lexicon && !strict && i < entryStart && !isNamedSource(word.text)
            && !isLeadManner(word.text, words.at(head).text))
            return false;
    }
    return true;
}

bool isSoundPhrase(const QList<Word> &words, bool sourceNamed = false);
bool isPhrasalSoundVerb(const QList<Word> &words, qsizetype at);

// How a sound goes: a manner word, or after a sound word that isn't strict any adverb ("laughs awkwardly").
bool isAdverb(const QString &word, bool strict)
{
    return mannerAdverbs().contains(word)
           || (!strict && word.endsWith(QLatin1String("ly")) && !joiningWords().contains(word));
}

// How often, from `at`: "twice", "three times". The number of words it takes, or 0.
qsizetype howOftenAt(const QList<Word> &words, qsizetype at)
{
    if (onceWords().contains(words.at(at).text))
        return 1;
    const bool times = at + 1 < words.size() && words.at(at + 1).text == QLatin1String("times");
    return times && countWords().contains(words.at(at).text) ? 2 : 0;
}

// A word that may end where a sound is: a place, what makes a sound or is made with, a feeling after "in", or
// after a `strict` sound word a language. After "with", only a feeling.
bool isPlaceNoun(const Word &word, const QString &preposition, bool strict, bool afterNoun)
{
    const QString &text = word.text;
    if (preposition == QLatin1String("with"))
        return feelings().contains(text);
    // After a sound named by a noun, on any thing: "rain on the windshield", "footsteps on gravel".
    static const QSet<QString> onto = wordSet({"on", "against", "over", "through", "across"});
    if (afterNoun && t_lexicon && onto.contains(preposition)
        && (isNamedSource(text) || isInSetOrPlural(text, materials())))
        return true;
    if (t_lexicon && preposition == QLatin1String("in") && word.named && factsOf(text).language)
        return true;  // "singing in Spanish"
    return isInSetOrPlural(text, places()) || isSource(text) || isInSetOrPlural(text, bodyParts())
           || (preposition == QLatin1String("in") && feelings().contains(text))
           || (strict && (word.named || languageWords().contains(text)));
}

// A place from `at`, a preposition with one or two known words after it: "in the distance", "in the next room",
// "speaks in Mandarin", "sighs with relief". The number of words it takes, or 0.
qsizetype placeAt(const QList<Word> &words, qsizetype at, bool strict, bool afterNoun = false)
{
    const QString &preposition = words.at(at).text;
    if (!placePrepositions().contains(preposition) && preposition != QLatin1String("with"))
        return 0;
    const qsizetype end = words.size();
    qsizetype next = at + 1;
    if (next < end && determiners().contains(words.at(next).text)) {
        // Captions describe a room, they don't speak to anyone in it: "(pops up on your computer)".
        static const QSet<QString> speakers = wordSet({"my", "your", "our"});
        if (t_lexicon && speakers.contains(words.at(next).text))
            return 0;
        ++next;
    }
    const qsizetype placeStart = next;
    while (next < end && next - placeStart < kMaxPlaceWords
           && (isPlaceNoun(words.at(next), preposition, strict, afterNoun)
               || placeAdjectives().contains(words.at(next).text)))
        ++next;
    if (next == placeStart || !isPlaceNoun(words.at(next - 1), preposition, strict, afterNoun))
        return 0;
    return next - at;
}

struct Tail
{
    bool fits = false;
    bool namesWhatMakesIt = false;  // "clears his throat", "running water"
};

// The words after the sound word at `head`, each one of: how it sounds, how often, another sound or what the
// source does, what it is made with, where it is, or a language ("speaking Spanish"). What a verb does
// something to comes right after it and is what makes the sound or a part of the body, never "a" thing
// ("rings a bell") nor a place ("breathing room"); after a noun, neither an object nor an adjective, which would
// make a thing of it ("music room", "traffic light"). After a `strict` sound word, no other adverb. After "and",
// another sound phrase, whose source may be the one named before it (`sourceNamed`): "door opens and closes".
Tail tailOf(const QList<Word> &words, qsizetype head, bool strict, bool sourceNamed)
{
    const qsizetype end = words.size();
    Tail tail;
    const QString &headText = words.at(head).text;
    bool afterVerb = isSoundVerb(headText);
    // A sound itself, named by a noun, does only what sounds do: "music swells", not "(music streaming)".
    static const QSet<QString> soundsThemselves =
        wordSet({"music", "laughter", "applause", "silence", "quiet", "noise", "static", "chatter", "speech"});
    const bool soundItself = !afterVerb && soundsThemselves.contains(headText);
    const bool nounHead = !afterVerb;
    qsizetype at = head + 1;
    while (at < end) {
        const QString &word = words.at(at).text;
        if (at == head + 1 && soundItself && isSoundVerb(word) && !namesASound(word)
            && !isFormOf(word, soundDoings()) && !isFormOf(word, actionVerbStems()))
            return tail;
        // Growing louder: "music gets louder", "rain getting heavier".
        static const QSet<QString> becoming = wordSet({"get", "grow", "become"});
        static const QSet<QString> comparatives =
            wordSet({"louder", "quieter", "softer", "heavier", "lighter", "fainter", "closer", "nearer", "faster",
                     "slower", "stronger", "weaker", "higher", "lower", "deeper", "harder", "clearer", "intense"});
        if (at + 1 < end && isFormOf(word, becoming) && comparatives.contains(words.at(at + 1).text)) {
            at += 2;
            afterVerb = false;
            continue;
        }
        if (word == QLatin1String("and")) {
            tail.fits = isSoundPhrase(words.mid(at + 1), sourceNamed);
            return tail;
        }
        // With the lexicon, after a noun only what it does: "thunder rumbling", not "(static typing)".
        if (isSoundWord(word) && (!t_lexicon || afterVerb || isSoundVerb(word))) {
            afterVerb = isSoundVerb(word);
            ++at;
            continue;
        }
        if (isPhrasalSoundVerb(words, at)) {
            afterVerb = true;  // "music dies down": the particle follows
            ++at;
            continue;
        }
        if (t_lexicon && words.at(head).text == QLatin1String("foreign")
            && (languageWords().contains(word) || factsOf(word).language)) {
            ++at;  // "(foreign language)"
            continue;
        }
        const bool endingParticle = at + 1 == end && (word == QLatin1String("in") || word == QLatin1String("on"));
        const bool placeFirst = placeAt(words, at, strict, nounHead || sourceNamed) > 0;
        if (afterVerb && !strict && !placeFirst && (particles().contains(word) || endingParticle)) {
            ++at;  // still the verb: "laughs out loud", "music kicks in", "heater clicks on"
            continue;
        }
        const bool wasAfterVerb = afterVerb;
        afterVerb = false;
        if (isAdverb(word, strict) || (wasAfterVerb && !strict && mannerAdjectives().contains(word))) {
            ++at;
            continue;
        }
        if (const qsizetype often = howOftenAt(words, at)) {
            at += often;
            continue;
        }
        if (const qsizetype place = placeAt(words, at, strict, nounHead || sourceNamed)) {
            at += place;
            continue;
        }
        if (!wasAfterVerb)
            return tail;
        const bool determined = determiners().contains(word);
        const qsizetype object = determined ? at + 1 : at;
        if (strict && object < end && languageWords().contains(words.at(object).text)) {
            at = object;
            while (at < end && languageWords().contains(words.at(at).text))
                ++at;  // "speaking another language", "speaking a foreign language"
            continue;
        }
        // A bout of it: "coughing fit", "laughing fit".
        if (word == QLatin1String("fit") && at + 1 == end && words.at(at - 1).text.endsWith(QLatin1String("ing"))) {
            ++at;
            continue;
        }
        // Breath fought for: "gasping for air".
        static const QSet<QString> breath = wordSet({"air", "breath"});
        if (word == QLatin1String("for") && at + 1 < end && breath.contains(words.at(at + 1).text)) {
            at += 2;
            continue;
        }
        // A tune whistled or hummed: "whistling a tune", "hums a melody".
        static const QSet<QString> tunes = wordSet({"tune", "melody", "song"});
        if (word == QLatin1String("a") && object < end && tunes.contains(words.at(object).text)) {
            at = object + 1;
            continue;
        }
        if (word == QLatin1String("a") || word == QLatin1String("an"))
            return tail;  // "rings a bell"
        if (object < end && isInSetOrPlural(words.at(object).text, bodyParts())) {
            tail.namesWhatMakesIt = true;  // "clears his throat", "blows her nose"
            at = object + 1;
            continue;
        }
        if (object < end && isSource(words.at(object).text)) {
            if (!determined && object == head + 1 && words.at(head).text.endsWith(QLatin1String("ing")))
                tail.namesWhatMakesIt = true;  // "running water"
            at = object + 1;  // "honks horn", "slams the door"
            continue;
        }
        // What a thing named before strikes: "puck hits the boards", "axe chopping wood". Not a person's doing:
        // "(user clicks the button)" is said.
        if (t_lexicon && sourceNamed && object < end && head > 0
            && !(factsOf(words.at(head - 1).text).nounKinds & kPerson)
            && (isNamedSource(words.at(object).text) || isInSetOrPlural(words.at(object).text, materials()))) {
            at = object + 1;
            continue;
        }
        if (strict && !determined && words.at(at).named) {
            while (at < end && words.at(at).named)
                ++at;  // "speaking Spanish", "speaking Brazilian Portuguese"
            continue;
        }
        return tail;
    }
    tail.fits = true;
    return tail;
}

// A verb with -s or -ing at `at` that makes one entry of the lexicon with the particle after it, and a sound or
// what a thing does: "dies down", "dying down".
bool isPhrasalSoundVerb(const QList<Word> &words, qsizetype at)
{
    if (!t_lexicon || at + 1 >= words.size() || !particles().contains(words.at(at + 1).text)
        || verbStemsOf(words.at(at).text).isEmpty())
        return false;
    const WordFacts facts = t_lexicon->entryFacts({words.at(at).text, words.at(at + 1).text});
    return facts.verb && (facts.soundVerb || facts.changeVerb);
}

// Whether the sound word at `head` is a verb's bare stem after what makes the sound, several of them: "(they
// laugh)", "(dogs bark)".
bool isBareVerbAfterPlural(const QList<Word> &words, qsizetype head)
{
    if (head == 0)
        return false;
    const QString &word = words.at(head).text;
    const QString &before = words.at(head - 1).text;
    if (soundVerbStems().contains(word))
        return isPluralSource(before);
    // What things do, after things named: "(doors open)", "(strings swell)".
    if (!actionVerbStems().contains(word) && !soundDoings().contains(word))
        return false;
    for (const QString &stem : nounStemsOf(before)) {
        if (isNamedSource(stem))
            return true;
    }
    return false;
}

// `sourceNamed`: what makes the sound was named before the phrase ("door opens and closes").
bool isSoundPhrase(const QList<Word> &words, bool sourceNamed)
{
    for (qsizetype head = 0; head < words.size(); ++head) {
        const QString &word = words.at(head).text;
        const bool strict = startsEverydayPhrases(word);
        const bool verb = isSoundVerb(word) || (!strict && isBareVerbAfterPlural(words, head));
        if (!verb && !isSoundNoun(word))
            continue;
        // "(she laughs)": a pronoun for who makes the sound; before everyday words it would be a sentence.
        const bool pronoun = head == 1 && verb && !strict && subjectPronouns().contains(words.at(0).text);
        if (!pronoun && !isLead(words, head, strict))
            continue;
        // What a thing does is a sound only with the thing named: "door opens", not "opens in a new window".
        const bool named = head > 0 ? !pronoun && isNamedSource(words.at(head - 1).text) : sourceNamed;
        const Tail tail = tailOf(words, head, strict, named || (!verb && isSource(word)));
        if (!tail.fits)
            continue;
        if (isActionVerb(word) && !named && !tail.namesWhatMakesIt)
            continue;
        // What a person or the body does by these verbs is no sound: "(workers striking)", "(tooth filling)".
        static const QSet<QString> thingsOnly = wordSet({"strike", "fill"});
        if (isFormOf(word, thingsOnly) && head > 0) {
            const QString &maker = words.at(head - 1).text;
            const unsigned kinds = factsOf(maker).nounKinds;
            if ((kinds & (kPerson | kArtifact | kAnimal)) == kPerson || (kinds & kBodyPart)
                || isInSetOrPlural(maker, bodyParts()))
                continue;
        }
        return true;
    }
    return false;
}

// An entry of the lexicon that is its last word, a sound, by another name ("standing ovation" is an ovation), or
// that sound as it is heard ("sonic boom"); not what only holds a sound word ("whooping cough", "big bang").
bool namesTheSound(const QStringList &entry, const WordFacts &facts)
{
    if (!isSoundNoun(entry.back()))
        return false;
    return facts.headSynonym || std::all_of(entry.cbegin(), entry.cend() - 1, [](const QString &word) {
               return factsOf(word).soundAdjective;
           });
}

// A name that is no language ("Operation Desert Storm", "John laughs"), or words that the lexicon holds as one
// entry naming what makes no sound ("second wind", "acid rain", "solar wind") or a verb that makes none
// ("pops up"): the caption can't be read whole, and doubt keeps the words.
bool isReadWhole(const QList<Word> &words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word &word = words.at(i);
        const bool beforeALanguage =
            i + 1 < words.size() && words.at(i + 1).named && factsOf(words.at(i + 1).text).language;
        if (word.named && !factsOf(word.text).language && !beforeALanguage)
            return false;
        QStringList entry{word.text};
        for (qsizetype j = i + 1; j < words.size() && j < i + 3; ++j) {
            entry << words.at(j).text;
            // An entry before the sound tells which: "air raid siren", "big band music", "video game sounds".
            const bool beforeASound = std::any_of(words.cbegin() + j + 1, words.cend(),
                                                  [](const Word &later) { return isSoundWord(later.text); });
            // A sound named by what makes it: "cannon fire", "rifle shot".
            const bool madeBy = j + 1 == words.size() && isInSetOrPlural(words.at(j).text, heardByThemselves())
                                && isNamedSource(word.text) && !(factsOf(word.text).nounKinds & kPerson);
            if (beforeASound || madeBy)
                continue;
            const WordFacts facts = t_lexicon->entryFacts(entry);
            if (facts.noun && !facts.language
                && !(facts.nounKinds & (kArtifact | kAnimal | kPerson | kBodyPart | kAtmosphere | kSound))
                && !namesTheSound(entry, facts))
                return false;
            // A verb that makes no sound ("pops up"), unless its verb makes one or is what a sound does
            // ("clicks off", "fades out").
            // Nor where the second word starts a place: "(car horn in the distance)" is no "horn in".
            const bool beforeAPlace = j == i + 1 && placeAt(words, j, false, true) > 0;
            if (facts.verb && !facts.noun && !facts.soundVerb && !facts.changeVerb && !namesASound(word.text)
                && !isFormOf(word.text, soundDoings()) && !isFormOf(word.text, actionVerbStems()) && !beforeAPlace)
                return false;
        }
    }
    return true;
}

// Every word capitalised, some letters small, and more than one word: "Careless Whisper", not "DOG BARKING".
bool isTitleCase(const QString &words)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-]+"));
    const QStringList tokens = words.split(separators, Qt::SkipEmptyParts);
    if (tokens.size() < 2 || words.toUpper() == words)
        return false;
    return std::all_of(tokens.cbegin(), tokens.cend(),
                       [](const QString &token) { return !token.front().isLetter() || token.front().isUpper(); });
}

struct LexiconScope
{
    explicit LexiconScope(const Lexicon *lexicon) : previous(t_lexicon) { t_lexicon = lexicon; }
    ~LexiconScope() { t_lexicon = previous; }
    LexiconScope(const LexiconScope &) = delete;
    LexiconScope &operator=(const LexiconScope &) = delete;
    const Lexicon *previous;
};

}  // namespace

bool isSoundWord(const QString &word)
{
    return isSoundNoun(word) || isSoundVerb(word);
}

bool isSoundAnnotation(const QString &words)
{
    return isSoundAnnotation(words, Lexicon::shared());
}

bool isSoundAnnotation(const QString &words, const Lexicon *lexicon)
{
    const LexiconScope scope(lexicon);
    const QList<Word> list = splitWords(words);
    t_titleCase = isTitleCase(words);
    // Nouns heard when what makes them or what they do is said, but everyday words alone: "(feedback)", "(solo)",
    // "(fire)", "(clock)" are said; "(car alarm)", "(rifle shot)", "(bell tolls)" are heard.
    static const QSet<QString> everydayAlone = wordSet({
        "alarm", "bell", "horn", "tone", "jingle", "chord", "riff", "crack", "boom", "jazz", "audio", "drone", "fire",
        "shot", "feedback", "sound", "solo", "clock", "vacuum", "waves", "surf", "blower", "mower", "blender",
        "engine", "motor",
    });
    if (list.size() == 1 && isInSetOrPlural(list.front().text, everydayAlone))
        return false;
    // What was not heard: "(no audio)", "(no sound)", "[NO SPEECH]".
    static const QSet<QString> unheard = wordSet({"audio", "sound", "speech"});
    if (list.size() == 2 && list.front().text == QLatin1String("no") && unheard.contains(list.back().text))
        return true;
    // What can't be made out, whatever it is: "(indistinct PA announcement)", "(garbled transmission)".
    static const QSet<QString> unclear = wordSet({"indistinct", "unintelligible", "inaudible", "garbled"});
    if (lexicon && list.size() >= 2 && list.size() <= 4 && unclear.contains(list.front().text)
        && std::all_of(list.cbegin() + 1, list.cend(), [](const Word &word) {
               return !word.named && (factsOf(word.text).noun || factsOf(word.text).adjective);
           }))
        return true;
    // A piece of music named, playing: "("Jingle Bells" playing)", "(Beethoven's Fifth playing)".
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList tokens = words.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (tokens.size() >= 2 && tokens.size() <= 5 && tokens.back().toLower() == QLatin1String("playing")
        && std::all_of(tokens.cbegin(), tokens.cend() - 1, [](const QString &token) {
               return token.front().isUpper() || token.front() == u'"' || token.front() == u'\u201C';
           })
        && !isTitleCase(words))
        return true;
    // One entry of the lexicon whose first sense is a sound: "(drum roll)", "(wolf whistle)"; not one on paper
    // ("(sheet music)").
    if (lexicon && list.size() >= 2 && list.size() <= 3
        && std::none_of(list.cbegin(), list.cend(),
                        [](const Word &word) { return word.named || (factsOf(word.text).nounKinds & kPaper); })) {
        QStringList entry;
        for (const Word &word : list)
            entry << word.text;
        if (lexicon->entryFacts(entry).primaryKinds & kSound)
            return true;
    }
    // What a thing named does last, in a verb the lexicon reads more often as a noun: "(trombone slides)",
    // "(gun cocks)". Not a person's doing, nor an entry ("storm drains").
    if (lexicon && list.size() >= 2 && isLead(list, list.size() - 1, false)) {
        const QString &verb = list.back().text;
        const QString &maker = list.at(list.size() - 2).text;
        const WordFacts facts = factsOf(verb);
        if (verb.endsWith(u's') && !verb.endsWith(QLatin1String("ss")) && facts.verb && facts.changeVerb
            && isNamedSource(maker) && !(factsOf(maker).nounKinds & kPerson)
            && !lexicon->entryFacts({maker, verb}).known && isReadWhole(list))
            return true;
    }
    // A thing heard passing above: "(plane overhead)", "(helicopters overhead)".
    if (lexicon && list.size() == 2 && list.back().text == QLatin1String("overhead")
        && isNamedSource(list.front().text))
        return true;
    // A title starts with its -ing word as often as a caption does: "(Whispering Wind)", "(Counting Crows)".
    if (t_titleCase && !list.isEmpty() && list.front().text.endsWith(QLatin1String("ing"))
        && !startsEverydayPhrases(list.front().text))
        return false;
    return (!lexicon || isReadWhole(list)) && isSoundPhrase(list);
}

bool isSoundAnnotation(const QString &words, const Lexicon *lexicon, QStringView language)
{
    return isSoundAnnotation(words, lexicon) || isForeignCaption(words, language, lexicon);
}

}  // namespace transcription
