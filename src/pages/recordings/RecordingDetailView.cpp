/*
 * Builds and keeps current the detail pane for one recording: a header, a scrolling transcript
 * area, and a bottom bar that is a player for a local entry or Copy and Share buttons for a cloud
 * entry. readTranscript loads the text, the timed words and a stamp of the segments file into the
 * pane's state. rebuildTranscript turns that state into one widget: an editor, a highlighted view,
 * a plain view or a placeholder. updatePosition pushes the playback time to the label, the slider
 * and the highlighted view. setRecording goes through refreshTranscript, which compares against
 * what was last read and rebuilds only on a real change.
 */
#include "pages/recordings/RecordingDetailView.h"

#include "dictation/AudioRecorder.h"
#include "dictation/RecordingFiles.h"
#include "pages/recordings/HighlightedTranscriptionView.h"
#include "pages/recordings/PlainTranscriptView.h"
#include "pages/recordings/RecordingPlayback.h"
#include "pages/recordings/RecordingShareMenu.h"
#include "pages/recordings/RecordingsStyle.h"
#include "platform/AppAccentColor.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

using namespace recordings;
using style::TextStyle;

namespace {

// Both the position and the duration labels get this fixed width, so the slider's length does not
// change as their digits change.
constexpr int kPositionLabelWidth = 45;
// Passed to PlainTranscriptView as the extra space between lines, in pixels.
constexpr int kTranscriptLineSpacing = 6;

// Makes a fixed-size label with a rounded, coloured background. Stylesheet padding takes the
// vertical value first and the horizontal one second, hence padY before padX. HexArgb keeps the
// alpha, as in the 20% gray of the language badge.
QLabel *badge(const QString &text, const QFont &font, const QColor &foreground, const QColor &background,
              int padX, int padY, int radius, QWidget *parent)
{
    auto *label = plainLabel(text, font, foreground, parent);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: %4px %5px; }")
                             .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb))
                             .arg(radius)
                             .arg(padY)
                             .arg(padX));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// A plain horizontal line, drawn in the palette's WindowText colour at 15% opacity.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    palette.setColor(QPalette::WindowText, c);
    line->setPalette(palette);
    return line;
}

// True only when both lists have the same length and every pair matches in text, start and end.
// The four-iterator std::equal checks the lengths; two empty lists compare equal.
bool sameWords(const QList<WordSegment> &a, const QList<WordSegment> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const WordSegment &x, const WordSegment &y) {
        return x.text == y.text && x.start == y.start && x.end == y.end;
    });
}

}  // namespace

RecordingDetailView::RecordingDetailView(const EnhancedRecording &recording, AudioRecorder *recorder,
                                         AudioOutput *output, QWidget *parent)
    : QWidget(parent), m_recording(recording), m_recorder(recorder)
{
    setObjectName(QStringLiteral("recordingDetail"));
    // Created before any bar is built, because buildPlayerBar connects to it and reads its state,
    // and refreshLength sets its duration.
    m_playback = new RecordingPlayback(output, recording.url, recording.duration, this);
    fillBackground(this, recordings::windowBackground());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header creates m_title, which refreshHeader below needs.
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("transcriptArea"));
    // A stop of the Tab chain, for scrolling from the keyboard; the transcript inside has a name of its own.
    m_scrollArea->setAccessibleName(QStringLiteral("Transcript area"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("transcriptContent"));
    m_transcriptLayout = new QVBoxLayout(content);
    m_transcriptLayout->setContentsMargins(24, 24, 24, 24);
    m_transcriptLayout->setSpacing(16);
    m_scrollArea->setWidget(content);
    fillBackground(content, recordings::windowBackground());
    layout->addWidget(m_scrollArea, 1);

    layout->addWidget(divider(this));
    // Only the player bar creates the slider, the labels and the edit, play and share buttons; for
    // a cloud entry those pointers stay null, which is why later methods check them.
    layout->addWidget(m_recording.isCloud ? buildCloudBar() : buildPlayerBar());

    connect(m_playback, &RecordingPlayback::currentTimeChanged, this, &RecordingDetailView::updatePosition);
    connect(m_playback, &RecordingPlayback::isPlayingChanged, this, &RecordingDetailView::updatePlayButton);

    // Texts and the slider range are set first; loadRecordingData then reads the transcript,
    // builds its widget and sets the position.
    refreshHeader();
    refreshLength();
    loadRecordingData();
}

void RecordingDetailView::setRecording(const EnhancedRecording &recording)
{
    // Guards the pane against being handed another entry: it stays tied to the recording it was
    // built for.
    if (recording.id != m_recording.id)
        return;
    m_recording = recording;
    refreshHeader();
    refreshLength();
    refreshTranscript();
}

// Reads only the text and the file stamp, which is cheap. If both match what was last read,
// nothing happens; otherwise everything is read again, but the widget is rebuilt only when the
// shown text or words really differ. For example, if the segments file is rewritten with the same
// words, the stamp differs, sameWords is true, and the view with its scroll stays.
void RecordingDetailView::refreshTranscript()
{
    const std::optional<QString> text =
        m_recording.isCloud ? m_recording.transcription : m_recorder->loadTranscription(m_recording.url);
    if (text == m_transcriptionText && segmentsStamp() == m_segmentsStamp)
        return;
    // Snapshot taken before readTranscript overwrites the state, so the comparison below is
    // against what is on screen.
    const std::optional<QString> shownText = m_transcriptionText;
    const QList<WordSegment> shownSegments = m_segments;
    readTranscript();
    // An edit in progress wins: the editor keeps the user's text, and saving stores it over the new one.
    if (m_isEditing)
        return;
    // While the editor is closed, the edit buffer follows the stored text.
    m_editedTranscription = m_transcriptionText.value_or(QString());
    if (m_transcriptionText == shownText && sameWords(m_segments, shownSegments))
        return;
    // The position stays where it is: the audio is the same.
    rebuildTranscript();
    updatePosition();
}

RecordingDetailView::SegmentsStamp RecordingDetailView::segmentsStamp() const
{
    SegmentsStamp stamp;
    // A cloud entry gets the default stamp (not outdated, size -1, null date), so every stamp
    // compares equal and only its text decides a refresh.
    if (m_recording.isCloud)
        return stamp;
    stamp.outdated = m_recorder->segmentsOutdated(m_recording.url);
    const QFileInfo file(parlivo::sideFilePath(m_recording.url, QStringLiteral("segments")));
    // Without the file, size stays -1 and the date null, so creating or deleting the file changes
    // the stamp.
    if (file.exists()) {
        stamp.size = file.size();
        stamp.modified = file.lastModified();
    }
    return stamp;
}

void RecordingDetailView::readTranscript()
{
    // Cleared first, so an outdated or unreadable segments file leaves no words and the plain view
    // is used.
    m_segments.clear();
    // The stamp is taken together with the read, so refreshTranscript compares against the file
    // state this read saw.
    m_segmentsStamp = segmentsStamp();
    if (m_recording.isCloud) {
        m_transcriptionText = m_recording.transcription;
        return;
    }
    m_transcriptionText = m_recorder->loadTranscription(m_recording.url);
    if (m_segmentsStamp.outdated) {
        // The text was changed after its words were timed: shown plain.
    } else if (const auto entries = m_recorder->loadSegments(m_recording.url)) {
        // Turns the stored entries into the word list the highlighted view plays along with.
        m_segments = buildWordSegments(*entries);
    }
}

void RecordingDetailView::refreshHeader()
{
    // singleLineTitle keeps the title to one line; the ElidingLabel shortens it to fit.
    m_title->setFullText(singleLineTitle(m_recording.displayTitle()));
    // m_fileName exists only for a local entry.
    if (m_fileName)
        m_fileName->setVisible(m_recording.title && !m_recording.title->isEmpty());
}

void RecordingDetailView::refreshLength()
{
    m_playback->setDuration(m_recording.duration);
    if (m_durationBadge) {
        m_durationBadge->setText(m_recording.formattedDuration());
        // Hidden at a length of 0, where the formatted text would mean nothing.
        m_durationBadge->setVisible(m_recording.duration > 0);
    }
    if (m_durationLabel)
        m_durationLabel->setText(m_recording.formattedDuration());
    if (m_slider) {
        // The flag makes the valueChanged handler skip, so a value clamped by the new range does
        // not seek the player. The range is in milliseconds and at least 1 s: a length of 0 gives
        // 0..1000, and 83.4 s gives 0..83400.
        m_updatingSlider = true;
        m_slider->setRange(0, int(qMax(m_recording.duration, 1.0) * 1000));
        m_updatingSlider = false;
        // Puts the slider value back in line with the playback time inside the new range.
        updatePosition();
    }
}

RecordingDetailView::~RecordingDetailView()
{
    // Playback is stopped when the pane goes, including the replacement when another entry is
    // chosen.
    m_playback->stopPlayback();
}

QWidget *RecordingDetailView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("detailHeader"));
    fillBackground(header, style::controlBackground());
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new ElidingLabel(header);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setFont(style::font(TextStyle::title2, QFont::Bold));
    titleRow->addWidget(m_title, 1);
    if (m_recording.isCloud) {
        // A disabled symbol button serves only as a marker: it shows the cloud sign and takes no
        // clicks.
        auto *cloud = new SymbolButton(QStringLiteral("cloud.fill"), appAccentColor(), 14, header);
        cloud->setObjectName(QStringLiteral("cloudSymbol"));
        cloud->setAccessibleName(QStringLiteral("Cloud recording"));
        cloud->setEnabled(false);
        titleRow->addWidget(cloud);
    }
    column->addLayout(titleRow);

    if (!m_recording.isCloud) {
        // Shown while the entry has a title of its own.
        m_fileName = plainLabel(QFileInfo(m_recording.url).completeBaseName(), style::font(TextStyle::caption),
                                style::secondaryLabel(), header);
        m_fileName->setObjectName(QStringLiteral("detailFileName"));
        column->addWidget(m_fileName);
    }

    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(8);
    // Shown in local time with a fixed pattern; QLocale supplies the month name.
    auto *date = plainLabel(QLocale().toString(m_recording.date.toLocalTime(), QStringLiteral("MMM d, yyyy HH:mm")),
                            style::font(TextStyle::caption), style::secondaryLabel(), header);
    date->setObjectName(QStringLiteral("detailDate"));
    dateRow->addWidget(date);
    // The language badge appears only for a cloud entry with a non-empty detected language,
    // written in upper case.
    if (m_recording.isCloud && m_recording.detectedLanguage && !m_recording.detectedLanguage->isEmpty()) {
        QColor gray = style::gray();
        gray.setAlphaF(0.2f);
        auto *language = badge(m_recording.detectedLanguage->toUpper(), style::font(TextStyle::caption2, QFont::Medium),
                               style::secondaryLabel(), gray, 6, 2, 4, header);
        language->setObjectName(QStringLiteral("languageBadge"));
        dateRow->addWidget(language);
    }
    dateRow->addStretch(1);
    column->addLayout(dateRow);
    row->addLayout(column, 1);

    if (!m_recording.isCloud) {
        // Shown while the length is known and not 0.
        m_durationBadge = badge(m_recording.formattedDuration(), style::font(TextStyle::caption, QFont::Medium),
                                Qt::white, appAccentColor(), 10, 4, 8, header);
        m_durationBadge->setObjectName(QStringLiteral("durationBadge"));
        row->addWidget(m_durationBadge, 0, Qt::AlignVCenter);
    }
    return header;
}

QWidget *RecordingDetailView::buildCloudBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("cloudBar"));
    fillBackground(bar, style::controlBackground());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    SymbolTextButton::Look look;
    look.font = style::systemFont(14);
    look.foreground = appAccentColor();
    look.symbolSize = 16;
    auto *copy = new SymbolTextButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Text"), look, bar);
    copy->setObjectName(QStringLiteral("copyTextButton"));
    copy->setToolTip(QStringLiteral("Copy transcription to clipboard"));
    connect(copy, &QAbstractButton::clicked, this, &RecordingDetailView::copyTranscription);
    auto *share = new SymbolTextButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Share"), look, bar);
    share->setObjectName(QStringLiteral("shareTextButton"));
    share->setToolTip(QStringLiteral("Share transcription"));
    connect(share, &QAbstractButton::clicked, this, &RecordingDetailView::shareRecording);
    m_cloudShareButton = share;
    // Equal stretches before, between and after the two buttons space them evenly across the bar.
    row->addStretch(1);
    row->addWidget(copy);
    row->addStretch(1);
    row->addWidget(share);
    row->addStretch(1);
    return bar;
}

QWidget *RecordingDetailView::buildPlayerBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("playerBar"));
    fillBackground(bar, style::controlBackground());
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(16);

    auto *positionRow = new QHBoxLayout;
    positionRow->setSpacing(12);
    m_positionLabel = plainLabel(formatTime(0), style::font(TextStyle::caption), style::secondaryLabel(), bar);
    m_positionLabel->setObjectName(QStringLiteral("positionLabel"));
    m_positionLabel->setFixedWidth(kPositionLabelWidth);
    m_positionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_slider = new QSlider(Qt::Horizontal, bar);
    m_slider->setObjectName(QStringLiteral("positionSlider"));
    m_slider->setAccessibleName(QStringLiteral("Playback position"));
    // The slider counts milliseconds, so an arrow key moves 1 s and Page Up or Page Down moves 10
    // s.
    m_slider->setSingleStep(1000);
    m_slider->setPageStep(10000);
    QPalette sliderPalette = m_slider->palette();
    sliderPalette.setColor(QPalette::Highlight, appAccentColor());
    m_slider->setPalette(sliderPalette);
    m_durationLabel = plainLabel(m_recording.formattedDuration(), style::font(TextStyle::caption),
                                 style::secondaryLabel(), bar);
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    m_durationLabel->setFixedWidth(kPositionLabelWidth);
    m_durationLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    positionRow->addWidget(m_positionLabel);
    positionRow->addWidget(m_slider, 1);
    positionRow->addWidget(m_durationLabel);
    column->addLayout(positionRow);

    // Pressing the handle calls finishSeeking(true); on release, the slider's value becomes the
    // time (61500 gives 61.5 s) before finishSeeking(false).
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_playback->finishSeeking(true); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_playback->setCurrentTime(m_slider->value() / 1000.0);
        m_playback->finishSeeking(false);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Skipped while the pane itself moves the slider from the playback time; without this
        // guard, every position update would seek the player again.
        if (m_updatingSlider)
            return;
        m_playback->setCurrentTime(value / 1000.0);
        // A click on the groove or a key moves the position at once; a drag moves the player when it ends.
        if (!m_slider->isSliderDown())
            m_playback->finishSeeking(false);
    });

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    buttons->setSpacing(24);
    const QColor primary = style::primaryLabel();
    m_editButton = new SymbolButton(QStringLiteral("pencil"), primary, 20, bar);
    m_editButton->setObjectName(QStringLiteral("editButton"));
    connect(m_editButton, &QAbstractButton::clicked, this, &RecordingDetailView::toggleEditing);
    auto *rewind = new SymbolButton(QStringLiteral("backward.fill"), primary, 20, bar);
    rewind->setObjectName(QStringLiteral("rewindButton"));
    rewind->setToolTip(QStringLiteral("Rewind 10 seconds"));
    rewind->setAccessibleName(rewind->toolTip());
    connect(rewind, &QAbstractButton::clicked, m_playback, &RecordingPlayback::skipBackward);
    auto *play = new CircleSymbolButton(56, appAccentColor(), QStringLiteral("play.fill"), 24, bar);
    play->setObjectName(QStringLiteral("playButton"));
    connect(play, &QAbstractButton::clicked, m_playback, &RecordingPlayback::togglePlayback);
    m_playButton = play;
    auto *forward = new SymbolButton(QStringLiteral("forward.fill"), primary, 20, bar);
    forward->setObjectName(QStringLiteral("forwardButton"));
    forward->setToolTip(QStringLiteral("Forward 10 seconds"));
    forward->setAccessibleName(forward->toolTip());
    connect(forward, &QAbstractButton::clicked, m_playback, &RecordingPlayback::skipForward);
    m_shareButton = new SymbolButton(QStringLiteral("square.and.arrow.up"), appAccentColor(), 20, bar);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setToolTip(QStringLiteral("Share recording"));
    m_shareButton->setAccessibleName(m_shareButton->toolTip());
    connect(m_shareButton, &QAbstractButton::clicked, this, &RecordingDetailView::shareRecording);

    buttons->addWidget(m_editButton);
    buttons->addStretch(1);
    buttons->addWidget(rewind);
    buttons->addWidget(play);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    buttons->addWidget(m_shareButton);
    column->addLayout(buttons);

    // Both buttons get their starting symbol, tooltip and accessible name from the current
    // playback and editing state.
    updatePlayButton();
    updateEditButton();
    return bar;
}

HighlightedTranscriptionView *RecordingDetailView::highlightedTranscript() const
{
    // Null when no highlighted view is shown, since the QPointer clears when its widget is
    // deleted.
    return qobject_cast<HighlightedTranscriptionView *>(m_highlighted.data());
}

QString RecordingDetailView::editedTranscription() const
{
    // The editor's live text while it is open, otherwise the buffered text.
    return m_editor ? m_editor->toPlainText() : m_editedTranscription;
}

void RecordingDetailView::loadRecordingData()
{
    // Any open edit is dropped without saving: m_editedTranscription is overwritten from the
    // stored text.
    m_playback->reset();
    m_isEditing = false;
    readTranscript();
    m_editedTranscription = m_transcriptionText.value_or(QString());
    updateEditButton();
    // Rebuilt without comparing, unlike in refreshTranscript.
    rebuildTranscript();
    updatePosition();
}

void RecordingDetailView::rebuildTranscript()
{
    // Every item is removed, including the trailing stretch, whose widget is null, so the delete
    // does nothing there.
    while (QLayoutItem *item = m_transcriptLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *content = m_scrollArea->widget();
    // Both pointers are reset before building; only the branch taken below sets one again.
    m_editor = nullptr;
    m_highlighted = nullptr;

    // Editing shows the editor; a non-empty text shows the plain view when there are no timed
    // words or the entry is in the cloud, and otherwise the highlighted view; no text or an empty
    // one shows a placeholder that differs for cloud and local entries.
    if (m_isEditing) {
        auto *editor = new QPlainTextEdit(content);
        editor->setObjectName(QStringLiteral("transcriptionEditor"));
        editor->setAccessibleName(QStringLiteral("Transcription"));
        editor->setPlainText(m_editedTranscription);
        editor->setFont(style::font(TextStyle::body));
        editor->setMinimumHeight(300);
        editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 8px; padding: 6px; }")
                                  .arg(style::textBackground().name()));
        m_transcriptLayout->addWidget(editor);
        m_editor = editor;
    } else if (m_transcriptionText && !m_transcriptionText->isEmpty()) {
        if (m_segments.isEmpty() || m_recording.isCloud) {
            auto *text = new PlainTranscriptView(*m_transcriptionText, style::font(TextStyle::body),
                                                 style::primaryLabel(), kTranscriptLineSpacing, content);
            text->setObjectName(QStringLiteral("transcriptText"));
            text->setAccessibleName(QStringLiteral("Transcription"));
            m_transcriptLayout->addWidget(text);
        } else {
            // Starts at the current playback time, so a rebuild during playback highlights the
            // right word at once.
            auto *view = new HighlightedTranscriptionView(m_segments, m_playback->currentTime(), m_scrollArea, content);
            view->setObjectName(QStringLiteral("highlightedTranscript"));
            m_transcriptLayout->addWidget(view);
            m_highlighted = view;
        }
    } else {
        const QString placeholder = m_recording.isCloud
                                        ? QStringLiteral("No transcription text available.")
                                        : QStringLiteral("No transcription available. Hold Alt+Super to record and transcribe.");
        auto *label = plainLabel(placeholder, style::font(TextStyle::body), style::secondaryLabel(), content);
        label->setObjectName(QStringLiteral("transcriptPlaceholder"));
        label->setWordWrap(true);
        m_transcriptLayout->addWidget(label);
    }
    // The stretch takes the spare height, so a short transcript sits at the top of the area.
    m_transcriptLayout->addStretch(1);
}

void RecordingDetailView::toggleEditing()
{
    if (!m_isEditing) {
        // The editor opens on the stored text, which drops any leftover buffer.
        m_editedTranscription = m_transcriptionText.value_or(QString());
        m_isEditing = true;
    } else {
        // Read before rebuildTranscript deletes the editor.
        m_editedTranscription = editedTranscription();
        m_recorder->saveTranscription(m_editedTranscription, m_recording.url);
        // Timed words belong to the text they were made from: a changed text is shown as saved (the
        // segments file stays as it is).
        if (m_recorder->segmentsOutdated(m_recording.url))
            m_segments.clear();
        // The stamp and text are updated to what was just saved, so a later setRecording that
        // carries this same text finds nothing new and does not rebuild.
        m_segmentsStamp = segmentsStamp();
        m_transcriptionText = m_editedTranscription;
        m_isEditing = false;
    }
    updateEditButton();
    rebuildTranscript();
    // Focus goes to the editor only when it has just opened; after a save m_editor is null.
    if (m_editor)
        m_editor->setFocus();
}

void RecordingDetailView::copyTranscription()
{
    if (!m_transcriptionText || m_transcriptionText->isEmpty())
        return;
    QApplication::clipboard()->setText(*m_transcriptionText);
}

void RecordingDetailView::shareRecording()
{
    RecordingShareItems items;
    items.subject = m_recording.displayTitle();
    if (m_recording.isCloud) {
        // A cloud entry offers its text only when there is a non-empty one, and never a file.
        if (m_transcriptionText && !m_transcriptionText->isEmpty())
            items.text = m_transcriptionText;
    } else {
        items.filePath = m_recording.url;
        // The text as last saved, also when it was saved here after the entry was made.
        items.text = m_recorder->loadTranscription(m_recording.url);
    }
    // The menu is anchored at whichever share button this entry's bar has.
    QWidget *anchor = m_recording.isCloud ? m_cloudShareButton : m_shareButton;
    showShareMenu(items, anchor);
}

QString RecordingDetailView::formatTime(double seconds)
{
    return formatMinutesSeconds(seconds);
}

void RecordingDetailView::updatePosition()
{
    const double time = m_playback->currentTime();
    if (m_positionLabel)
        m_positionLabel->setText(formatTime(time));
    // The slider is left alone while the user holds the handle, so playback updates do not fight a
    // drag. The value is clamped to [0, max(length, 1 s)] in milliseconds: a time of 95 s with a
    // length of 90 s gives 90000.
    if (m_slider && !m_slider->isSliderDown()) {
        m_updatingSlider = true;
        m_slider->setValue(int(qBound(0.0, time, qMax(m_recording.duration, 1.0)) * 1000));
        m_updatingSlider = false;
    }
    if (HighlightedTranscriptionView *view = highlightedTranscript())
        view->setCurrentTime(time);
}

void RecordingDetailView::updatePlayButton()
{
    // Null for a cloud entry, whose bar has no play button.
    auto *play = qobject_cast<CircleSymbolButton *>(m_playButton);
    if (!play)
        return;
    if (m_playback->isPlaying())
        play->setSymbol(QStringLiteral("pause.fill"));
    else
        play->setSymbol(QStringLiteral("play.fill"), 2);
    // The accessible name follows the playing state, just as the symbol does.
    play->setAccessibleName(m_playback->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void RecordingDetailView::updateEditButton()
{
    // A cloud entry has no edit button.
    if (!m_editButton)
        return;
    if (m_isEditing) {
        m_editButton->setSymbol(QStringLiteral("checkmark"), style::green());
        m_editButton->setToolTip(QStringLiteral("Save changes"));
    } else {
        m_editButton->setSymbol(QStringLiteral("pencil"), style::primaryLabel());
        m_editButton->setToolTip(QStringLiteral("Edit transcription"));
    }
    m_editButton->setAccessibleName(m_editButton->toolTip());
}

void RecordingDetailView::hideEvent(QHideEvent *event)
{
    // Leaving the screen stops playback; a minimised window is no reason to.
    if (!event->spontaneous())
        m_playback->stopPlayback();
    QWidget::hideEvent(event);
}
