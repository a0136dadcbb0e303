#pragma once

#include "dictation/RecordingFiles.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

// Measures the length of recordings from their audio headers on a worker thread, one batch at a time,
// then writes the lengths found into the recordings' metadata files, so a large library is measured
// without holding up the main thread. The lengths come back on the owner's thread as soon as they are
// all measured (`measured`), the outcome of the writing once it is done (`finished`).
//
// The writing never stands in for the owner's saves: under the guard's lock, each file is read as it is
// now and only its "duration" is filled in, where it holds none; everything else in it stays. A file
// that is damaged, or whose recording was removed (see MetadataGuard), is left alone, and a missing one
// is made only while the audio file is still there.
class DurationProbe : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        QString audioPath;
        QString metadataPath;  // empty: measure only, write nothing
    };
    struct Result
    {
        QString audioPath;
        std::optional<double> duration;  // none when the audio cannot be read
        QString writeError;  // set when the metadata file could not be written
    };

    explicit DurationProbe(std::shared_ptr<parlivo::MetadataGuard> guard, QObject *parent = nullptr);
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
    static void writeBack(const QList<Item> &items, QList<Result> &results, const std::atomic<bool> &cancel,
                          parlivo::MetadataGuard &guard);

    std::shared_ptr<parlivo::MetadataGuard> m_guard;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
};
