#pragma once

#include "pages/recordings/RecordingLibrary.h"
#include "pages/recordings/WordSegment.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class AudioOutput;
class AudioRecorder;
class ElidingLabel;
class HighlightedTranscriptionView;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QVBoxLayout;
class RecordingPlayback;
class SymbolButton;

// The pane beside the library for one entry: its title, date and length; its transcript, with the word
// being played highlighted when the recording has timed words; for a recording of this machine a player
// and the editing of the transcription, for a cloud entry copying and sharing its text. Built for one
// entry: choose another and the page builds a new pane; the page hands it the entry again whenever the
// entry changes (a new title, a saved text or timed words, a measured length).
class RecordingDetailView : public QWidget
{
    Q_OBJECT
public:
    // `recorder` and `output` are not owned and must outlive the pane.
    RecordingDetailView(const EnhancedRecording &recording, AudioRecorder *recorder, AudioOutput *output,
                        QWidget *parent = nullptr);
    ~RecordingDetailView() override;

    const EnhancedRecording &recording() const { return m_recording; }
    // The same entry as it is now: the header, the length and the playback range follow it, and so does
    // the transcript when its stored text or timed words changed. An open editor keeps the user's text
    // (a save stores it over the new one); the position and the scroll stay. An entry of another id is
    // ignored.
    void setRecording(const EnhancedRecording &recording);
    std::optional<QString> transcriptionText() const { return m_transcriptionText; }
    bool isEditing() const { return m_isEditing; }
    QString editedTranscription() const;
    const QList<WordSegment> &segments() const { return m_segments; }
    RecordingPlayback *playback() const { return m_playback; }
    // The timed transcript while it is shown, else null.
    HighlightedTranscriptionView *highlightedTranscript() const;

    // Reads the text and the timed words again; back to the start, viewing, not playing.
    void loadRecordingData();
    // Opens the editor on the text shown, or saves the edited text and closes it.
    void toggleEditing();
    // Puts the text on the clipboard; nothing without a text.
    void copyTranscription();
    // Offers the audio file and its text (a cloud entry: its text) through the share menu.
    void shareRecording();

    // Whole seconds as "mm:ss".
    static QString formatTime(double seconds);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildCloudBar();
    QWidget *buildPlayerBar();
    void refreshHeader();
    void refreshLength();
    void refreshTranscript();
    // Reads the stored text and timed words into the pane's state.
    void readTranscript();
    void rebuildTranscript();
    void updatePosition();
    void updatePlayButton();
    void updateEditButton();

    EnhancedRecording m_recording;
    AudioRecorder *m_recorder;
    RecordingPlayback *m_playback = nullptr;

    bool m_isEditing = false;
    QString m_editedTranscription;
    QList<WordSegment> m_segments;
    std::optional<QString> m_transcriptionText;
    // The segments file as last read: the timed words are read again only when it changed.
    struct SegmentsStamp
    {
        bool outdated = false;
        qint64 size = -1;  // -1: no file
        QDateTime modified;
        bool operator==(const SegmentsStamp &) const = default;
    };
    SegmentsStamp segmentsStamp() const;
    SegmentsStamp m_segmentsStamp;

    ElidingLabel *m_title = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_durationBadge = nullptr;
    QLabel *m_durationLabel = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QVBoxLayout *m_transcriptLayout = nullptr;
    QPointer<QPlainTextEdit> m_editor;
    QPointer<QWidget> m_highlighted;
    QLabel *m_positionLabel = nullptr;
    QSlider *m_slider = nullptr;
    bool m_updatingSlider = false;
    SymbolButton *m_editButton = nullptr;
    QWidget *m_playButton = nullptr;
    SymbolButton *m_shareButton = nullptr;
    QWidget *m_cloudShareButton = nullptr;
};
