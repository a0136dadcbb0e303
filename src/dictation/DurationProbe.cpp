/*
 * Runs one batch of length measurements on a worker thread. measure() reads each audio header, the
 * lengths are posted back as `measured`, then writeBack() fills them into the metadata files under
 * the guard's lock, and `finished` is posted with any write errors. m_running stays true from
 * start() until the finished call joins the thread on the owner's thread; m_cancel lets the
 * destructor cut both passes short.
 */
#include "dictation/DurationProbe.h"

#include "platform/WavFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

DurationProbe::DurationProbe(std::shared_ptr<parlivo::MetadataGuard> guard, QObject *parent)
    : QObject(parent), m_guard(std::move(guard))
{
}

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
    {
        std::lock_guard lock(m_guard->mutex);
        // Clearing the set means writeBack skips only the paths added to it after this start.
        m_guard->removed.clear();
    }
    m_thread = std::thread([this, guard = m_guard, items = std::move(items)] {
        QList<Result> results = measure(items, m_cancel);
        // Queued to this object: dropped with it, and the destructor waits for this thread first.
        QMetaObject::invokeMethod(
            this, [this, results] { emit measured(results); }, Qt::QueuedConnection);
        writeBack(items, results, m_cancel, *guard);
        QMetaObject::invokeMethod(
            this,
            [this, results = std::move(results)] {
                // This runs on the owner's thread and was the worker's last act, so the join
                // returns as soon as the thread exits.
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
        // An audio file that cannot be opened leaves duration empty. On cancel, results stop short
        // of items but keep their order, which writeBack's indexing relies on.
        if (const auto reader = WavReader::open(item.audioPath, nullptr))
            result.duration = reader->durationSeconds();
        results.append(result);
    }
    return results;
}

void DurationProbe::writeBack(const QList<Item> &items, QList<Result> &results, const std::atomic<bool> &cancel,
                              parlivo::MetadataGuard &guard)
{
    using State = parlivo::MetadataFile::State;
    for (qsizetype i = 0; i < results.size() && !cancel; ++i) {
        Result &result = results[i];
        const Item &item = items.at(i);
        if (item.metadataPath.isEmpty() || !result.duration)
            continue;
        // The lock is held per file, so a removal either lands before this file is read or waits
        // until it is written.
        std::lock_guard lock(guard.mutex);
        if (guard.removed.contains(item.audioPath))
            continue;
        const parlivo::MetadataFile file = parlivo::readMetadataFile(item.metadataPath);
        QByteArray data;
        if (file.state == State::unreadable) {
            continue;  // set aside by the owner's next save, never written over here
        } else if (file.state == State::missing) {
            if (!QFileInfo::exists(item.audioPath))
                continue;
            parlivo::RecordingMetadata metadata;
            metadata.duration = *result.duration;
            data = parlivo::encodeMetadata(metadata);
        } else {
            const parlivo::MetadataFields fields = parlivo::decodeMetadata(file.object);
            // A length of 0 is what a metadata file says when it knows none: only a real one is news.
            if (fields.damaged || (fields.duration && *fields.duration > 0) || *result.duration <= 0)
                continue;
            QJsonObject object = file.object;
            object["duration"] = *result.duration;
            data = QJsonDocument(object).toJson(QJsonDocument::Compact);
        }
        parlivo::writeFileAtomically(item.metadataPath, data, &result.writeError);
    }
}
