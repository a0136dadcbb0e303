// What the annotation rule costs per caption on a transcription's worker thread: starting the lexicon once
// (its word table is compiled in), a caption whose words are read for the first time, and one whose words were
// read before, against the word lists alone. Also a whole transcription's lines through
// withoutNonSpeechMarkers. Goal: well under a millisecond per caption once warm, a few milliseconds cold.
//
// Run:  ./build/bin/bench_sound_annotation
#include "dictation/Lexicon.h"
#include "dictation/SoundAnnotation.h"
#include "dictation/TranscriptionValidation.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace transcription;

namespace {

const QStringList kCaptions = {
    "shower running", "violin playing", "gate opens", "music swells", "indistinct voices", "muffled voices",
    "SPEAKING FRENCH", "wind gusting", "birds chirping in the distance", "faucet dripping", "floorboards creaking",
    "static typing", "second wind", "perfect storm", "Operation Desert Storm", "pops up on your computer",
    "acid rain", "shows up in your inbox", "car horn honking", "clears his throat", "dog barking in the next room",
    "runs on Linux", "opens in a new window", "rings a bell", "breathing room", "traffic light", "foreign aid included",
    "if you can", "see below", "speaking in foreign language", "heavy rain", "engine starts", "phone beeps twice",
    "she laughs", "knock on wood", "crashes on startup", "music room", "upbeat music", "typing", "keyboard clicking",
    "thunder rumbling", "door creaks open", "people talking in the background", "generally speaking", "cello playing",
    "garage door opens", "fan whirring", "crickets chirping", "horse neighing", "distant voices", "dramatic music",
    "rain forest", "wind farm", "budget swells", "violin lessons", "speaking Klingonese", "singing in Spanish",
};

// The process's resident memory, in kB.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, QList<double> times)
{
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (const double t : times)
        sum += t;
    std::printf("%-44s mean %8.3f ms  median %8.3f ms  max %8.3f ms  (%lld captions)\n", what, sum / times.size(),
                times.at(times.size() / 2), times.back(), static_cast<long long>(times.size()));
}

}  // namespace

int main()
{
    const long residentAtStart = residentKb();
    QElapsedTimer timer;
    timer.start();
    const Lexicon *lexicon = Lexicon::shared();
    std::printf("opening the lexicon: %.1f ms (%s)\n", msSince(timer), lexicon ? "found" : "missing");

    QList<double> cold;
    for (const QString &caption : kCaptions) {
        timer.restart();
        isSoundAnnotation(caption, lexicon);
        cold << msSince(timer);
    }
    report("first reading, with the lexicon", cold);

    constexpr int kRounds = 200;
    for (const Lexicon *which : {lexicon, static_cast<const Lexicon *>(nullptr)}) {
        QList<double> warm;
        for (const QString &caption : kCaptions) {
            timer.restart();
            for (int i = 0; i < kRounds; ++i)
                isSoundAnnotation(caption, which);
            warm << msSince(timer) / kRounds;
        }
        report(which ? "read again, with the lexicon" : "word lists alone", warm);
    }

    const QString transcription = "(keyboard clicking) Please send the report, (coughs), tomorrow morning. "
                                  "The budget (foreign aid included) rose again. (music swells) We can meet at noon.";
    timer.restart();
    for (int i = 0; i < kRounds; ++i)
        withoutNonSpeechMarkers(transcription);
    std::printf("a transcription with four asides:            %8.3f ms\n", msSince(timer) / kRounds);
    std::printf("resident memory: %ld kB at start, %ld kB after every caption was read\n", residentAtStart,
                residentKb());
    return 0;
}
