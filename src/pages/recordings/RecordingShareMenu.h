#pragma once

#include <QPoint>
#include <QString>
#include <QUrl>

#include <optional>

class QMenu;
class QMimeData;
class QWidget;

// What Linux offers in place of a share picker: copying to the clipboard and writing an e-mail.
struct RecordingShareItems
{
    std::optional<QString> filePath;  // an audio file
    std::optional<QString> text;      // a transcription
    QString subject;                  // the e-mail's subject

    bool isEmpty() const { return !filePath && !text; }
};

namespace recordings {

// The clipboard contents: the file as a file URL (file managers paste it) and, as text, the transcription
// when it is not empty, else the file's path.
QMimeData *shareMimeData(const RecordingShareItems &items);

// A "mailto:" address with the subject on one line and, as the body, the text followed by the file's path
// (an e-mail address cannot carry an attachment). Every value is percent-encoded.
QUrl shareMailtoUrl(const RecordingShareItems &items);

// Pops up the menu ("Copy", "Email") at `globalPos`, or under `anchor` when no position is given. Returns
// null, showing nothing, when there is nothing to share or `anchor` is not on a visible window. The menu
// deletes itself when closed.
QMenu *showShareMenu(const RecordingShareItems &items, QWidget *anchor, std::optional<QPoint> globalPos = {});

}  // namespace recordings
