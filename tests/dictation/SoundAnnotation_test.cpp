#include "dictation/SoundAnnotation.h"

#include "dictation/Lexicon.h"
#include "dictation/TranscriptionValidation.h"

#include "support/TestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace transcription;

namespace {

TEST(SoundAnnotation, SoundWordsInEveryPresentForm)
{
    struct Case
    {
        const char *word;
        bool sound;
    };
    const Case cases[] = {
        // Verbs: -s, -es, -ies, -ing, with a doubled consonant or a dropped e.
        {"honks", true},
        {"honking", true},
        {"buzzes", true},
        {"closes", true},
        {"cries", true},
        {"crying", true},
        {"sobs", true},
        {"sobbing", true},
        {"revving", true},
        {"running", true},
        {"wheezing", true},
        {"breathing", true},
        {"speaking", true},
        // Nouns, and their plurals.
        {"music", true},
        {"sigh", true},
        {"footsteps", true},
        {"applause", true},
        {"blank_audio", true},
        // A verb's bare stem, its past and other words that end alike name no sound.
        {"speak", false},
        {"run", false},
        {"sing", false},
        {"honked", false},
        {"closed", false},
        {"ringer", false},
        {"morning", false},
        {"boring", false},
        {"tries", false},
        {"ing", false},
        {"s", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isSoundWord(QString::fromLatin1(c.word)), c.sound) << c.word;
}

TEST(SoundAnnotation, SoundsAreToldFromSpeechByTheirForm)
{
    struct Case
    {
        QString words;  // inside the parentheses or stars
        bool sound;
    };
    const QList<Case> cases = {
        // A sound word with what makes it before it, known or not.
        {"car horn honking", true},
        {"wind blowing", true},
        {"water running", true},
        {"engine revving", true},
        {"siren wailing", true},
        {"doorbell rings", true},
        {"keyboard clicking", true},
        {"phone ringing", true},
        {"door closes", true},
        {"birds chirping", true},
        {"baby crying", true},
        {"crowd cheering", true},
        {"high-pitched beeping", true},
        {"soft music", true},
        {"upbeat music", true},
        {"indistinct chatter", true},
        {"door-closes", true},
        // Alone, in any present form, with a closing full stop, in any letter case.
        {"sobs", true},
        {"cries", true},
        {"chirps", true},
        {"typing", true},
        {"clicking", true},
        {"ringing", true},
        {"gasps", true},
        {"sniffs", true},
        {"coughs", true},
        {"footsteps", true},
        {"silence", true},
        {"pause", true},
        {"applause", true},
        {"laughter", true},
        {"inaudible", true},
        {"blank_audio", true},
        {"foreign", true},
        {"Sighs.", true},
        {"Keyboard CLICKING", true},
        {"  soft   music ", true},
        // After it: how it sounds, what it is made with, where, another sound.
        {"clears his throat", true},
        {"clears throat", true},
        {"blows her nose", true},
        {"inhales deeply", true},
        {"Laughs nervously.", true},
        {"door creaks open", true},
        {"knocking on door", true},
        {"dog barking in the distance", true},
        {"music playing in the background", true},
        {"thunder rumbling", true},
        {"laughter and applause", true},
        // "speaking", "playing", "speech": with a language, any name of one, or words whisper describes a room with.
        {"speaking Spanish", true},
        {"woman speaking French", true},
        {"speaks in Mandarin", true},
        {"speaking in foreign language", true},
        {"speaking in a foreign language", true},
        {"people talking in the background", true},
        {"speaking softly", true},
        {"TV playing", true},
        {"muffled speech", true},
        // Speech: a joining word or pronoun before the sound word keeps the parenthesis part of the sentence.
        {"and the music", false},
        {"with the children singing", false},
        {"or the phone rings", false},
        {"if you can", false},
        {"my phone ringing", false},
        {"stop typing", false},
        // Speech: no sound word at all.
        {"foreign aid included", false},
        {"see below", false},
        {"see attached", false},
        {"in the background", false},
        {"optional", false},
        {"keyboard", false},
        {"soft", false},
        {"the phone", false},
        {"really", false},
        {"", false},
        {"   ", false},
        // Speech: a sound word followed by words that describe no sound.
        {"running late", false},
        {"running out of time", false},
        {"clears his schedule", false},
        {"ringing endorsement", false},
        {"music by my brother", false},
        {"typing speed", false},
        {"laughs at you", false},
        // Speech: the everyday phrases "speaking", "talking", "playing" and "speech" start.
        {"generally speaking", false},
        {"frankly speaking", false},
        {"speaking frankly", false},
        {"public speaking", false},
        {"speaking of which", false},
        {"speaking in general", false},
        {"talking points", false},
        {"role playing", false},
        {"free speech", false},
        {"so to speak", false},
        // Past forms are things people say: whisper writes sounds in the present.
        {"closed", false},
        {"door closed", false},
        // A language is told by its capital: written in lower case, the name could be any word.
        {"speaking spanish", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isSoundAnnotation(c.words), c.sound) << c.words.toStdString();
        EXPECT_EQ(isSoundAnnotation(c.words, nullptr), c.sound) << "without the lexicon: " << c.words.toStdString();
    }
}

// Room sounds whisper writes as subtitles do, and words a speaker said that merely hold a sound word.
TEST(SoundAnnotation, RoomSoundsAreToldFromSpokenAsidesByTheirForm)
{
    struct Case
    {
        QString words;
        bool sound;
    };
    const QList<Case> cases = {
        // A sound by itself, a source that is one (weather, water, traffic), alone or after an adjective.
        {"rain", true},
        {"wind", true},
        {"traffic", true},
        {"thunder", true},
        {"thunderstorm", true},
        {"sirens", true},
        {"heavy rain", true},
        {"light rain", true},
        {"distant thunder", true},
        {"pouring rain", true},
        // What makes a sound and what it does, with at most how, where or how often.
        {"engine starts", true},
        {"rain falling", true},
        {"train passing", true},
        {"car drives away", true},
        {"car drives by", true},
        {"door opens and closes", true},
        {"waves crashing", true},
        {"running water", true},
        {"phone beeps twice", true},
        {"car horn honks twice", true},
        {"door slams three times", true},
        {"dog barks", true},
        {"wind howling outside", true},
        {"rain on the roof", true},
        {"dog barking in the next room", true},
        {"screams in pain", true},
        {"laughs in disbelief", true},
        {"sighs with relief", true},
        {"speaking a foreign language", true},
        {"she laughs", true},
        {"he coughs", true},
        {"someone knocks on the door", true},
        {"she clears her throat", true},
        {"they laugh", true},
        {"dogs bark", true},
        // A verb with an object or a phrase that names no sound source or place: language.
        {"knock on wood", false},
        {"runs on Linux", false},
        {"opens in a new window", false},
        {"crashes on startup", false},
        {"rings a bell", false},
        {"rings true", false},
        {"jumps to conclusions", false},
        {"falls on deaf ears", false},
        {"sounds good to me", false},
        {"loads in the background", false},
        {"runs in the background", false},
        {"clicks on the link", false},
        {"clicks into place", false},
        {"blows a fuse", false},
        {"breaks the ice", false},
        {"he coughs up the money", false},
        {"she sings in the choir", false},
        {"people talk", false},
        // A verb of what a thing does, with nothing named that does it.
        {"running", false},
        {"opening", false},
        {"starts", false},
        {"opens and closes", false},
        // A sound word naming an ordinary thing.
        {"breathing room", false},
        {"breathing space", false},
        {"music room", false},
        {"crying room", false},
        {"traffic light", false},
        {"rain check", false},
        {"storm door", false},
        {"wind down", false},
        {"happy ending", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isSoundAnnotation(c.words), c.sound) << c.words.toStdString();
        EXPECT_EQ(isSoundAnnotation(c.words, nullptr), c.sound) << "without the lexicon: " << c.words.toStdString();
    }
}

}  // namespace

namespace {

// Captions as subtitles write them, over the vocabulary of the language, and spoken words that only look like one.
TEST(SoundAnnotation, CaptionsAreReadOverTheWholeLanguageAndDoubtKeepsTheWords)
{
    ASSERT_NE(Lexicon::shared(), nullptr) << "WordNet's database is missing (wordnet-base)";
    struct Case
    {
        QString words;
        bool sound;
    };
    const QList<Case> cases = {
        // What makes the sound, known to the lexicon as a thing, an instrument, an animal, the weather.
        {"shower running", true},
        {"violin playing", true},
        {"gate opens", true},
        {"dishwasher running", true},
        {"cello playing softly", true},
        {"garage door opens", true},
        {"faucet dripping", true},
        {"fan whirring", true},
        {"floorboards creaking", true},
        {"crickets chirping", true},
        {"horse neighing", true},
        // Music, voices and speech described; weather as a verb.
        {"music swells", true},
        {"music resumes", true},
        {"music fades", true},
        {"dramatic music", true},
        {"rock music", true},
        {"background noise", true},
        {"music dies down", true},
        {"kettle whistling", true},
        {"glass shattering", true},
        {"indistinct voices", true},
        {"muffled voices", true},
        {"distant voices", true},
        {"high-pitched ringing", true},
        {"speaking French", true},
        {"SPEAKING FRENCH", true},
        {"Speaking French", true},
        {"SPEAKING IN JAPANESE", true},
        {"singing in Spanish", true},
        {"foreign language", true},
        {"wind gusting", true},
        {"WIND HOWLING", true},
        {"Dog Barking", true},
        {"birds chirping in the distance", true},
        // A word the grammar can't place before the sound, or an entry of the lexicon naming something silent.
        {"static typing", false},
        {"second wind", false},
        {"perfect storm", false},
        {"acid rain", false},
        {"solar wind", false},
        {"rain forest", false},
        {"wind farm", false},
        {"budget swells", false},
        {"user updates", false},
        {"system improves", false},
        {"violin lessons", false},
        {"shower thoughts", false},
        {"car keys", false},
        {"storm drain", false},
        {"voice mail", false},
        {"thunder thighs", false},
        // A name that is no language, a verb that makes no sound, a place said to someone.
        {"Operation Desert Storm", false},
        {"the Desert Storm", false},
        {"pops up on your computer", false},
        {"shows up in your inbox", false},
        {"knocking on your door", false},
        {"speaking Klingonese", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isSoundAnnotation(c.words), c.sound) << c.words.toStdString();
}

}  // namespace

namespace {

// Transcriptions are judged on worker threads: captions read at once on several threads, each word looked up for
// the first time, get the answers one thread gets.
TEST(SoundAnnotation, CaptionsReadOnSeveralThreadsAtOnceGetOneThreadsAnswers)
{
    ASSERT_NE(Lexicon::shared(), nullptr);
    const QStringList sources = {"harpsichord", "bassoon", "oboe",     "tuba",      "xylophone", "accordion",
                                 "bagpipe",     "banjo",   "mandolin", "ukulele",   "marimba",   "clarinet",
                                 "trombone",    "donkey",  "goose",    "parrot",    "owl",       "coyote",
                                 "seagull",     "pigeon",  "goat",     "mower"    , "blender",   "hairdryer",
                                 "generator",   "boiler",  "chainsaw", "jackhammer", "bulldozer", "tractor"};
    const QStringList doings = {"humming", "rattling", "droning", "squeaking", "lessons", "warranty"};
    QStringList captions;
    for (const QString &source : sources)
        captions << source + ' ' + doings.at(captions.size() % doings.size());
    constexpr int kThreads = 8;
    std::vector<std::vector<bool>> answers(kThreads, std::vector<bool>(size_t(captions.size())));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (qsizetype i = 0; i < captions.size(); ++i) {
                const qsizetype at = (i + t * 7) % captions.size();  // each thread in its own order
                answers[size_t(t)][size_t(at)] = isSoundAnnotation(captions.at(at));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const bool alone = isSoundAnnotation(captions.at(i));
        EXPECT_EQ(alone, !captions.at(i).endsWith("lessons") && !captions.at(i).endsWith("warranty"))
            << captions.at(i).toStdString();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(answers[size_t(t)][size_t(i)], alone) << captions.at(i).toStdString() << " on thread " << t;
    }
}

}  // namespace

namespace {

// Plain room sounds go: what only sounds (sources, sound nouns, sound-making or weather verbs, loudness, distance,
// mood, music) is in no doubt. What the word lists alone left out, the lexicon leaves out too; spoken words stay.
TEST(SoundAnnotation, WhatOnlySoundsGoesAndTheLexiconNeverKeepsWhatTheListsLeftOut)
{
    ASSERT_NE(Lexicon::shared(), nullptr);
    const QStringList leftOutByTheLists = {
        "jazz music",        "hip hop music",   "traffic noise",        "construction noise", "police siren",
        "police sirens approaching", "scattered applause", "polite applause", "thunderous applause",
        "nervous laughter",  "canned laughter", "music fades out",      "music fades away",   "email chime",
        "ice clinking in glass",
    };
    for (const QString &words : leftOutByTheLists) {
        EXPECT_TRUE(isSoundAnnotation(words, nullptr)) << "without the lexicon: " << words.toStdString();
        EXPECT_TRUE(isSoundAnnotation(words)) << words.toStdString();
    }
    const QStringList sounds = {
        "bell tolls",  "church bells", "foghorn",          "chopping",     "frying",      "sawing",
        "fizzing",     "fly buzzing",  "footsteps on gravel", "rain getting heavier", "music gets louder",
        "pots and pans clanging", "city sounds", "vacuum running", "non-English speech",
    };
    for (const QString &words : sounds)
        EXPECT_TRUE(isSoundAnnotation(words)) << words.toStdString();
    for (const QString &words : {"quiet quitting", "music streaming", "radio silence"}) {
        EXPECT_FALSE(isSoundAnnotation(words)) << words.toStdString();
        EXPECT_FALSE(isSoundAnnotation(words, nullptr)) << "without the lexicon: " << words.toStdString();
    }
    EXPECT_EQ(withoutNonSpeechMarkers("We read about (quiet quitting) at work."),
              "We read about (quiet quitting) at work.");
}

// Entries read by what they name: a sound by another name or as heard, a signal giving the sound its verb names,
// traffic by its vehicles, roads, places and times of day, a sound's entry with a joining word in it. The same
// words naming something else, or standing alone, are said; so are a speech with its giver named and a pause told
// by more than its length.
TEST(SoundAnnotation, EntriesAreReadByWhatTheyName)
{
    ASSERT_NE(Lexicon::shared(), nullptr);
    const QStringList sounds = {
        "standing ovation",   "standing ovations", "Sonic boom.",     "sonic booms", "Turn signal clicking",
        "rush hour traffic",  "freeway traffic",   "truck traffic",   "love song on the radio",
        "theme song",         "drum solo",         "final whistle",
    };
    for (const QString &words : sounds) {
        EXPECT_TRUE(isSoundAnnotation(words)) << words.toStdString();
        const QString said = "Please send the report (" + words + ") tomorrow morning.";
        EXPECT_EQ(withoutNonSpeechMarkers(said).toStdString(), "Please send the report tomorrow morning.");
    }
    const QStringList said = {
        "whooping cough", "big bang",     "mixed signals",  "smoke signals",  "signal boosting", "turn signal",
        "turn signals",   "rush hour",    "web traffic",    "network traffic", "radio traffic",  "air traffic",
        "sheet music",    "love letter",  "love music",     "alarm bells",    "radio silence",   "music streaming",
        "quiet quitting", "November Rain", "sonic hedgehog", "sounding board", "standing desk", "maiden speech",
        "pregnant pause",
    };
    for (const QString &words : said) {
        EXPECT_FALSE(isSoundAnnotation(words)) << words.toStdString();
        for (const QString &sentence : {"(" + words + ")", "We talked about (" + words + ") at lunch."})
            EXPECT_EQ(withoutNonSpeechMarkers(sentence).toStdString(), sentence.toStdString());
    }
}

}  // namespace
