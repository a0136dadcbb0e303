/*
 * Builds the long recording sheet (a header with Close, the elapsed clock and a status line, a
 * level meter, a scrolling transcription box and a stack of control pages) and keeps it in step
 * with a LongRecordingController it creates and shares. The controller's changed signal drives
 * refresh(), which redraws every widget from phase() and the controller's getters; levelsReset
 * eases the meter back down, and dismissRequested closes the sheet with accept(). Button clicks
 * only call controller methods. Every close goes through done(), which calls cleanup() first, and
 * the destructor disconnects the controller, because a transcription or upload can keep it alive
 * after the sheet is gone.
 */
#include "pages/recordings/LongRecordingView.h"

#include "pages/recordings/RecordingsStyle.h"
#include "platform/widgets/ProgressIndicator.h"
#include "platform/widgets/AccessibleNotice.h"
#include "platform/widgets/SheetSize.h"
#include "platform/widgets/WrappingLabel.h"
#include "platform/AppAccentColor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <tuple>
#include <utility>

using namespace recordings;
using style::TextStyle;
using Phase = LongRecordingController::Phase;

namespace {

// Every failure other than a dictation that is recording, the microphone case included, gets the
// general text; callers use it only once startFailed() is true.
QString startFailureText(LongRecordingController::StartFailure failure)
{
    if (failure == LongRecordingController::StartFailure::dictationRecording)
        return QStringLiteral("A dictation is recording: start when it ends");
    return QStringLiteral("Recording could not start");
}

// Meter height in pixels, the gap between two bars, and the inset on each side before the first
// bar and after the last.
constexpr int kMeterHeight = 60;
constexpr int kBarSpacing = 2;
constexpr int kMeterSidePadding = 12;

// WindowText is the role that QLabel text and plain QFrame lines draw with, so one helper colours
// both kinds of widget.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Plain text keeps a transcription or a file path from being read as rich-text markup.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

SymbolTextButton *pillButton(const QString &symbol, const QString &text, const QColor &background, QWidget *parent)
{
    SymbolTextButton::Look look;
    look.font = style::font(TextStyle::body, QFont::Medium);
    look.foreground = Qt::white;
    look.background = background;
    look.cornerRadius = 25;
    look.padding = QMargins(24, 12, 24, 12);
    look.spacing = 8;
    // The symbol is as tall as the font's ascent, so it lines up with the capitals of the button's
    // text.
    look.symbolSize = QFontMetrics(look.font).ascent();
    auto *button = new SymbolTextButton(symbol, text, look, parent);
    // Tab focus only: a mouse click does not move the keyboard focus onto the pill, but Tab still
    // reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Adds a page to the controls with a reason and the button that acts on it. The reason may name a file: its
// path wraps, inside a long folder name too.
std::pair<QLabel *, SymbolTextButton *> addReasonPage(QStackedWidget *controls, const QString &reasonName,
                                                      const QString &symbol, const QString &text,
                                                      const QString &buttonName)
{
    // Pages are appended in call order: the save-error page becomes index 3 and the input-lost
    // page index 4, the indices refresh() switches to.
    auto *page = new QWidget(controls);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *reason = new WrappingLabel(page);
    reason->setFont(style::font(TextStyle::caption));
    reason->setObjectName(reasonName);
    setTextColor(reason, style::secondaryLabel());
    SymbolTextButton *button = pillButton(symbol, text, appAccentColor(), page);
    button->setObjectName(buttonName);
    row->addWidget(reason, 1);
    row->addWidget(button);
    controls->addWidget(page);
    return {reason, button};
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // The line takes the parent's text colour at 15% opacity, so it follows a light or dark
    // palette.
    QColor c = parent->palette().color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    setTextColor(line, c);
    return line;
}

}  // namespace

// --- Level meter

LongRecordingLevelMeter::LongRecordingLevelMeter(QWidget *parent)
    : QWidget(parent),
      m_shown(LongRecordingController::kLevelCount, LongRecordingController::kLevelFloor),
      m_animation(new QVariantAnimation(this))
{
    // m_shown starts as kLevelCount bars at kLevelFloor, so the first paint shows a flat row
    // before any level arrives.
    setFixedHeight(kMeterHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setDuration(300);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
}

void LongRecordingLevelMeter::setLevels(const QList<double> &levels)
{
    // A running animation would keep writing its blended bars over these on its next step, so it
    // is stopped first.
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->stop();
    m_shown = levels;
    update();
}

void LongRecordingLevelMeter::animateTo(const QList<double> &levels)
{
    m_animation->stop();
    // Drops the lambda of the previous animateTo; otherwise two lambdas, each with its own start
    // and target, would both write m_shown on every step.
    m_animation->disconnect(this);
    const QList<double> from = m_shown;
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, from, levels](const QVariant &value) {
        const double t = value.toDouble();
        QList<double> now = levels;
        // Blends each bar from the height it had when the animation started toward its target.
        // Example: from 0.6 to 0.1 at t = 0.5 gives 0.35. At t = 1 the loop does not run, so the
        // bars land exactly on the target; bars past the shorter list jump straight to their
        // target.
        for (qsizetype i = 0; i < now.size() && i < from.size() && t < 1.0; ++i)
            now[i] = from.at(i) + (levels.at(i) - from.at(i)) * t;
        m_shown = now;
        update();
    });
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->start();
}

void LongRecordingLevelMeter::setActive(bool active)
{
    // Skips the repaint when the colour would not change.
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void LongRecordingLevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    QColor background = style::controlBackground();
    background.setAlphaF(0.5f);
    painter.fillPath(clip, background);
    painter.setClipPath(clip);

    const QRectF area = QRectF(rect()).adjusted(kMeterSidePadding, 0, -kMeterSidePadding, 0);
    const qsizetype n = m_shown.size();
    // The background is already painted; with no bars, or a widget no wider than both side insets,
    // nothing more is drawn.
    if (n == 0 || area.width() <= 0)
        return;
    // Example: a 400 px wide meter leaves 376 px between the insets, and 50 bars with 49 gaps of 2
    // px give (376 − 98) / 50 = 5.56 px per bar.
    const double barWidth = (area.width() - (n - 1) * kBarSpacing) / n;
    QColor fill = appAccentColor();
    if (!m_active) {
        fill = style::gray();
        fill.setAlphaF(0.3f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    for (qsizetype i = 0; i < n; ++i) {
        // A bar's level is the fraction of the meter's height it fills, centred on the middle
        // line: the floor 0.1 on 60 px is a 6 px bar from y = 27 to y = 33.
        const double h = area.height() * m_shown.at(i);
        const QRectF bar(area.left() + i * (barWidth + kBarSpacing), area.center().y() - h / 2, barWidth, h);
        painter.drawRoundedRect(bar, 2, 2);
    }
}

// --- Sheet

LongRecordingView::LongRecordingView(AudioRecorder &recorder, WhisperTranscriber &transcriber, UserSession &session,
                                     NetworkService &network, const SettingsManager &settings, QWidget *parent)
    : QDialog(parent), m_controller(LongRecordingController::create(recorder, transcriber, session, network, settings))
{
    setObjectName(QStringLiteral("longRecordingSheet"));
    setWindowTitle(QStringLiteral("Long Recording"));
    setSheetSize(this, QSize(kWidth, kHeight));
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, recordings::windowBackground());
    setPalette(windowPalette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: close, title centred.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("longRecordingHeader"));
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, style::controlBackground());
    header->setPalette(headerPalette);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    m_close = new SymbolButton(QStringLiteral("xmark"), style::secondaryLabel(), 14, header);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFixedSize(20, 20);
    headerRow->addWidget(m_close);
    headerRow->addStretch(1);
    headerRow->addWidget(plainLabel(QStringLiteral("Long Recording"), style::font(TextStyle::headline), header));
    headerRow->addStretch(1);
    // An empty box as wide as Close on the other side, so the two stretches centre the title
    // across the whole header.
    auto *balance = new QWidget(header);
    balance->setFixedSize(20, 20);
    headerRow->addWidget(balance);
    column->addWidget(header);
    column->addWidget(divider(this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(16);
    column->addLayout(body, 1);

    // Time and status.
    auto *timeColumn = new QVBoxLayout;
    timeColumn->setSpacing(8);
    m_time = plainLabel(LongRecordingController::formatTime(0), recordings::monospacedFont(48, QFont::Light), this);
    m_time->setObjectName(QStringLiteral("elapsedTime"));
    m_time->setAlignment(Qt::AlignCenter);
    timeColumn->addWidget(m_time, 0, Qt::AlignHCenter);
    m_status = new QWidget(this);
    auto *statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    m_statusDot = new QWidget(m_status);
    m_statusDot->setFixedSize(10, 10);
    m_statusDot->setAttribute(Qt::WA_StyledBackground);
    m_statusSpinner = new ProgressIndicator(14, m_status);
    m_statusText = plainLabel(QString(), style::font(TextStyle::subheadline), m_status);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusSpinner);
    statusRow->addWidget(m_statusText);
    // Keeps its height while empty, so nothing below jumps when the status appears.
    m_status->setFixedHeight(qMax(16, QFontMetrics(style::font(TextStyle::subheadline)).height()));
    timeColumn->addWidget(m_status, 0, Qt::AlignHCenter);
    body->addLayout(timeColumn);

    // Level meter.
    m_meter = new LongRecordingLevelMeter(this);
    m_meter->setObjectName(QStringLiteral("levelMeter"));
    body->addWidget(m_meter);

    // Transcription.
    auto *transcriptColumn = new QVBoxLayout;
    transcriptColumn->setSpacing(8);
    auto *transcriptHeader = new QHBoxLayout;
    auto *heading = plainLabel(QStringLiteral("Transcription"), style::font(TextStyle::subheadline, QFont::Medium), this);
    setTextColor(heading, style::secondaryLabel());
    m_wordCount = plainLabel(QString(), style::font(TextStyle::caption), this);
    m_wordCount->setObjectName(QStringLiteral("wordCount"));
    setTextColor(m_wordCount, style::secondaryLabel());
    transcriptHeader->addWidget(heading);
    transcriptHeader->addStretch(1);
    transcriptHeader->addWidget(m_wordCount);
    transcriptColumn->addLayout(transcriptHeader);
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("transcriptionBox"));
    // The object-name selector applies the background and the rounding to the box alone, not to
    // the scroll area and label inside it.
    box->setStyleSheet(QStringLiteral("#transcriptionBox { background: %1; border-radius: 8px; }")
                           .arg(style::textBackground().name()));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 4);
    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("transcriptionArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both the scroll area and its viewport are made transparent so the box's rounded background
    // shows through.
    scroll->setStyleSheet(QStringLiteral("#transcriptionArea, #transcriptionArea > QWidget { background: transparent; }"));
    m_transcription = plainLabel(QString(), style::font(TextStyle::body), scroll);
    m_transcription->setObjectName(QStringLiteral("transcriptionText"));
    m_transcription->setWordWrap(true);
    m_transcription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_transcription->setContentsMargins(12, 8, 12, 8);
    m_transcription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_transcription->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(m_transcription);
    boxLayout->addWidget(scroll);
    transcriptColumn->addWidget(box, 1);
    body->addLayout(transcriptColumn, 1);

    // Controls.
    m_controls = new QStackedWidget(this);
    m_controls->setObjectName(QStringLiteral("controls"));
    m_controls->setContentsMargins(0, 8, 0, 0);

    // Page 0 of the controls: Start alone, centred. The pause/stop page is page 1 and the busy
    // page page 2.
    auto *idle = new QWidget(m_controls);
    auto *idleRow = new QHBoxLayout(idle);
    idleRow->setContentsMargins(0, 0, 0, 0);
    m_start = pillButton(QStringLiteral("record.circle.fill"), QStringLiteral("Start Recording"), appAccentColor(), idle);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setDot(style::red(), 16);
    idleRow->addStretch(1);
    idleRow->addWidget(m_start);
    idleRow->addStretch(1);
    m_controls->addWidget(idle);

    auto *running = new QWidget(m_controls);
    auto *runningRow = new QHBoxLayout(running);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(24);
    m_pause = pillButton(QStringLiteral("pause.fill"), QStringLiteral("Pause"), style::orange(), running);
    m_pause->setObjectName(QStringLiteral("pauseButton"));
    m_stop = pillButton(QStringLiteral("stop.fill"), QStringLiteral("Stop & Save"), style::red(), running);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setAccessibleName(m_stop->text());  // else read with its "&" taken for a mnemonic
    runningRow->addStretch(1);
    runningRow->addWidget(m_pause);
    runningRow->addWidget(m_stop);
    runningRow->addStretch(1);
    m_controls->addWidget(running);

    auto *busy = new QWidget(m_controls);
    auto *busyRow = new QHBoxLayout(busy);
    busyRow->setContentsMargins(24, 12, 24, 12);
    busyRow->setSpacing(8);
    auto *busySpinner = new ProgressIndicator(16, busy);
    m_busyText = plainLabel(QString(), style::font(TextStyle::body, QFont::Medium), busy);
    m_busyText->setObjectName(QStringLiteral("busyText"));
    setTextColor(m_busyText, style::secondaryLabel());
    busyRow->addStretch(1);
    busyRow->addWidget(busySpinner);
    busyRow->addWidget(m_busyText);
    busyRow->addStretch(1);
    m_controls->addWidget(busy);

    // The text could not be stored: why, and a way to try again (the library also tries by itself).
    m_notice = new AccessibleNotice(this);
    m_notice->setObjectName(QStringLiteral("failureNotice"));
    std::tie(m_saveError, m_saveAgain) =
        addReasonPage(m_controls, QStringLiteral("saveError"), QStringLiteral("doc.text.fill"),
                      QStringLiteral("Save Again"), QStringLiteral("saveAgainButton"));
    // The microphone was lost: why, and a way to save what was recorded until then.
    std::tie(m_inputLost, m_saveRecording) =
        addReasonPage(m_controls, QStringLiteral("inputLostText"), QStringLiteral("square.and.arrow.down"),
                      QStringLiteral("Save Recording"), QStringLiteral("saveRecordingButton"));
    // One height for every state, so nothing above jumps; a save error longer than that height allows makes
    // the controls taller while it shows (see refresh()).
    m_controlsHeight = qMax(m_start->sizeHint().height(), busy->sizeHint().height()) + m_controls->contentsMargins().top();
    m_controls->setFixedHeight(m_controlsHeight);
    body->addWidget(m_controls);

    // reject() goes through done(), which runs cleanup() again and marks the sheet as cleaned up
    // for the destructor.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        m_controller->cleanup();
        reject();
    });
    connect(m_start, &QAbstractButton::clicked, this, [this] {
        // Starts the clock that soonAfterStart reads; a timer never started is invalid, and then
        // no click is held back.
        m_startClicked.start();
        m_announcedFailure.clear();  // a new try that fails again is spoken again
        m_controller->startRecording();
    });
    // Pause and Stop take Start's place on screen: the second click of a double-click on Start lands on one.
    const auto soonAfterStart = [this] { return m_startClicked.isValid() && m_startClicked.elapsed() < kClickGuardMs; };
    connect(m_pause, &QAbstractButton::clicked, this, [this, soonAfterStart] {
        if (!soonAfterStart())
            m_controller->togglePause();
    });
    connect(m_stop, &QAbstractButton::clicked, this, [this, soonAfterStart] {
        if (!soonAfterStart())
            m_controller->stopAndSave();
    });
    connect(m_saveAgain, &QAbstractButton::clicked, this, [this] {
        m_announcedFailure.clear();
        m_controller->retrySave();
    });
    connect(m_saveRecording, &QAbstractButton::clicked, this, [this] { m_controller->saveLostRecording(); });
    // Each change redraws the whole sheet from the controller's state; refresh() keeps no state of
    // its own besides focus and the last spoken failure.
    connect(m_controller.get(), &LongRecordingController::changed, this, &LongRecordingView::refresh);
    connect(m_controller.get(), &LongRecordingController::levelsReset, this,
            [this] { m_meter->animateTo(m_controller->audioLevels()); });
    connect(m_controller.get(), &LongRecordingController::dismissRequested, this, [this] { accept(); });
    // Draws the controller's initial state before any signal arrives.
    refresh();
}

LongRecordingView::~LongRecordingView()
{
    // Only when the sheet is destroyed without done() having run; otherwise cleanup() already ran
    // there.
    if (!m_cleanedUp)
        m_controller->cleanup();
    // The controller may outlive the sheet (a transcription or upload under way): it must not call back.
    m_controller->disconnect(this);
}

// accept(), reject() and Escape all end in this virtual, so it is the one place every close passes
// through.
void LongRecordingView::done(int result)
{
    // Whatever closes the sheet stops what it runs.
    m_controller->cleanup();
    // Tells the destructor that cleanup() has already run.
    m_cleanedUp = true;
    QDialog::done(result);
}

void LongRecordingView::setControlEnabled(QWidget *control, bool enabled)
{
    // Qt hands the focus of a control it disables to the next one in the chain: Close after Start, Stop
    // after Pause, which the next Space would then press. The control's page keeps it while it waits, and
    // the control takes it back when it answers again (or, when its page gives way, the page that comes).
    QWidget *page = control->parentWidget();
    if (!enabled && control->hasFocus()) {
        m_focusAfterWait = control;
        page->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(enabled);
    // Example: Space presses Start, Start is disabled while the microphone starts and the idle
    // page holds the focus. When isStarting clears, Start takes the focus back only if the page
    // still has it, so a focus the user moved elsewhere meanwhile stays where it is.
    if (enabled && m_focusAfterWait == control) {
        m_focusAfterWait = nullptr;
        if (page->hasFocus())
            control->setFocus(Qt::OtherFocusReason);
    }
}

void LongRecordingView::announceFailure(const QString &text)
{
    // The same text is spoken only once while it stays shown; an empty text resets this, so the
    // same failure is spoken again if it shows up later. The Start and Save Again clicks clear it
    // for the same reason.
    if (!text.isEmpty() && text != m_announcedFailure)
        m_notice->announce(text);
    m_announcedFailure = text;
}

void LongRecordingView::refresh()
{
    const LongRecordingController &c = *m_controller;
    const Phase phase = c.phase();
    const bool recording = phase == Phase::recording;

    m_time->setText(LongRecordingController::formatTicks(c.elapsedTicks()));
    setTextColor(m_time, recording ? appAccentColor() : style::primaryLabel());

    // Status under the time.
    m_statusDot->setVisible(phase == Phase::recording || phase == Phase::paused);
    m_statusSpinner->setVisible(phase == Phase::transcribing);
    m_statusText->setVisible(true);
    switch (phase) {
    case Phase::recording:
    case Phase::paused: {
        const QColor color = recording ? style::red() : style::orange();
        m_statusDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
        // Paused with a start failure means a Resume could not capture: the reason, in red, takes
        // the place of "Paused".
        if (!recording && c.startFailed()) {
            m_statusText->setText(startFailureText(c.startFailure()));
            setTextColor(m_statusText, style::red());
        } else {
            m_statusText->setText(recording ? QStringLiteral("Recording") : QStringLiteral("Paused"));
            setTextColor(m_statusText, color);
        }
        break;
    }
    case Phase::transcribing:
        m_statusText->setText(QStringLiteral("Transcribing..."));
        setTextColor(m_statusText, style::orange());
        break;
    case Phase::saveFailed:
        m_statusText->setText(QStringLiteral("Transcription not saved"));
        setTextColor(m_statusText, style::red());
        break;
    case Phase::inputLost:
        m_statusText->setText(QStringLiteral("The microphone was lost"));
        setTextColor(m_statusText, style::red());
        break;
    case Phase::saving:
    case Phase::idle:
        // Saving shows no status here, since the busy page already says "Saving..."; idle shows
        // the reason a Start failed, if any.
        if (phase == Phase::idle && c.startFailed()) {
            m_statusText->setText(startFailureText(c.startFailure()));
            setTextColor(m_statusText, style::red());
        } else {
            m_statusText->setText(QString());
            m_statusText->setVisible(false);
        }
        break;
    }

    // A failure shown is spoken once, wherever the focus is.
    const bool startFailureShown = c.startFailed() && (phase == Phase::paused || phase == Phase::idle);
    announceFailure(phase == Phase::saveFailed  ? QStringLiteral("Transcription not saved. ") + c.saveError()
                    : phase == Phase::inputLost ? QStringLiteral("The microphone was lost: ") + c.inputLostReason()
                    : startFailureShown         ? startFailureText(c.startFailure())
                                                : QString());

    // Meter.
    m_meter->setActive(recording);
    // Only a recording feeds new bars; while paused the last bars stay and setActive(false) draws
    // them in translucent gray.
    if (recording)
        m_meter->setLevels(c.audioLevels());

    // Transcription.
    const QString text = c.transcribedText();
    if (text.isEmpty()) {
        m_transcription->setText(QStringLiteral("Transcription will appear here as you record..."));
        setTextColor(m_transcription, style::secondaryLabel());
        m_wordCount->clear();
        m_wordCount->setVisible(false);
    } else {
        m_transcription->setText(text);
        setTextColor(m_transcription, style::primaryLabel());
        // wordCount splits on tabs and spaces only, so words joined by a bare line break count as
        // one.
        m_wordCount->setText(QString::number(LongRecordingController::wordCount(text)) + QStringLiteral(" words"));
        m_wordCount->setVisible(true);
    }

    // Controls: none answers twice while the microphone is still starting.
    setControlEnabled(m_start, !c.isStarting());
    setControlEnabled(m_pause, !c.isResuming());
    // The page indices follow the order the constructor added them: idle, running, busy, save
    // error, input lost.
    switch (phase) {
    case Phase::idle:
        m_controls->setCurrentIndex(0);
        break;
    case Phase::recording:
    case Phase::paused:
        m_controls->setCurrentIndex(1);
        m_pause->setText(phase == Phase::paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        m_pause->setSymbol(phase == Phase::paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
        // "Resume" and "Pause" differ in width, so the pill asks the layout to size it again.
        m_pause->updateGeometry();
        break;
    case Phase::transcribing:
    case Phase::saving:
        m_controls->setCurrentIndex(2);
        m_busyText->setText(phase == Phase::transcribing ? QStringLiteral("Transcribing...") : QStringLiteral("Saving..."));
        break;
    case Phase::saveFailed:
        m_controls->setCurrentIndex(3);
        m_saveError->setText(c.saveError() + QStringLiteral("\nThe text is kept until it can be saved."));
        break;
    case Phase::inputLost:
        m_controls->setCurrentIndex(4);
        m_inputLost->setText(QStringLiteral("The microphone was lost: ") + c.inputLostReason()
                             + QStringLiteral("\nWhat was recorded until then is kept."));
        break;
    }
    int controlsHeight = m_controlsHeight;
    if (phase == Phase::saveFailed || phase == Phase::inputLost) {
        // The reason may take several lines (a file's path): as tall as they need at the width the controls
        // have (the sheet's fixed width less the body's margins).
        QWidget *failed = m_controls->currentWidget();
        // The width is 0 before the sheet is laid out; then the fixed height is kept, and a later
        // refresh grows it.
        const int width = m_controls->contentsRect().width();
        if (width > 0 && failed->layout()->hasHeightForWidth())
            controlsHeight = qMax(controlsHeight, failed->layout()->totalHeightForWidth(width)
                                                      + m_controls->contentsMargins().top());
    }
    // Set on every refresh, so leaving a failure page brings the controls back to their usual
    // height.
    m_controls->setFixedHeight(controlsHeight);
}
