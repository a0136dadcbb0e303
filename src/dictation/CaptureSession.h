#pragma once

#include "platform/AudioInput.h"
#include "platform/WavFile.h"

#include <QString>
#include <QTimer>

#include <functional>

#include <memory>
#include <vector>

namespace parlivo {
// Average power of the samples in dB relative to full scale (0 is full scale); -160 for silence or no
// samples.
float averagePowerDb(const qint16 *samples, qsizetype count);
}  // namespace parlivo

// One recording into one WAV file: capture from the input goes into the file until stop(), with pauses
// in between, and the level of the latest 100 ms is measured on the way. When the file refuses samples
// (a full disk), nothing more is written and `writeFailed` is called once, with the system's reason, from
// inside the input's delivery: it must not stop the session there and then. When the input ends capture on
// its own (the microphone was lost), the session stops capturing with all it received written, and
// `inputEnded` is called with the input's reason, from inside the input's report: the same holds.
class CaptureSession
{
public:
    using WriteFailed = std::function<void(const QString &reason)>;
    using InputEnded = AudioInput::Ended;
    using Started = AudioInput::StartDone;

    // How long the input may take to start capturing before the start is given up as failed.
    static constexpr int kStartTimeoutMs = 2000;

    CaptureSession(AudioInput *input, std::unique_ptr<WavWriter> writer, WriteFailed writeFailed = {},
                   InputEnded inputEnded = {});
    ~CaptureSession();
    CaptureSession(const CaptureSession &) = delete;
    CaptureSession &operator=(const CaptureSession &) = delete;

    // Starts or resumes capture into the file without waiting for the input: `done` is told once, on the
    // main thread, whether capture runs (possibly before record() returns). An input that hasn't started
    // within kStartTimeoutMs is stopped and the start fails. A stopped session cannot record again (its file
    // is finished).
    void record(Started done);
    // Ends capture, or gives up a start under way (its `done` is then never called); the file stays open.
    void pause();
    // Ends capture (or gives up a start) and finishes the file. Idempotent.
    void stop();

    bool isCapturing() const { return m_capturing; }
    bool isStarting() const { return m_starting; }
    bool isStopped() const { return !m_writer; }
    bool writeFailed() const { return m_writeFailed; }
    // Seconds of audio written to the file so far; kept after the stop.
    double durationSeconds() const { return double(m_framesWritten) / WavWriter::kSampleRate; }
    // Level of the latest samples; -160 unless capturing.
    float averagePowerDb() const;

private:
    void take(const qint16 *samples, qsizetype count);
    void finishStart(bool started, const QString &error);

    AudioInput *m_input;
    std::unique_ptr<WavWriter> m_writer;
    WriteFailed m_onWriteFailed;
    InputEnded m_onInputEnded;
    bool m_writeFailed = false;
    qint64 m_framesWritten = 0;
    bool m_capturing = false;
    bool m_starting = false;
    quint64 m_attempt = 0;  // counts starts, so the answer to a start given up is ignored
    std::vector<Started> m_waiting;
    QTimer m_startTimeout;
    std::vector<qint16> m_window;  // ring of the latest samples for the level
    size_t m_windowPos = 0;
    size_t m_windowFill = 0;
};
