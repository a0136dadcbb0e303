#include "dictation/CaptureSession.h"

#include <algorithm>
#include <cmath>

namespace parlivo {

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
constexpr size_t kWindowSamples = WavWriter::kSampleRate / 10;
}

CaptureSession::CaptureSession(AudioInput *input, std::unique_ptr<WavWriter> writer, WriteFailed writeFailed)
    : m_input(input), m_writer(std::move(writer)), m_onWriteFailed(std::move(writeFailed)), m_window(kWindowSamples, 0)
{
}

CaptureSession::~CaptureSession()
{
    stop();
}

bool CaptureSession::record(QString *error)
{
    if (!m_writer) {
        if (error)
            *error = "The recording has ended";
        return false;
    }
    if (m_writeFailed) {
        if (error)
            *error = "The recording could not be written: " + m_writer->writeError();
        return false;
    }
    if (m_capturing)
        return true;
    m_windowPos = m_windowFill = 0;
    if (!m_input || !m_input->start([this](const qint16 *s, qsizetype n) { take(s, n); }, error))
        return false;
    m_capturing = true;
    return true;
}

void CaptureSession::pause()
{
    if (!m_capturing)
        return;
    m_input->stop();
    m_capturing = false;
}

void CaptureSession::stop()
{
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
