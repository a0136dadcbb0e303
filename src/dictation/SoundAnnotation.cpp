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

// Verbs whisper describes a sound with, as stems: nature, vehicles, the body, music, animals, devices, crowds.
const QSet<QString> &soundVerbStems()
{
    static const QSet<QString> stems = wordSet({
        // nature
        "blow", "howl", "rustle", "rumble", "crackle", "drip", "splash", "pour", "run", "trickle", "gurgle",
        "bubble", "roar", "patter", "whoosh", "swoosh", "thunder",
        // vehicles and machines
        "honk", "rev", "screech", "squeal", "whir", "whirr", "zoom", "toot", "wail", "blare", "chug", "sputter",
        "idle", "hum", "whine", "beep", "hiss", "flush",
        // the body
        "laugh", "chuckle", "giggle", "snicker", "chortle", "cackle", "cough", "sigh", "gasp", "sniff", "sniffle",
        "sneeze", "yawn", "groan", "grunt", "moan", "whimper", "sob", "cry", "weep", "scream", "shriek", "yell",
        "shout", "scoff", "snort", "hiccup", "snore", "breathe", "inhale", "exhale", "pant", "wheeze", "gulp",
        "swallow", "clear", "burp", "belch", "slurp", "smack", "whistle", "clap", "snap", "stammer", "stutter",
        "mumble", "mutter", "murmur", "whisper", "babble", "chatter", "speak", "talk", "retch", "spit",
        // music and crowds
        "play", "sing", "strum", "drum", "chime", "ring", "jingle", "jangle", "tinkle", "thump", "twang", "cheer",
        "applaud", "boo", "jeer", "whoop", "holler", "chant",
        // animals
        "bark", "growl", "meow", "mew", "purr", "chirp", "squawk", "caw", "crow", "coo", "quack", "moo",
        "neigh", "whinny", "bleat", "oink", "squeak", "buzz", "croak", "yelp", "yip", "cluck", "trill", "warble",
        "hoot", "bellow", "snarl", "baa",
        // devices and things
        "vibrate", "ding", "click", "clack", "clatter", "tap", "tick", "ping", "bleep", "blip", "rattle",
        "creak", "slam", "bang", "knock", "thud", "crash", "shatter", "smash", "crunch", "crinkle", "scrape",
        "scratch", "squelch", "sizzle", "pop", "zip", "close", "open", "clink", "clank", "clang", "crumple",
        "thwack", "whack", "explode", "boom", "echo",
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

// Nouns (and whisper's adjectives standing alone) that name a sound.
const QSet<QString> &soundNouns()
{
    static const QSet<QString> nouns = wordSet({
        "music", "applause", "laughter", "silence", "static", "chatter", "crosstalk", "noise", "footstep",
        "gunshot", "gunfire", "explosion", "thunder", "sigh", "cough", "laugh", "gasp", "sniff", "sneeze", "yawn",
        "groan", "grunt", "moan", "hiccup", "snore", "breath", "click", "beep", "bleep", "buzz", "chime", "ding",
        "bang", "thud", "thump", "crash", "clatter", "knock", "creak", "whistle", "hum", "scream", "heartbeat",
        "ringtone", "typing", "speech", "pause", "inaudible", "indistinct", "unintelligible", "foreign",
        "blank_audio",
    });
    return nouns;
}

// What makes a sound, where it is heard, what it is made with, and words for a language.
const QSet<QString> &knownSources()
{
    static const QSet<QString> sources = wordSet({
        // people and animals
        "people", "person", "man", "woman", "men", "women", "crowd", "audience", "child", "children", "kid",
        "baby", "dog", "cat", "bird", "rooster", "horse", "cow", "voice", "sound",
        // the body
        "throat", "nose", "knuckle", "finger", "hand", "lip", "teeth", "tooth", "tongue", "foot", "feet", "neck",
        "chest", "breath", "mouth",
        // things
        "keyboard", "key", "mouse", "phone", "telephone", "door", "doorbell", "window", "paper", "pen", "bell",
        "alarm", "notification", "fan", "microphone", "mic", "tv", "television", "radio", "computer", "printer",
        "clock", "piano", "guitar", "drum", "horn", "car", "engine", "siren", "glass", "water", "wind", "rain",
        "table", "desk", "speaker", "headphone",
        // places
        "background", "distance", "room", "hallway", "street", "outside", "kitchen", "floor", "wall", "roof",
        "stairs", "line",
        // language
        "language", "foreign", "gibberish", "native", "sign", "another", "unknown",
    });
    return sources;
}

// How a sound goes on after it is named.
const QSet<QString> &mannerWords()
{
    static const QSet<QString> words = wordSet({
        "soft", "softly", "gentle", "gently", "quiet", "quietly", "loud", "loudly", "light", "lightly", "heavy",
        "heavily", "deep", "deeply", "faint", "faintly", "distant", "muffled", "sharply", "rapidly", "repeatedly",
        "nervously", "indistinctly", "playing", "plays", "continues", "continuing", "fades", "fading", "stops",
        "starts", "ends", "intensifies", "approaching", "approaches", "passing", "passes", "nearby", "outside",
        "overhead", "open", "shut", "closed", "off", "away", "again",
    });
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

// Words that may stand before what a sound is made with: "clears his throat", "knocks on the door".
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

bool startsEverydayPhrases(const QString &word)
{
    if (everydayStems().contains(word))
        return true;
    for (const QString &stem : verbStemsOf(word)) {
        if (everydayStems().contains(stem))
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
    return word.named || isInSetOrPlural(word.text, knownSources()) || mannerWords().contains(word.text)
           || isSoundWord(word.text);
}

bool isStanceAdverb(const QString &word)
{
    return word.endsWith(QLatin1String("ly")) && !mannerWords().contains(word);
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

bool isSoundPhrase(const QList<Word> &words);

// How a sound goes: a manner word, or after a sound word that isn't strict any adverb ("laughs awkwardly").
bool isManner(const QString &word, bool strict)
{
    return mannerWords().contains(word)
           || (!strict && word.endsWith(QLatin1String("ly")) && !joiningWords().contains(word));
}

// The words after the sound word, each one of: how it sounds, another sound, what it is made with, where it
// is, or a language ("speaking Spanish"). After a `strict` one, no other adverb and only known places.
bool isTail(const QList<Word> &words, qsizetype at, bool strict)
{
    const qsizetype end = words.size();
    const auto determinerAt = [&](qsizetype i) { return i < end && determiners().contains(words.at(i).text); };
    while (at < end) {
        const QString &word = words.at(at).text;
        if (word == QLatin1String("and"))
            return isSoundPhrase(words.mid(at + 1));
        if (isManner(word, strict) || isSoundWord(word)) {
            ++at;
            continue;
        }
        qsizetype next = determinerAt(at) ? at + 1 : at;
        if (next < end && isInSetOrPlural(words.at(next).text, knownSources())) {
            at = next + 1;  // "clears his throat", "honks horn"
            continue;
        }
        if (strict && next < end && words.at(next).named) {
            while (next < end && words.at(next).named)
                ++next;
            at = next;  // "speaking Spanish", "speaking Brazilian Portuguese"
            continue;
        }
        if (!placePrepositions().contains(word))
            return false;
        // "in the distance", "in disbelief"; after a strict sound word a known place or a language ("in Spanish").
        next = determinerAt(at + 1) ? at + 2 : at + 1;
        const qsizetype placeStart = next;
        while (next < end && next - placeStart < kMaxPlaceWords && !joiningWords().contains(words.at(next).text)
               && (!strict || isKnownWord(words.at(next))))
            ++next;
        if (next == placeStart)
            return false;
        at = next;
    }
    return true;
}

bool isSoundPhrase(const QList<Word> &words)
{
    for (qsizetype head = 0; head < words.size(); ++head) {
        if (!isSoundWord(words.at(head).text))
            continue;
        const bool strict = startsEverydayPhrases(words.at(head).text);
        if (isLead(words, head, strict) && isTail(words, head + 1, strict))
            return true;
    }
    return false;
}

}  // namespace

bool isSoundWord(const QString &word)
{
    if (isInSetOrPlural(word, soundNouns()))
        return true;
    for (const QString &stem : verbStemsOf(word)) {
        if (soundVerbStems().contains(stem))
            return true;
    }
    return false;
}

bool isSoundAnnotation(const QString &words)
{
    return isSoundPhrase(splitWords(words));
}

}  // namespace transcription
