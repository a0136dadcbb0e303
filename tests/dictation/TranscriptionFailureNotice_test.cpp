/*
 * Tests turning a TranscriptionError and a resource folder into a titled notice, or into none, and
 * describing the formats lost when the primary selection is not kept. Each case pairs an input
 * with the exact text expected.
 */
#include "dictation/TextInserter.h"
#include "dictation/TranscriptionFailureNotice.h"

#include <gtest/gtest.h>

namespace {

using Kind = TranscriptionError::Kind;

TEST(TranscriptionFailureNotice, SaysWhatFailedAndWhereMissingFilesGo)
{
    struct Case
    {
        const char *name;
        TranscriptionError error;
        QString resourcesDir;
        // The empty optional means the error should produce no notice at all, as the noise case
        // expects.
        std::optional<QString> body;  // null: no notice
    };
    QString chatter;
    for (int i = 1; i <= 30; ++i)
        chatter += QString("whisper_model_load: line %1\n").arg(i);
    // A single line of 1000 characters is expected to come back as an ellipsis and its last 400
    // characters.
    const QString longLine(1000, 'x');
    // When the resource folder is known, a missing file's message names its full path under bin or
    // models. When the folder is empty, the error's own text is shown instead.
    const Case cases[] = {
        {"missing program", {Kind::whisperCliNotFound, "Bundle resources not available"}, "/opt/parlivo/share/parlivo",
         "whisper-cli not found at: /opt/parlivo/share/parlivo/bin/whisper-cli\n"
         "Put whisper-cli in /opt/parlivo/share/parlivo/bin (see the README)."},
        {"missing model", {Kind::modelNotFound, "Bundle resources not available"}, "/r",
         "Model not found at: /r/models/ggml-small.bin\nPut ggml-small.bin in /r/models (see the README)."},
        {"no resource folder", {Kind::modelNotFound, "Bundle resources not available"}, "",
         "Model not found at: Bundle resources not available"},
        {"short error", {Kind::transcriptionFailed, "error: failed to open 'a.wav'\n"}, "/r",
         "Transcription failed: error: failed to open 'a.wav'"},
        {"the end of a long error", {Kind::transcriptionFailed, chatter + "\nerror: out of memory\n\n"}, "/r",
         "Transcription failed: …whisper_model_load: line 28\nwhisper_model_load: line 29\n"
         "whisper_model_load: line 30\nerror: out of memory"},
        {"one very long line", {Kind::transcriptionFailed, longLine}, "/r", "Transcription failed: …" + QString(400, 'x')},
        {"time limit", {Kind::transcriptionFailed, "whisper-cli did not finish within 130 seconds"}, "/r",
         "Transcription failed: whisper-cli did not finish within 130 seconds"},
        {"no reason given", {Kind::transcriptionFailed, "\n", 1}, "/r",
         "Transcription failed: whisper-cli exited with status 1 and printed no reason"},
        {"could not start", {Kind::processStartFailed, "Cannot start /r/bin/whisper-cli: Permission denied"}, "/r",
         "Cannot start /r/bin/whisper-cli: Permission denied"},
        {"output not UTF-8", {Kind::invalidOutput, {}}, "/r", "Invalid output from whisper"},
        {"noise", {Kind::invalidTranscription, "Detected noise or error patterns"}, "/r", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto notice = parlivo::transcriptionFailureNotice(c.error, c.resourcesDir);
        // If one side has a notice and the other does not, this stops the test before *c.body
        // would be read.
        ASSERT_EQ(notice.has_value(), c.body.has_value());
        if (notice) {
            EXPECT_EQ(notice->title, "Transcription failed");
            EXPECT_EQ(notice->body, *c.body);
        }
    }
}

// A loss of PRIMARY alone is told as the selection's, and the lost formats by what they hold, each kind once.
TEST(TranscriptionFailureNotice, NamesTheSelectionNotKeptAndWhatItHeld)
{
    // Four of the eight targets are text forms, but the expected body names "text" only once. Each
    // kind appears a single time, in the order shown.
    const parlivo::TranscriptionFailureNotice primary = parlivo::selectionsNotKeptNotice(
        {{Selection::primary, SelectionLoss::Why::ownerStalled,
          {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8", "text/html", "image/png",
           "x-special/gnome-copied-files", "application/x-qt-image"}}});
    EXPECT_EQ(primary.title, "Selection not kept");
    EXPECT_EQ(primary.body, "The application holding the primary selection stopped sending it. Not kept: text, "
                            "formatted text, image, files or links and other data.\nThe dictated text took its place.");

    // Maps single targets to the kind word the body would use. The last entry,
    // chromium/x-web-custom-data, is expected to come back as "other data".
    const struct
    {
        const char *target;
        const char *kind;
    } kinds[] = {{"COMPOUND_TEXT", "text"},         {"text/plain", "text"},
                 {"text/rtf", "formatted text"},   {"application/rtf", "formatted text"},
                 {"text/uri-list", "files or links"}, {"text/x-moz-url", "files or links"},
                 {"image/jpeg", "image"},          {"audio/ogg", "sound"},
                 {"video/mp4", "video"},           {"chromium/x-web-custom-data", "other data"}};
    for (const auto &c : kinds)
        EXPECT_EQ(parlivo::selectionFormatKind(c.target), c.kind) << c.target;
}

}  // namespace
