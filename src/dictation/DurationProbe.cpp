#include "dictation/DurationProbe.h"

#include "platform/WavFile.h"

#include <QFileInfo>

DurationProbe::~DurationProbe()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool DurationProbe::start(QList<Item> items)
{
    if (m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_cancel = false;
    m_thread = std::thread([this, items = std::move(items)] {
        QList<Result> results = measure(items, m_cancel);
        // Queued to this object: dropped with it, and the destructor waits for this thread first.
        QMetaObject::invokeMethod(
            this, [this, results] { emit measured(results); }, Qt::QueuedConnection);
        writeBack(items, results, m_cancel);
        QMetaObject::invokeMethod(
            this,
            [this, results = std::move(results)] {
                if (m_thread.joinable())
                    m_thread.join();
                m_running = false;
                emit finished(results);
            },
            Qt::QueuedConnection);
    });
    return true;
}

QList<DurationProbe::Result> DurationProbe::measure(const QList<Item> &items, const std::atomic<bool> &cancel)
{
    QList<Result> results;
    results.reserve(items.size());
    for (const Item &item : items) {
        if (cancel)
            break;
        Result result;
        result.audioPath = item.audioPath;
        if (const auto reader = WavReader::open(item.audioPath, nullptr))
            result.duration = reader->durationSeconds();
        results.append(result);
    }
    return results;
}

void DurationProbe::writeBack(const QList<Item> &items, QList<Result> &results, const std::atomic<bool> &cancel)
{
    for (qsizetype i = 0; i < results.size() && !cancel; ++i) {
        Result &result = results[i];
        const Item &item = items.at(i);
        // A length of 0 is what a metadata file says when it knows none: one already there stays.
        if (item.metadataPath.isEmpty() || !result.duration ||
            (*result.duration <= 0 && QFileInfo::exists(item.metadataPath)))
            continue;
        parlivo::RecordingMetadata metadata = item.metadata;
        metadata.duration = *result.duration;
        result.metadataWritten =
            parlivo::writeFileAtomically(item.metadataPath, parlivo::encodeMetadata(metadata), &result.writeError);
    }
}
