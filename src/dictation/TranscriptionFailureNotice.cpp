/*
 * Turns transcription errors, recording failures and the ends of text insertions into desktop
 * notices, each a title and a body, and connects AudioRecorder and TextInserter signals so those
 * notices reach a DesktopNotifier. The builder functions only compute a
 * TranscriptionFailureNotice, and each notify function connects a signal to a lambda that builds
 * one and calls notifier.notify. notifyInsertions shares one handle between two lambdas, so the
 * notice for a text left on the clipboard can be withdrawn when a newer one is left or the old one
 * is settled. Every lambda captures the notifier by reference, so the notifier must outlive the
 * recorder or inserter whose signals it receives.
 */
#include "dictation/TranscriptionFailureNotice.h"

#include "dictation/AudioRecorder.h"
#include "dictation/TextInserter.h"
#include "platform/DesktopNotifier.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// whisper-cli writes its progress to standard error as well: the error itself is at the end.
constexpr int kErrorLines = 4;
// Caps the length of the kept tail, since even four lines can be long; the end is kept because the
// error comes last.
constexpr int kErrorCharacters = 400;

// Keeps the trimmed non-blank lines, then only the last kErrorLines of them, then only the last
// kErrorCharacters characters, and prefixes an ellipsis if either cut dropped anything. For
// example, six non-blank lines give lines three to six with a leading ellipsis, while text that is
// empty or blank gives an empty string with no ellipsis, which the caller replaces with its own
// reason.
QString lastLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    bool cut = lines.size() > kErrorLines;
    // qMax keeps all lines when there are fewer than kErrorLines, since mid(0) takes the whole
    // list.
    QString out = lines.mid(qMax(0, lines.size() - kErrorLines)).join(QLatin1Char('\n'));
    if (out.size() > kErrorCharacters) {
        out = out.right(kErrorCharacters);
        cut = true;
    }
    return cut ? QStringLiteral("…") + out : out;
}

}  // namespace

namespace parlivo {

// Gives no notice for an invalid transcription. A missing program or model gets the full path
// where it was looked for, whisper-cli failures get the tail of the program's output, and every
// other kind gets the error's own description.
std::optional<TranscriptionFailureNotice> transcriptionFailureNotice(const TranscriptionError &error,
                                                                     const QString &resourcesDir)
{
    const QString title = QStringLiteral("Transcription failed");
    using Kind = TranscriptionError::Kind;
    switch (error.kind) {
    case Kind::invalidTranscription:
        // Without a notice, notifyTranscriptionFailure shows nothing for this kind.
        return std::nullopt;
    case Kind::whisperCliNotFound:
    case Kind::modelNotFound: {
        // With no resources folder known there is no path to point at, so the plain description is
        // used.
        if (resourcesDir.isEmpty())
            return TranscriptionFailureNotice{title, error.description()};
        const bool program = error.kind == Kind::whisperCliNotFound;
        // For example, resourcesDir "/res" with whisperCliNotFound gives folder "/res/bin" and
        // file "whisper-cli", and the body ends "Put whisper-cli in /res/bin (see the README).".
        // On Windows, toNativeSeparators turns the slashes into backslashes.
        const QString folder = QDir::toNativeSeparators(resourcesDir + (program ? "/bin" : "/models"));
        const QString file = program ? QStringLiteral("whisper-cli") : QStringLiteral("ggml-small.bin");
        // The transcriber names a file it did not find only as missing from the resources: say where it looked.
        const TranscriptionError located{error.kind, folder + QDir::separator() + file};
        return TranscriptionFailureNotice{title, located.description() + QStringLiteral("\nPut ") + file
                                                     + QStringLiteral(" in ") + folder
                                                     + QStringLiteral(" (see the README).")};
    }
    case Kind::transcriptionFailed: {
        // The payload holds what whisper-cli printed, progress included; lastLines keeps only its
        // end.
        QString reason = lastLines(error.payload);
        // The program's own words, when it left any; otherwise at least which program failed and how.
        if (reason.isEmpty())
            reason = error.exitStatus != 0 ? QStringLiteral("whisper-cli exited with status %1 and printed no reason")
                                                 .arg(error.exitStatus)
                                           : QStringLiteral("whisper-cli gave no reason");
        return TranscriptionFailureNotice{title, QStringLiteral("Transcription failed: ") + reason};
    }
    case Kind::invalidOutput:
    case Kind::processStartFailed:
        return TranscriptionFailureNotice{title, error.description()};
    }
    // Reached only for a kind value outside the cases above.
    return TranscriptionFailureNotice{title, error.description()};
}

void notifyTranscriptionFailure(DesktopNotifier &notifier, const TranscriptionError &error,
                                const QString &resourcesDir)
{
    if (const std::optional<TranscriptionFailureNotice> notice = transcriptionFailureNotice(error, resourcesDir))
        notifier.notify(notice->title, notice->body);
}

TranscriptionFailureNotice recordingWriteFailureNotice(const QString &reason)
{
    return TranscriptionFailureNotice{QStringLiteral("Recording stopped"),
                                      QStringLiteral("The recording could not be written: ") + reason
                                          + QStringLiteral("\nWhat was recorded until then is kept.")};
}

TranscriptionFailureNotice recordingInputLostNotice(const QString &reason)
{
    return TranscriptionFailureNotice{QStringLiteral("Recording stopped"),
                                      QStringLiteral("The microphone was lost: ") + reason
                                          + QStringLiteral("\nWhat was recorded until then is kept.")};
}

// The connection uses the recorder as its context, so it is dropped when the recorder is
// destroyed.
void notifyRecordingInputLosses(AudioRecorder &recorder, DesktopNotifier &notifier)
{
    QObject::connect(&recorder, &AudioRecorder::recordingInputLost, &recorder, [&notifier](const QString &reason) {
        const TranscriptionFailureNotice notice = recordingInputLostNotice(reason);
        notifier.notify(notice.title, notice.body);
    });
}

TranscriptionFailureNotice recordingStartFailureNotice(const QString &reason)
{
    // An empty reason is replaced by a generic sentence, so the body never starts with a bare
    // newline.
    const QString why = reason.isEmpty() ? QStringLiteral("The microphone could not be started.") : reason;
    return TranscriptionFailureNotice{QStringLiteral("Recording could not start"),
                                      why + QStringLiteral("\nNothing was recorded.")};
}

TranscriptionFailureNotice unconfirmedPasteNotice()
{
    return TranscriptionFailureNotice{
        QStringLiteral("Text left on the clipboard"),
        QStringLiteral("The application in front did not take the dictated text. It is on the clipboard: paste it "
                       "where you want it (Ctrl+V, or Shift+Insert in a terminal).")};
}

// Maps a selection target to a kind the user understands. The target is trimmed and lowercased,
// and any parameters after ';' are dropped. The order of the tests matters: "text/uri-list" and
// types containing "url" must be matched before the general "text/" test, or they would count as
// formatted text. For example, "text/plain;charset=utf-8" gives "text", "text/x-moz-url" gives
// "files or links", "application/rtf" gives "formatted text", and "application/x-foo" gives "other
// data".
QString selectionFormatKind(const QString &target)
{
    const QString t = target.trimmed().toLower();
    const QString mime = t.section(QLatin1Char(';'), 0, 0).trimmed();
    static const QStringList plain{"utf8_string", "string", "text", "compound_text", "c_string", "text/plain"};
    if (plain.contains(mime) || mime.startsWith(QLatin1String("text/plain")))
        return QStringLiteral("text");
    if (mime == QLatin1String("text/uri-list") || mime.endsWith(QLatin1String("copied-files")) ||
        mime.contains(QLatin1String("url")))
        return QStringLiteral("files or links");
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("sound");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (mime.startsWith(QLatin1String("text/")) || mime.contains(QLatin1String("rtf")))
        return QStringLiteral("formatted text");
    return QStringLiteral("other data");
}

namespace {

// The kinds of content the lost formats held, in the user's words, each once: "text, formatted text and image".
QString kindList(const QStringList &formats)
{
    // Kinds keep the order in which they first appear, and repeats are dropped. For example,
    // UTF8_STRING, text/html, image/png and STRING give "text, formatted text and image".
    QStringList kinds;
    for (const QString &format : formats) {
        const QString kind = selectionFormatKind(format);
        if (!kinds.contains(kind))
            kinds << kind;
    }
    // Joining zero kinds gives an empty string and joining one gives that kind, so no "and"
    // appears.
    if (kinds.size() < 2)
        return kinds.join(QString());
    return kinds.mid(0, kinds.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + kinds.last();
}

}  // namespace

namespace {

// A line for each loss, and whether the dictated text went over any of them.
QStringList lossLines(const QList<SelectionLoss> &losses, bool *pastedOver)
{
    // pastedOver starts false and becomes true once any loss has a reason other than notPutBack. A
    // notPutBack loss alone does not say that the text went over the selection.
    QStringList lines;
    *pastedOver = false;
    for (const SelectionLoss &loss : losses) {
        const bool isClipboard = loss.which == Selection::clipboard;
        const QString name = isClipboard ? QStringLiteral("clipboard") : QStringLiteral("primary selection");
        // The list of formats not kept is appended only when the loss names some formats.
        const QString lost =
            loss.formats.isEmpty() ? QString() : QStringLiteral(" Not kept: ") + kindList(loss.formats) + ".";
        // A copy made while an older one was being kept: the line says so.
        const QString holder = loss.afterChange ? QStringLiteral("The %1 changed hands while it was being kept, and "
                                                                 "the application holding the new copy")
                                                      .arg(name)
                                                : QStringLiteral("The application holding the %1").arg(name);
        switch (loss.why) {
        case SelectionLoss::Why::ownerSilent:
            // An owner that never answered sent nothing, so this line carries no list of formats.
            lines << holder + QStringLiteral(" did not answer: nothing of it could be kept.");
            break;
        case SelectionLoss::Why::ownerStalled:
            lines << holder + QStringLiteral(" stopped sending it.") + lost;
            break;
        case SelectionLoss::Why::tooLarge:
            // The limit is shown in whole megabytes, by integer division of kMaxSaveBytes.
            lines << (loss.afterChange ? QStringLiteral("The %1 changed hands while it was being kept, and the new "
                                                        "copy held more than %2 MB, too much to keep.")
                                       : QStringLiteral("The %1 held more than %2 MB, too much to keep."))
                                 .arg(name)
                                 .arg(PasteSelections::kMaxSaveBytes / (1024 * 1024)) +
                         lost;
            break;
        case SelectionLoss::Why::notPutBack:
            lines << QStringLiteral("What the %1 held before the dictation could not be put back.").arg(name);
            break;
        case SelectionLoss::Why::serverHeld:
            // The hold limit is shown in whole seconds, by integer division of kMaxServerHoldMs.
            lines << QStringLiteral("Another program held the X server for more than %1 s, so what the %2 held "
                                    "before the dictation could not be put back.")
                                 .arg(PasteSelections::kMaxServerHoldMs / 1000)
                                 .arg(name) +
                         lost;
            break;
        case SelectionLoss::Why::keptChanging:
            lines << QStringLiteral("The %1 changed hands again and again while it was being kept: its newest copy "
                                    "could not be kept.")
                         .arg(name);
            break;
        }
        *pastedOver = *pastedOver || loss.why != SelectionLoss::Why::notPutBack;
    }
    return lines;
}

// Why a dictation could not be typed, in the user's words.
QString notTypedLine(InsertionEnd::Why why)
{
    // The none case, and any value outside the switch, fall through to the generic sentence at the
    // end.
    switch (why) {
    case InsertionEnd::Why::fieldSilent:
        return QStringLiteral("The field did not answer after the text was written into it: it may or may not hold "
                              "it.");
    case InsertionEnd::Why::noKeys:
        return QStringLiteral("Keys can't be sent to other applications on this display.");
    case InsertionEnd::Why::keysFailed:
        return QStringLiteral("The paste keys could not be sent.");
    case InsertionEnd::Why::notTaken:
        return QStringLiteral("The clipboard could not be taken for the paste.");
    case InsertionEnd::Why::serverHeld:
        return QStringLiteral("Another program held the X server for more than %1 s, so nothing could be pasted.")
            .arg(PasteSelections::kMaxServerHoldMs / 1000);
    case InsertionEnd::Why::keptChanging:
        return QStringLiteral("The clipboard kept changing hands: other programs took it back each time the text was "
                              "put there.");
    case InsertionEnd::Why::unread:
        return QStringLiteral("The application in front did not take the dictated text, and another program has "
                              "taken the clipboard since.");
    case InsertionEnd::Why::none:
        break;
    }
    return QStringLiteral("The dictated text could not be typed.");
}

}  // namespace

// The title says "Clipboard" if any loss is of the clipboard, and "Selection" only when every loss
// is of PRIMARY. The closing line about the dictated text is added when lossLines reports that the
// text went over a selection.
TranscriptionFailureNotice selectionsNotKeptNotice(const QList<SelectionLoss> &losses)
{
    bool pastedOver = false;
    QStringList lines = lossLines(losses, &pastedOver);
    const bool clipboard = std::any_of(losses.begin(), losses.end(),
                                       [](const SelectionLoss &loss) { return loss.which == Selection::clipboard; });
    if (pastedOver)
        lines << QStringLiteral("The dictated text took its place.");
    return TranscriptionFailureNotice{clipboard ? QStringLiteral("Clipboard not kept")
                                                : QStringLiteral("Selection not kept"),
                                      lines.join(QLatin1Char('\n'))};
}

// A typed dictation with no focus change and no losses returns no notice, so nothing is shown. A
// typed one with a focus change gets its own title, with any loss lines appended to the body. An
// untyped one is described either as a left paste or by its reason, and its loss lines are added
// from lossLines directly.
std::optional<TranscriptionFailureNotice> insertionEndNotice(const InsertionEnd &end)
{
    const QString moved = QStringLiteral("Another window came in front while the dictation was being pasted");
    if (end.result == InsertionEnd::Result::typed) {
        if (!end.focusMoved)
            return end.losses.isEmpty() ? std::nullopt : std::optional(selectionsNotKeptNotice(end.losses));
        TranscriptionFailureNotice notice{QStringLiteral("Dictation typed into another window"),
                                          moved + QStringLiteral(": the text went into it.")};
        if (!end.losses.isEmpty())
            notice.body += QLatin1Char('\n') + selectionsNotKeptNotice(end.losses).body;
        return notice;
    }
    QStringList lines;
    TranscriptionFailureNotice notice;
    // A result of left whose text is no longer on the clipboard falls to the branch below, which
    // gives the reason and says the text is on the recordings page.
    if (end.result == InsertionEnd::Result::left && end.onClipboard) {
        notice = unconfirmedPasteNotice();
        lines << notice.body;
    } else {
        // A field that did not answer may hold the text after all.
        notice.title = end.why == InsertionEnd::Why::fieldSilent ? QStringLiteral("Dictation not confirmed")
                                                                 : QStringLiteral("Dictation not typed");
        lines << notTypedLine(end.why);
        lines << (end.onClipboard ? QStringLiteral("It is on the clipboard: paste it where you want it (Ctrl+V, or "
                                                   "Shift+Insert in a terminal).")
                                  : QStringLiteral("It is kept in the recordings page."));
    }
    // The focus change is put first, before the reason and the losses.
    if (end.focusMoved)
        lines.prepend(moved + QLatin1Char('.'));
    bool pastedOver = false;
    // lossLines is called here instead of selectionsNotKeptNotice, so the title chosen above stays
    // and the closing line can depend on onClipboard.
    const QStringList lost = lossLines(end.losses, &pastedOver);
    if (!lost.isEmpty()) {
        lines << lost;
        // Said only while it is there: a clipboard taken back since holds another program's copy.
        if (pastedOver && end.onClipboard)
            lines << QStringLiteral("The dictated text took its place.");
    }
    notice.body = lines.join(QLatin1Char('\n'));
    return notice;
}

void notifyInsertions(TextInserter &inserter, DesktopNotifier &notifier)
{
    // One text is left at a time: a newer one takes the older one's place on the clipboard, and a late read
    // takes its notice back.
    auto left = std::make_shared<DesktopNotifier::Handle>(0);
    // Zero in the shared handle means no left notice is shown. Because the handle is held by a
    // shared_ptr, both lambdas see the same value for as long as either connection exists.
    QObject::connect(&inserter, &TextInserter::insertionEnded, &inserter, [&notifier, left](const InsertionEnd &end) {
        const std::optional<TranscriptionFailureNotice> notice = insertionEndNotice(end);
        // An older left notice is withdrawn before the new one is shown, so at most one text is
        // announced as left at a time.
        if (end.result == InsertionEnd::Result::left && *left)
            notifier.withdraw(std::exchange(*left, 0));
        if (!notice)
            return;
        const DesktopNotifier::Handle shown = notifier.notify(notice->title, notice->body);
        // Only a plain left notice is remembered for withdrawal. One that also reports losses or a
        // focus change stays on screen after a late read.
        if (end.result == InsertionEnd::Result::left && end.onClipboard && end.losses.isEmpty() && !end.focusMoved)
            *left = shown;
    });
    // After a late read, or after the quit put back the old content, the text is no longer left,
    // so its notice is withdrawn and the handle goes back to zero.
    QObject::connect(&inserter, &TextInserter::unconfirmedPasteSettled, &inserter, [&notifier, left] {
        if (*left)
            notifier.withdraw(std::exchange(*left, 0));
    });
    QObject::connect(&inserter, &TextInserter::selectionsNotKept, &inserter,
                     [&notifier](const QList<SelectionLoss> &losses) {
                         const TranscriptionFailureNotice notice = selectionsNotKeptNotice(losses);
                         notifier.notify(notice.title, notice.body);
                     });
}

void notifyRecordingWriteFailures(AudioRecorder &recorder, DesktopNotifier &notifier)
{
    QObject::connect(&recorder, &AudioRecorder::recordingWriteFailed, &recorder, [&notifier](const QString &reason) {
        const TranscriptionFailureNotice notice = recordingWriteFailureNotice(reason);
        notifier.notify(notice.title, notice.body);
    });
}

namespace {

// The body names only the recording's file name, not its folder. For example, "The text of " with
// "/rec/a.wav" gives "The text of a.wav could not be saved: " followed by the reason.
TranscriptionFailureNotice notSavedNotice(const QString &title, const QString &what, const QString &recordingPath,
                                          const QString &reason)
{
    return TranscriptionFailureNotice{
        title, what + QFileInfo(recordingPath).fileName() + QStringLiteral(" could not be saved: ") + reason
                   + QStringLiteral("\nParlivo keeps it and saves it again once there is room; it is lost if "
                                    "Parlivo quits before then.")};
}

}  // namespace

TranscriptionFailureNotice transcriptionSaveFailureNotice(const QString &recordingPath, const QString &reason)
{
    return notSavedNotice(QStringLiteral("Transcription not saved"), QStringLiteral("The text of "), recordingPath,
                          reason);
}

TranscriptionFailureNotice titleSaveFailureNotice(const QString &recordingPath, const QString &reason)
{
    return notSavedNotice(QStringLiteral("Title not saved"), QStringLiteral("The title of "), recordingPath, reason);
}

void notifyTitleSaveFailures(AudioRecorder &recorder, DesktopNotifier &notifier)
{
    QObject::connect(&recorder, &AudioRecorder::metadataSaveFailed, &recorder,
                     [&notifier](const QString &recordingPath, const QString &reason) {
                         const TranscriptionFailureNotice notice = titleSaveFailureNotice(recordingPath, reason);
                         notifier.notify(notice.title, notice.body);
                     });
}

// The connection is dropped when the recorder is destroyed, because the recorder is its context
// object.
void notifyTranscriptionSaveFailures(AudioRecorder &recorder, DesktopNotifier &notifier)
{
    QObject::connect(&recorder, &AudioRecorder::transcriptionSaveFailed, &recorder,
                     [&notifier](const QString &recordingPath, const QString &reason) {
                         const TranscriptionFailureNotice notice = transcriptionSaveFailureNotice(recordingPath, reason);
                         notifier.notify(notice.title, notice.body);
                     });
}

}  // namespace parlivo
