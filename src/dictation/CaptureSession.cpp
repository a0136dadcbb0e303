/*
 * Drives one recording's capture: record() asks the input to start and queues each caller's
 * answer, take() writes the input's samples through the WavWriter and keeps the latest tenth of a
 * second in a ring for the level, and pause() and stop() end capture, with stop() also closing the
 * file. An attempt counter ties each callback the input holds to the start that made it, so
 * answers and end reports from an abandoned or timed-out start are dropped. A refused write sets
 * m_writeFailed; after that, take() writes nothing and record() refuses.
 */
#include "dictation/CaptureSession.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace parlivo {

// The mean square of the samples, scaled to [-1, 1), in decibels and floored at -160. For example,
// samples all at 16384 give 0.5² = 0.25 and 10·log10(0.25) ≈ -6.0 dB, while samples all at -32768
// give exactly 0 dB.
float averagePowerDb(const qint16 *samples, qsizetype count)
{
    if (count <= 0)
        return -160.0f;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double s = samples[i] / 32768.0;
        sum += s * s;
    }
    const double meanSquare = sum / double(count);
    if (meanSquare <= 0)
        return -160.0f;
    return float(std::max(-160.0, 10.0 * std::log10(meanSquare)));
}

}  // namespace parlivo

namespace {
// One tenth of the sample rate, so the level covers the latest 100 ms.
constexpr size_t kWindowSamples = WavWriter::kSampleRate / 10;
}

CaptureSession::CaptureSession(AudioInput *input, std::unique_ptr<WavWriter> writer, WriteFailed writeFailed,
                               InputEnded inputEnded)
    : m_input(input),
      m_writer(std::move(writer)),
      m_onWriteFailed(std::move(writeFailed)),
      m_onInputEnded(std::move(inputEnded)),
      m_window(kWindowSamples, 0)
{
    m_startTimeout.setSingleShot(true);
    m_startTimeout.setTimerType(Qt::PreciseTimer);
    m_startTimeout.setInterval(kStartTimeoutMs);
    // This only acts while a start is still waiting. Stopping the input first also means its late
    // answer is refused by the m_starting check in record()'s callback.
    QObject::connect(&m_startTimeout, &QTimer::timeout, [this] {
        if (!m_starting)
            return;
        m_input->stop();
        finishStart(false, QStringLiteral("The microphone did not start within %1 seconds (it may be suspended "
                                          "or held by another program)")
                               .arg(kStartTimeoutMs / 1000));
    });
}

CaptureSession::~CaptureSession()
{
    stop();
}

void CaptureSession::record(Started done)
{
    const auto fail = [&done](const QString &error) {
        if (done)
            done(false, error);
    };
    if (!m_writer)
        return fail(QStringLiteral("The recording has ended"));
    if (m_writeFailed)
        return fail("The recording could not be written: " + m_writer->writeError());
    if (!m_input)
        return fail(QStringLiteral("No audio input"));
    if (m_capturing) {
        if (done)
            done(true, QString());
        return;
    }
    // The answer is queued before m_starting is checked, so a second record() made during a start
    // joins the same batch of answers.
    m_waiting.push_back(std::move(done));
    if (m_starting)
        return;  // answered together with the start under way
    m_starting = true;
    // Emptying the ring keeps samples from before a pause out of the level after a resume.
    m_windowPos = m_windowFill = 0;
    // Each callback below captures this attempt number; pause() and later starts bump m_attempt,
    // so stale callbacks return early.
    const quint64 attempt = ++m_attempt;
    m_startTimeout.start();
    m_input->start([this](const qint16 *s, qsizetype n) { take(s, n); },
                   [this, attempt](bool started, const QString &error) {
                       if (attempt == m_attempt && m_starting)
                           finishStart(started, error);
                   },
                   [this, attempt](const QString &reason) {
                       if (attempt != m_attempt || !m_capturing)
                           return;
                       m_capturing = false;
                       if (m_writer)
                           m_framesWritten = m_writer->framesWritten();
                       if (m_onInputEnded)
                           m_onInputEnded(reason);
                   });
}

void CaptureSession::finishStart(bool started, const QString &error)
{
    m_startTimeout.stop();
    m_starting = false;
    m_capturing = started;
    // A caller may start this session again from its `done`: answer the waiters of this start only.
    const std::vector<Started> waiting = std::exchange(m_waiting, {});
    for (const Started &done : waiting)
        if (done)
            done(started, error);
}

void CaptureSession::pause()
{
    if (m_starting) {
        // Given up: the input never answers a start it was stopped in.
        ++m_attempt;
        m_startTimeout.stop();
        m_starting = false;
        m_waiting.clear();
        m_input->stop();
        return;
    }
    if (!m_capturing)
        return;
    m_input->stop();
    m_capturing = false;
}

void CaptureSession::stop()
{
    // pause() also gives up a start under way. Once the writer is reset, record() fails with "The
    // recording has ended" and further stop() calls do nothing.
    pause();
    if (m_writer) {
        m_writer->close();
        m_framesWritten = m_writer->framesWritten();
    }
    m_writer.reset();
}

void CaptureSession::take(const qint16 *samples, qsizetype count)
{
    if (!m_writer || m_writeFailed || count <= 0)
        return;
    // The failure flag makes the callback fire only once, and the refused samples never reach the
    // level.
    if (!m_writer->write(samples, count)) {
        m_writeFailed = true;
        m_framesWritten = m_writer->framesWritten();
        if (m_onWriteFailed)
            m_onWriteFailed(m_writer->writeError());
        return;
    }
    m_framesWritten = m_writer->framesWritten();
    // Only the tail can matter for the window.
    const qsizetype skip = std::max<qsizetype>(0, count - qsizetype(kWindowSamples));
    for (qsizetype i = skip; i < count; ++i) {
        m_window[m_windowPos] = samples[i];
        m_windowPos = (m_windowPos + 1) % kWindowSamples;
    }
    m_windowFill = std::min(kWindowSamples, m_windowFill + size_t(count - skip));
}

float CaptureSession::averagePowerDb() const
{
    if (!m_capturing || m_windowFill == 0)
        return -160.0f;
    // The ring fills from its start and wraps only once full, so its first m_windowFill samples are
    // the latest ones.
    return parlivo::averagePowerDb(m_window.data(), qsizetype(m_windowFill));
}
