#include "dictation/SoundAnnotation.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <initializer_list>

namespace transcription {

namespace {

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
        "whoosh", "swoosh", "thunder",
        // vehicles and machines
        "honk", "rev", "screech", "squeal", "whir", "whirr", "toot", "wail", "blare", "chug", "sputter", "hum",
        "whine", "beep", "hiss",
        // the body
        "laugh", "chuckle", "giggle", "snicker", "chortle", "cackle", "cough", "sigh", "gasp", "sniff", "sniffle",
        "sneeze", "yawn", "groan", "grunt", "moan", "whimper", "sob", "cry", "weep", "scream", "shriek", "yell",
        "shout", "scoff", "snort", "hiccup", "snore", "breathe", "inhale", "exhale", "pant", "wheeze", "gulp",
        "swallow", "burp", "belch", "slurp", "smack", "whistle", "clap", "snap", "crack", "stammer", "stutter",
        "mumble", "mutter", "murmur", "whisper", "babble", "chatter", "speak", "talk", "retch", "spit",
        // music and crowds
        "sing", "strum", "drum", "chime", "ring", "jingle", "jangle", "tinkle", "thump", "twang", "cheer",
        "applaud", "boo", "jeer", "whoop", "holler", "chant",
        // animals
        "bark", "growl", "meow", "mew", "purr", "chirp", "squawk", "caw", "crow", "coo", "quack", "moo",
        "neigh", "whinny", "bleat", "oink", "squeak", "buzz", "croak", "yelp", "yip", "cluck", "trill", "warble",
        "hoot", "bellow", "snarl", "baa",
        // devices and things
        "vibrate", "ding", "click", "clack", "clatter", "tap", "tick", "ping", "bleep", "blip", "rattle",
        "creak", "slam", "bang", "knock", "thud", "shatter", "smash", "crunch", "crinkle", "scrape", "scratch",
        "squelch", "sizzle", "pop", "zip", "clink", "clank", "clang", "crumple", "thwack", "whack", "explode",
        "boom", "echo",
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
        "approach", "drive", "fly", "go",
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
    });
    return nouns;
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
        // nature
        "water", "wind", "rain", "wave", "sea", "ocean", "river", "stream", "fire", "tree", "leaves",
    });
    return sources;
}

// What a sound is made with: "clears his throat", "cracks her knuckles".
const QSet<QString> &bodyParts()
{
    static const QSet<QString> parts = wordSet({
        "throat", "nose", "knuckle", "finger", "hand", "lip", "teeth", "tooth", "tongue", "foot", "feet", "neck",
        "chest", "breath", "mouth",
    });
    return parts;
}

// Where a sound is heard.
const QSet<QString> &places()
{
    static const QSet<QString> places = wordSet({
        "background", "distance", "room", "hall", "hallway", "corridor", "street", "road", "outside", "kitchen",
        "office", "house", "building", "yard", "garden", "park", "floor", "wall", "roof", "stairs", "sky", "line",
        "shore", "beach",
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
        wordSet({"language", "foreign", "gibberish", "native", "sign", "another", "unknown"});
    return words;
}

// How a sound goes, said after it anywhere: "laughs softly", "wind howling outside", "thunder again".
const QSet<QString> &mannerAdverbs()
{
    static const QSet<QString> words = wordSet({
        "softly", "gently", "quietly", "loudly", "lightly", "heavily", "deeply", "faintly", "sharply", "rapidly",
        "repeatedly", "nervously", "indistinctly", "nearby", "outside", "upstairs", "downstairs", "overhead", "again",
    });
    return words;
}

// How a sound goes, said before a sound ("heavy rain", "muffled speech"), or after a verb ("breathing heavy").
// After a noun these name a thing: "traffic light".
const QSet<QString> &mannerAdjectives()
{
    static const QSet<QString> words =
        wordSet({"soft", "gentle", "quiet", "loud", "light", "heavy", "deep", "faint", "distant", "muffled"});
    return words;
}

// Words that finish a verb: "door creaks open", "car drives by", "alarm goes off", "laughs out loud".
const QSet<QString> &particles()
{
    static const QSet<QString> words =
        wordSet({"open", "shut", "closed", "off", "away", "by", "past", "out", "up", "down"});
    return words;
}

// How often, after a sound: "beeps twice", "knocks three times".
const QSet<QString> &onceWords()
{
    static const QSet<QString> words = wordSet({"once", "twice", "thrice"});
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

// A verb with -s, -es, -ies or -ing that names a sound ("honks") or what a thing does ("starts").
bool isSoundVerb(const QString &word)
{
    return isFormOf(word, soundVerbStems()) || isFormOf(word, actionVerbStems());
}

bool isActionVerb(const QString &word)
{
    return !isFormOf(word, soundVerbStems()) && isFormOf(word, actionVerbStems());
}

bool isSoundNoun(const QString &word)
{
    return isInSetOrPlural(word, soundNouns());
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

QList<Word> splitWords(QString words)
{
    words = words.trimmed();
    if (words.endsWith(u'.'))
        words.chop(1);
    words.replace(u'\u2019', u'\'');
    static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
    QList<Word> list;
    for (const QString &word : words.split(separators, Qt::SkipEmptyParts)) {
        const QString lower = word.toLower();
        const bool capitalised = word.size() > 1 && word.front().isUpper() && word.mid(1) != word.mid(1).toUpper();
        list.append({lower, !list.isEmpty() && capitalised});
    }
    return list;
}

bool isKnownWord(const Word &word)
{
    const QString &text = word.text;
    return word.named || isSource(text) || isInSetOrPlural(text, bodyParts()) || isInSetOrPlural(text, places())
           || languageWords().contains(text) || mannerAdverbs().contains(text) || mannerAdjectives().contains(text)
           || isSoundWord(text);
}

bool isStanceAdverb(const QString &word)
{
    return word.endsWith(QLatin1String("ly")) && !mannerAdverbs().contains(word);
}

// The words before the sound word: what makes it and how it sounds ("car horn", "soft", "people"). Before a
// `strict` one, only words whisper describes a room with.
bool isLead(const QList<Word> &words, qsizetype head, bool strict)
{
    if (head > kMaxLeadWords)
        return false;
    for (qsizetype i = 0; i < head; ++i) {
        const Word &word = words.at(i);
        if (joiningWords().contains(word.text) || isStanceAdverb(word.text) || (strict && !isKnownWord(word)))
            return false;
    }
    return true;
}

bool isSoundPhrase(const QList<Word> &words, bool sourceNamed = false);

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
bool isPlaceNoun(const Word &word, const QString &preposition, bool strict)
{
    const QString &text = word.text;
    if (preposition == QLatin1String("with"))
        return feelings().contains(text);
    return isInSetOrPlural(text, places()) || isSource(text) || isInSetOrPlural(text, bodyParts())
           || (preposition == QLatin1String("in") && feelings().contains(text))
           || (strict && (word.named || languageWords().contains(text)));
}

// A place from `at`, a preposition with one or two known words after it: "in the distance", "in the next room",
// "speaks in Mandarin", "sighs with relief". The number of words it takes, or 0.
qsizetype placeAt(const QList<Word> &words, qsizetype at, bool strict)
{
    const QString &preposition = words.at(at).text;
    if (!placePrepositions().contains(preposition) && preposition != QLatin1String("with"))
        return 0;
    const qsizetype end = words.size();
    qsizetype next = at + 1;
    if (next < end && determiners().contains(words.at(next).text))
        ++next;
    const qsizetype placeStart = next;
    while (next < end && next - placeStart < kMaxPlaceWords
           && (isPlaceNoun(words.at(next), preposition, strict) || placeAdjectives().contains(words.at(next).text)))
        ++next;
    if (next == placeStart || !isPlaceNoun(words.at(next - 1), preposition, strict))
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
    bool afterVerb = isSoundVerb(words.at(head).text);
    qsizetype at = head + 1;
    while (at < end) {
        const QString &word = words.at(at).text;
        if (word == QLatin1String("and")) {
            tail.fits = isSoundPhrase(words.mid(at + 1), sourceNamed);
            return tail;
        }
        if (isSoundWord(word)) {
            afterVerb = isSoundVerb(word);
            ++at;
            continue;
        }
        if (afterVerb && !strict && particles().contains(word)) {
            ++at;  // still the verb: "laughs out loud"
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
        if (const qsizetype place = placeAt(words, at, strict)) {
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

// Whether the sound word at `head` is a verb's bare stem after what makes the sound, several of them: "(they
// laugh)", "(dogs bark)".
bool isBareVerbAfterPlural(const QList<Word> &words, qsizetype head)
{
    return head > 0 && soundVerbStems().contains(words.at(head).text) && isPluralSource(words.at(head - 1).text);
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
        const bool named = head > 0 ? !pronoun && isSource(words.at(head - 1).text) : sourceNamed;
        const Tail tail = tailOf(words, head, strict, named || (!verb && isSource(word)));
        if (!tail.fits)
            continue;
        if (isActionVerb(word) && !named && !tail.namesWhatMakesIt)
            continue;
        return true;
    }
    return false;
}

}  // namespace

bool isSoundWord(const QString &word)
{
    return isSoundNoun(word) || isSoundVerb(word);
}

bool isSoundAnnotation(const QString &words)
{
    return isSoundPhrase(splitWords(words));
}

}  // namespace transcription
