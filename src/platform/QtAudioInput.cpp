#include "platform/QtAudioInput.h"

#include "platform/PulseDefaultSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

// The sound server's default source when Qt lists it, else Qt's own choice.
QAudioDevice defaultInputDevice()
{
    const QByteArray name = parlivo::pulseDefaultSourceName();
    if (!name.isEmpty()) {
        for (const QAudioDevice &device : QMediaDevices::audioInputs())
            if (device.id() == name)
                return device;
    }
    return QMediaDevices::defaultAudioInput();
}

}  // namespace

QtAudioInput::QtAudioInput(QObject *parent) : QObject(parent) {}

QtAudioInput::~QtAudioInput()
{
    stop();
}

bool QtAudioInput::hasDefaultDevice() const
{
    return !defaultInputDevice().isNull();
}

bool QtAudioInput::start(SampleSink sink, QString *error)
{
    stop();
    const QAudioDevice device = defaultInputDevice();
    if (device.isNull()) {
        if (error)
            *error = "No audio input device";
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);

    auto source = std::make_unique<QAudioSource>(device, format);
    // 100 ms of audio: short enough that a stop loses little, long enough not to overrun.
    source->setBufferSize(3200);
    QIODevice *io = source->start();
    if (!io || source->error() != QAudio::NoError) {
        if (error)
            *error = QString("Cannot open the audio input \"%1\" (error %2)")
                         .arg(device.description())
                         .arg(int(source->error()));
        source->stop();
        return false;
    }
    m_sink = std::move(sink);
    m_source = std::move(source);
    m_device = io;
    connect(io, &QIODevice::readyRead, this, &QtAudioInput::drain);
    return true;
}

void QtAudioInput::drain()
{
    if (!m_device || !m_sink)
        return;
    QByteArray data = m_pending + m_device->readAll();
    const qsizetype usable = data.size() & ~qsizetype(1);
    m_pending = data.mid(usable);
    if (usable > 0)
        m_sink(reinterpret_cast<const qint16 *>(data.constData()), usable / 2);
}

void QtAudioInput::stop()
{
    if (!m_source)
        return;
    drain();
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
    m_device = nullptr;
    m_sink = nullptr;
    m_pending.clear();
}
