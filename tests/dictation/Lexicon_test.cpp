#include "dictation/Lexicon.h"

#include "dictation/SoundAnnotation.h"
#include "dictation/TranscriptionValidation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace transcription;

namespace {

// Facts the annotation rule reads, as WordNet gives them (the equivalence test checks them all against WordNet's
// own library where it is installed).
TEST(Lexicon, KnowsWhatWordNetSaysOfAWordAndItsForms)
{
    const Lexicon *lexicon = Lexicon::shared();
    ASSERT_NE(lexicon, nullptr);
    const WordFacts quiet = lexicon->facts("quiet");
    EXPECT_TRUE(quiet.noun && quiet.verb && quiet.adjective && !quiet.soundAdjective);
    EXPECT_EQ(quiet.nounKinds, unsigned(kAtmosphere));
    EXPECT_EQ(quiet.primaryKinds, unsigned(kAtmosphere));
    EXPECT_EQ(lexicon->facts("songs").primaryKinds, unsigned(kSound));
    EXPECT_EQ(lexicon->facts("sections").primaryKinds & kSound, unsigned(kSound));
    const WordFacts fly = lexicon->facts("fly");
    EXPECT_EQ(fly.nounKinds, unsigned(kArtifact | kAnimal));
    EXPECT_EQ(fly.primaryKinds, unsigned(kAnimal));
    EXPECT_FALSE(fly.adverb);
    const WordFacts creaking = lexicon->facts("creaking");
    EXPECT_TRUE(creaking.verb && creaking.soundVerb);
    EXPECT_TRUE(lexicon->facts("mice").primaryKinds & kAnimal);  // an irregular form
    EXPECT_TRUE(lexicon->facts("french").language);
    EXPECT_EQ(lexicon->entryFacts({"drum", "rolls"}).primaryKinds, unsigned(kSound));
    EXPECT_TRUE(lexicon->entryFacts({"fades", "out"}).verb);
    EXPECT_TRUE(lexicon->entryFacts({"car", "horns"}).noun);
    EXPECT_FALSE(lexicon->entryFacts({"horn", "section"}).known);
    EXPECT_FALSE(lexicon->entryFacts({"static", "typing"}).known);
    // A sound by another name, and what only holds one.
    EXPECT_TRUE(lexicon->entryFacts({"standing", "ovations"}).headSynonym);
    EXPECT_FALSE(lexicon->entryFacts({"big", "bang"}).headSynonym);
    EXPECT_FALSE(lexicon->entryFacts({"whooping", "cough"}).headSynonym);
    // Adjectives of being heard, and those beside an adjective of loudness (WordNet's satellites).
    EXPECT_TRUE(lexicon->facts("sonic").soundAdjective);
    EXPECT_TRUE(lexicon->facts("audible").soundAdjective);
    EXPECT_TRUE(lexicon->facts("muffled").soundAdjective);
    EXPECT_FALSE(lexicon->facts("silent").soundAdjective);
    // Adjectives of how long something lasts, also a satellite ("brief" beside "short").
    EXPECT_TRUE(lexicon->facts("long").durationAdjective);
    EXPECT_TRUE(lexicon->facts("brief").durationAdjective);
    EXPECT_FALSE(lexicon->facts("pregnant").durationAdjective);
    EXPECT_FALSE(lexicon->facts("loud").durationAdjective);
    // Signals, times of day, vehicles, roads, paper.
    EXPECT_TRUE(lexicon->entryFacts({"turn", "signal"}).nounKinds & kSignal);
    EXPECT_FALSE(lexicon->facts("warning").nounKinds & kSignal);
    EXPECT_TRUE(lexicon->entryFacts({"rush", "hour"}).primaryKinds & kTime);
    EXPECT_FALSE(lexicon->facts("weekend").nounKinds & kTime);
    EXPECT_TRUE(lexicon->facts("trucks").primaryKinds & kVehicle);
    EXPECT_TRUE(lexicon->facts("freeway").primaryKinds & kWay);
    EXPECT_FALSE(lexicon->facts("web").nounKinds & (kVehicle | kWay));
    EXPECT_TRUE(lexicon->facts("sheet").nounKinds & kPaper);
}

// Words whose base form is longer than they are (an irregular form first: "lit" light, "mice" mouse), of the
// length where a fixed buffer of 256 bytes overflowed, joined by '-' or '_'.
TEST(Lexicon, LongWordsWhoseBaseIsLongerLeaveTheSentenceTyped)
{
    ASSERT_NE(Lexicon::shared(), nullptr);
    for (const QString irregular : {"lit", "led", "fed", "hid", "mice", "lice"}) {
        for (const QChar joint : {u'-', u'_'}) {
            for (const int length : {250, 251, 254, 255, 256}) {
                const QString word = irregular + joint + QString(length - irregular.size() - 1, u'a');
                const QString said = "Please send the report (" + word + ") tomorrow morning.";
                EXPECT_EQ(withoutNonSpeechMarkers(said), said) << word.size() << ' ' << word.left(8).toStdString();
                EXPECT_FALSE(isSoundAnnotation(word + " barking")) << word.left(8).toStdString();
                EXPECT_FALSE(Lexicon::shared()->facts(word).known);
                EXPECT_FALSE(Lexicon::shared()->entryFacts({word, "up"}).known);
                EXPECT_FALSE(Lexicon::shared()->entryFacts({"car", word}).known);
            }
        }
    }
}

// Any word: of any length, with any characters, of inflections stacked up; nothing is known of it, nothing breaks.
TEST(Lexicon, AnyWordGetsAnAnswer)
{
    const Lexicon *lexicon = Lexicon::shared();
    ASSERT_NE(lexicon, nullptr);
    const QString many = QString(100000, u'a');
    const QString words[] = {
        many,
        "lit-" + QString(100000, u'a'),
        QString(2000, u'-'),
        QString(2000, u'_'),
        "mice_" + QStringList(500, "mice").join(u'_'),
        QStringList(300, "pops_up").join(u'-'),
        QString::fromUtf8("voice\0s", 7),
        QString(QChar(0xd800)) + "voices",
        "%s%n%x voices",
        "\x01\x7f\t\n",
        "(voices",
        "voices(",
        "ful",
        "s",
        "ies",
        "men",
        "_ing",
        "-",
        " ",
        "",
    };
    for (const QString &word : words) {
        lexicon->facts(word);
        lexicon->entryFacts({word, word});
        lexicon->entryFacts({word, "up"});
        lexicon->entryFacts({"takes", "a", word});
        lexicon->entryFacts(QStringList(50, word));
        isSoundAnnotation(word);
        withoutNonSpeechMarkers("Send it (" + word + ") now.");
    }
    EXPECT_FALSE(lexicon->facts(many).known);
    EXPECT_TRUE(lexicon->facts("voices").noun);  // still answering
}

// The lexicon is the table built with the app: WordNet's files on the user's disk are never opened, whatever
// state they are in (a FIFO that blocks an open, a zero-filled data file, a folder for an index) or wherever
// $WNSEARCHDIR and $WNHOME point. Run in a process of its own, bounded: the lexicon starts once per process.
TEST(Lexicon, NeverReadsWordNetsFilesAtRunTime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);  // a blocked open ends the run
            QTemporaryDir database;
            const QString dir = database.path();
            const bool made = mkfifo(QFile::encodeName(dir + "/index.noun").constData(), 0600) == 0
                              && mkfifo(QFile::encodeName(dir + "/noun.exc").constData(), 0600) == 0
                              && QDir(dir).mkdir("index.verb");
            QFile data(dir + "/data.noun");
            const bool zeroed = data.open(QIODevice::WriteOnly) && data.write(QByteArray(1 << 20, '\0')) == 1 << 20;
            data.close();
            qputenv("WNSEARCHDIR", dir.toUtf8());
            qputenv("WNHOME", dir.toUtf8());
            const Lexicon *lexicon = Lexicon::shared();
            const bool fine = made && zeroed && lexicon && lexicon->facts("voices").noun
                              && (lexicon->facts("voice").nounKinds & kSound) && isSoundAnnotation("car horn honking")
                              && !isSoundAnnotation("violin lessons")
                              && withoutNonSpeechMarkers("Send it (second wind) now (dog barking).")
                                     == "Send it (second wind) now.";
            std::exit(fine ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
