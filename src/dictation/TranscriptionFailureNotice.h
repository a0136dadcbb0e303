#pragma once

#include "dictation/WhisperTranscriber.h"

#include <QString>

#include <optional>

class AudioRecorder;
class TextInserter;
struct SelectionLoss;
struct InsertionEnd;
class DesktopNotifier;

namespace parlivo {

struct TranscriptionFailureNotice
{
    QString title;
    QString body;
    bool operator==(const TranscriptionFailureNotice &) const = default;
};

// What the user is told when a recording could not be transcribed: the transcriber's error and, for a missing
// program or model, where it was looked for and the folder to put it in (under `resourcesDir`, the
// transcriber's resource folder). A text refused as noise or invention tells nothing (there was nothing to
// transcribe).
std::optional<TranscriptionFailureNotice> transcriptionFailureNotice(const TranscriptionError &error,
                                                                     const QString &resourcesDir);

// Shows the notice for `error`, if it has one.
void notifyTranscriptionFailure(DesktopNotifier &notifier, const TranscriptionError &error,
                                const QString &resourcesDir);

// What the user is told when a recording stopped because its audio could not be written (`reason` is the
// system's, e.g. "No space left on device"). What was written before is kept.
TranscriptionFailureNotice recordingWriteFailureNotice(const QString &reason);

// What the user is told when a recording stopped because the microphone was lost (`reason` names how, e.g.
// the sound server went away). What was recorded before is kept.
TranscriptionFailureNotice recordingInputLostNotice(const QString &reason);

// Shows that notice whenever `recorder` stops a recording whose microphone was lost, for as long as both live.
void notifyRecordingInputLosses(AudioRecorder &recorder, DesktopNotifier &notifier);

// What the user is told when a dictation's recording could not start (`reason` names why).
TranscriptionFailureNotice recordingStartFailureNotice(const QString &reason);

// Shows that notice whenever `recorder` stops a recording it could not write, for as long as both live.
void notifyRecordingWriteFailures(AudioRecorder &recorder, DesktopNotifier &notifier);

// What the user is told when the text of a recording could not be stored (`reason` names the file and the
// system's reason): the text is kept in memory and saved again later.
TranscriptionFailureNotice transcriptionSaveFailureNotice(const QString &recordingPath, const QString &reason);

// Shows that notice whenever `recorder` could not store a text, for as long as both live.
void notifyTranscriptionSaveFailures(AudioRecorder &recorder, DesktopNotifier &notifier);

// What the user is told when the title of a recording could not be stored (`reason` names the file and the
// system's reason): the title is kept in memory and saved again later.
TranscriptionFailureNotice titleSaveFailureNotice(const QString &recordingPath, const QString &reason);

// Shows that notice whenever `recorder` could not store a recording's metadata alone (a new title), for as
// long as both live.
void notifyTitleSaveFailures(AudioRecorder &recorder, DesktopNotifier &notifier);

// What the user is told when the application in front did not read a paste: the text is on the clipboard.
TranscriptionFailureNotice unconfirmedPasteNotice();

// What a selection format (an X target: "UTF8_STRING", "text/html", "image/png") holds, in the user's words:
// "text", "formatted text", "image", "files or links", "sound", "video" or "other data".
QString selectionFormatKind(const QString &target);

// What the user is told when a paste went on over content of the clipboard (or PRIMARY) that could not be
// kept, or when what was kept could not be put back.
TranscriptionFailureNotice selectionsNotKeptNotice(const QList<SelectionLoss> &losses);

// What the user is told of how a dictation ended: nothing when it was typed and nothing was lost; otherwise why
// it was not typed and where the words are (on the clipboard only when it holds them; in the recordings page
// always), another window coming in front, and what the selections lost.
std::optional<TranscriptionFailureNotice> insertionEndNotice(const InsertionEnd &end);

// Shows one notification for each dictation `inserter` ends with something to tell, takes back the one for a text
// left on the clipboard once it is no longer left there, and tells a later put-back that failed; for as long as
// both live.
void notifyInsertions(TextInserter &inserter, DesktopNotifier &notifier);

}  // namespace parlivo
