#pragma once

#include "pages/recordings/LongRecordingController.h"

#include <QDialog>

class AccessibleNotice;
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <memory>

class AudioRecorder;
class NetworkService;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class SettingsManager;
class ProgressIndicator;
class SymbolButton;
class SymbolTextButton;
class UserSession;
class WhisperTranscriber;

// The scrolling level meter of the long-recording sheet: one bar per level, newest at the right.
class LongRecordingLevelMeter : public QWidget
{
    Q_OBJECT
public:
    explicit LongRecordingLevelMeter(QWidget *parent = nullptr);

    void setLevels(const QList<double> &levels);
    // Lowers the bars to `levels` over 0.3 s.
    void animateTo(const QList<double> &levels);
    void setActive(bool active);
    const QList<double> &shownLevels() const { return m_shown; }
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_shown;
    bool m_active = false;
    QVariantAnimation *m_animation;
};

// The sheet for one recording of any length, made outside the hotkey: start, pause and resume, then stop
// to have it transcribed, stored and uploaded; it closes itself when that is done. Its work goes on after
// it has closed (see LongRecordingController).
class LongRecordingView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 550;
    // A click on Pause or Stop this soon after Start is ignored.
    static constexpr int kClickGuardMs = 500;

    LongRecordingView(AudioRecorder &recorder, WhisperTranscriber &transcriber, UserSession &session,
                      NetworkService &network, const SettingsManager &settings, QWidget *parent = nullptr);
    ~LongRecordingView() override;

    LongRecordingController &controller() const { return *m_controller; }

    // Widgets, for tests.
    QLabel *timeLabel() const { return m_time; }
    QLabel *statusLabel() const { return m_statusText; }
    QLabel *wordCountLabel() const { return m_wordCount; }
    QLabel *transcriptionLabel() const { return m_transcription; }
    LongRecordingLevelMeter *levelMeter() const { return m_meter; }
    SymbolTextButton *startButton() const { return m_start; }
    SymbolTextButton *pauseButton() const { return m_pause; }
    SymbolTextButton *stopButton() const { return m_stop; }
    QLabel *busyLabel() const { return m_busyText; }
    QLabel *saveErrorLabel() const { return m_saveError; }
    SymbolTextButton *saveAgainButton() const { return m_saveAgain; }
    QLabel *inputLostLabel() const { return m_inputLost; }
    SymbolTextButton *saveRecordingButton() const { return m_saveRecording; }
    SymbolButton *closeButton() const { return m_close; }

    void done(int result) override;

private:
    void refresh();
    // Has screen readers speak a failure when it comes up (empty: none shown).
    void announceFailure(const QString &text);
    void setControlEnabled(QWidget *control, bool enabled);

    std::shared_ptr<LongRecordingController> m_controller;
    SymbolButton *m_close = nullptr;
    QLabel *m_time = nullptr;
    QWidget *m_status = nullptr;
    QWidget *m_statusDot = nullptr;
    ProgressIndicator *m_statusSpinner = nullptr;
    QLabel *m_statusText = nullptr;
    LongRecordingLevelMeter *m_meter = nullptr;
    QLabel *m_wordCount = nullptr;
    QLabel *m_transcription = nullptr;
    QStackedWidget *m_controls = nullptr;
    int m_controlsHeight = 0;  // the height of every state's controls but a long save error's
    SymbolTextButton *m_start = nullptr;
    SymbolTextButton *m_pause = nullptr;
    SymbolTextButton *m_stop = nullptr;
    QLabel *m_busyText = nullptr;
    QLabel *m_saveError = nullptr;
    AccessibleNotice *m_notice = nullptr;
    QString m_announcedFailure;
    SymbolTextButton *m_saveAgain = nullptr;
    QLabel *m_inputLost = nullptr;
    SymbolTextButton *m_saveRecording = nullptr;
    QPointer<QWidget> m_focusAfterWait;  // the control that held the focus when it began to wait
    QElapsedTimer m_startClicked;
    bool m_cleanedUp = false;
};
