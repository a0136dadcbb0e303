// The app as built where WordNet's database is missing: the same code with an empty word table
// (tools/lexicon's parlivo_lexicon_table_empty, linked ahead of the app's own table).
#include "dictation/Lexicon.h"
#include "dictation/LexiconTable.h"
#include "dictation/SoundAnnotation.h"
#include "dictation/TranscriptionValidation.h"

#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace transcription;

namespace {

// Without the lexicon the word lists alone decide, as they did before it, and the log says so once. Run in a
// process of its own: the lexicon starts once per process.
TEST(SoundAnnotationWithoutLexicon, TheWordListsDecideAndTheLogSaysSoOnce)
{
    ASSERT_EQ(lexiconTable().entryCount, 0u) << "linked with the app's table, not the empty one";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testutil::LogCapture log;
            const QString said = "Send it (shower running) now (second wind) please (SPEAKING FRENCH).";
            const QString kept = withoutNonSpeechMarkers(said);
            const QString again = withoutNonSpeechMarkers(said);
            const QStringList expectedLog = {"⚠️ No English lexicon (WordNet) at " + Lexicon::searchDirectory()
                                             + " when the app was built: sound annotations are judged by the "
                                               "built-in word lists only"};
            const bool fine = Lexicon::shared() == nullptr && isSoundAnnotation("car horn honking")
                              && !isSoundAnnotation("music room")
                              && kept == "Send it (shower running) now please (SPEAKING FRENCH)." && again == kept
                              && log.lines() == expectedLog && !Lexicon::searchDirectory().isEmpty();
            if (!fine)
                std::fprintf(stderr, "kept: %s\nlog: %s\n", qPrintable(kept), qPrintable(log.lines().join('|')));
            std::exit(fine ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
