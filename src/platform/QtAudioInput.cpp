#include "platform/QtAudioInput.h"

#include "platform/Log.h"
#include "platform/PulseDefaultSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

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

// How long the destructor gives the capture thread to end; one stuck opening a device is left to the process's
// end.
constexpr int kShutdownWaitMs = 1000;

}  // namespace

// What the capture thread and the main thread share.
struct QtAudioInput::Shared
{
    QMutex mutex;
    quint64 wanted = 0;  // the start the owner still wants; 0: none
    QByteArray buffer;   // captured for `wanted`, not yet delivered
    bool deliveryQueued = false;
    QtAudioInput *owner = nullptr;  // main thread only; null once the input is gone

    // Runs `step` on the main thread with the owner, if it still lives.
    template <typename Step>
    static void post(const std::shared_ptr<Shared> &shared, Step step)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, step] {
                if (shared->owner)
                    step(shared->owner);
            },
            Qt::QueuedConnection);
    }
};

// Lives on the capture thread: opens, reads and closes the QAudioSource there.
class QtAudioInput::Worker : public QObject
{
public:
    explicit Worker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    ~Worker() override { close(); }

    void open(quint64 attempt, const QAudioDevice &device)
    {
        {
            QMutexLocker lock(&m_shared->mutex);
            if (m_shared->wanted != attempt)
                return;  // abandoned while waiting behind an earlier start
        }
        close();
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        auto source = std::make_unique<QAudioSource>(device, format);
        // 100 ms of audio: short enough that a stop loses little, long enough not to overrun.
        source->setBufferSize(3200);
        QIODevice *io = source->start();  // waits for as long as the sound server keeps the source suspended
        const bool started = io && source->error() == QAudio::NoError;
        QString error;
        if (!started)
            error = QString("Cannot open the audio input \"%1\" (error %2)")
                        .arg(device.description())
                        .arg(int(source->error()));
        bool wanted = false;
        {
            QMutexLocker lock(&m_shared->mutex);
            wanted = m_shared->wanted == attempt;
            if (wanted && started) {
                m_source = std::move(source);
                m_io = io;
                m_attempt = attempt;
            }
        }
        if (!wanted) {
            source->stop();
            if (started)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [] { parlivo::logLine("⚠️ The microphone opened after its start was given up: closed again"); },
                    Qt::QueuedConnection);
            return;
        }
        if (!started)
            source->stop();
        else
            connect(io, &QIODevice::readyRead, this, &Worker::read);
        Shared::post(m_shared, [attempt, started, error](QtAudioInput *owner) {
            owner->finishStart(attempt, started, error);
        });
    }

    // Moves what the device holds into the shared buffer and has it delivered.
    void read()
    {
        if (!m_io)
            return;
        const QByteArray data = m_io->readAll();
        if (data.isEmpty())
            return;
        bool queue = false;
        {
            QMutexLocker lock(&m_shared->mutex);
            if (m_shared->wanted != m_attempt)
                return;
            m_shared->buffer += data;
            queue = !m_shared->deliveryQueued;
            m_shared->deliveryQueued = true;
        }
        if (queue)
            Shared::post(m_shared, [](QtAudioInput *owner) { owner->deliver(); });
    }

    void close()
    {
        if (!m_source)
            return;
        disconnect(m_io, nullptr, this, nullptr);
        m_source->stop();
        m_source.reset();
        m_io = nullptr;
        m_attempt = 0;
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_io = nullptr;
    quint64 m_attempt = 0;
};

QtAudioInput::QtAudioInput(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(new QThread), m_worker(new Worker(m_shared))
{
    m_shared->owner = this;
    m_thread->setObjectName(QStringLiteral("Parlivo capture"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

QtAudioInput::~QtAudioInput()
{
    stop();
    m_shared->owner = nullptr;
    // Ends the thread's loop behind what is queued to it, so the device is closed on the thread that opened it.
    Worker *worker = m_worker;
    QThread *thread = m_thread;
    QMetaObject::invokeMethod(
        m_worker,
        [worker, thread] {
            worker->close();
            thread->quit();
        },
        Qt::QueuedConnection);
    if (!m_thread->wait(kShutdownWaitMs)) {
        // Stuck in a device's start that never answers: leave the thread and its worker to the process's end.
        parlivo::logLine("⚠️ The capture thread did not end: the microphone is not answering");
        return;
    }
    delete m_worker;
    delete m_thread;
}

bool QtAudioInput::hasDefaultDevice() const
{
    return !defaultInputDevice().isNull();
}

void QtAudioInput::start(SampleSink sink, StartDone done)
{
    stop();
    const QAudioDevice device = defaultInputDevice();
    if (device.isNull()) {
        if (done)
            done(false, QStringLiteral("No audio input device"));
        return;
    }
    const quint64 attempt = ++m_attempt;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->wanted = attempt;
        m_shared->buffer.clear();
    }
    m_state = State::starting;
    m_sink = std::move(sink);
    m_done = std::move(done);
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, attempt, device] { worker->open(attempt, device); }, Qt::QueuedConnection);
}

void QtAudioInput::finishStart(quint64 attempt, bool started, const QString &error)
{
    if (attempt != m_attempt || m_state != State::starting)
        return;
    if (started) {
        m_state = State::running;
    } else {
        m_state = State::idle;
        m_sink = nullptr;
        QMutexLocker lock(&m_shared->mutex);
        m_shared->wanted = 0;
    }
    const StartDone done = std::exchange(m_done, nullptr);
    if (done)
        done(started, error);
}

void QtAudioInput::deliver()
{
    QByteArray data;
    {
        QMutexLocker lock(&m_shared->mutex);
        data.swap(m_shared->buffer);
        m_shared->deliveryQueued = false;
    }
    if (m_state != State::running || !m_sink || data.isEmpty())
        return;
    data.prepend(m_pending);
    const qsizetype usable = data.size() & ~qsizetype(1);
    m_pending = data.mid(usable);
    if (usable > 0)
        m_sink(reinterpret_cast<const qint16 *>(data.constData()), usable / 2);
}

void QtAudioInput::stop()
{
    if (m_state == State::idle)
        return;
    if (m_state == State::running) {
        // The samples the device still holds, if the capture thread hands them over in time.
        auto read = std::make_shared<QSemaphore>();
        Worker *worker = m_worker;
        QMetaObject::invokeMethod(
            m_worker,
            [worker, read] {
                worker->read();
                read->release();
            },
            Qt::QueuedConnection);
        read->tryAcquire(1, kDrainWaitMs);
        deliver();
    }
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->wanted = 0;
        m_shared->buffer.clear();
    }
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(m_worker, [worker] { worker->close(); }, Qt::QueuedConnection);
    m_state = State::idle;
    m_sink = nullptr;
    m_done = nullptr;
    m_pending.clear();
}
