#pragma once

#include "dictation/RecordingFiles.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <thread>

// Measures the length of recordings from their audio headers on a worker thread, one batch at a time,
// then writes the lengths found into the recordings' metadata files, so a large library is measured
// without holding up the main thread. The lengths come back on the owner's thread as soon as they are
// all measured (`measured`), the outcome of the writing once it is done (`finished`).
class DurationProbe : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        QString audioPath;
        QString metadataPath;  // empty: measure only, write nothing
        parlivo::RecordingMetadata metadata;  // written with the length found
    };
    struct Result
    {
        QString audioPath;
        std::optional<double> duration;  // none when the audio cannot be read
        bool metadataWritten = false;
        QString writeError;  // set when the metadata file could not be written
    };

    using QObject::QObject;
    // Stops a batch still running (the files it has written stay) and waits for its thread.
    ~DurationProbe() override;

    bool isRunning() const { return m_running; }
    // Starts a batch; false while another one runs.
    bool start(QList<Item> items);

signals:
    void measured(const QList<DurationProbe::Result> &results);
    void finished(const QList<DurationProbe::Result> &results);

private:
    static QList<Result> measure(const QList<Item> &items, const std::atomic<bool> &cancel);
    static void writeBack(const QList<Item> &items, QList<Result> &results, const std::atomic<bool> &cancel);

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
};
