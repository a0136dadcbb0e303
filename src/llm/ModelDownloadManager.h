#pragma once

#include "llm/ModelLocations.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class LocalLLMService;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches the on-device language model's five files from the service, one after another, into the download
// folder, publishes the run's progress, and deletes the downloaded files on request. Files already in the
// folder are skipped, so an interrupted download resumes file by file. Each file is written under a temporary
// name in the folder and renamed into place only once complete, so a cut transfer never leaves a partial file
// under a model file's name. A reply that is not a success (e.g. 404) or arrives incomplete fails the run.
//
// Lives on the main thread: call its operations there. Published values change only there.
class ModelDownloadManager : public QObject
{
    Q_OBJECT
public:
    // The longest wait for the next data of a transfer.
    static constexpr int kTransferTimeoutMs = 60'000;

    // Over LocalLLMService::shared(), the standard model folders and parlivo::serviceBaseAddress().
    static ModelDownloadManager &shared();

    // serviceAddress: the service's origin ("https://host", or a loopback test server's "http://127.0.0.1:port").
    ModelDownloadManager(LocalLLMService &llm, parlivo::ModelLocations locations, const QString &serviceAddress,
                         QObject *parent = nullptr);
    ~ModelDownloadManager() override;

    bool isDownloading() const { return m_isDownloading; }
    // Progress of the run over all five files, 0 to 1.
    double downloadProgress() const { return m_downloadProgress; }
    // All five model files are present (set at creation, after a finished run, cleared by deleteModel).
    bool isModelReady() const { return m_isModelReady; }
    // The last failure of a run; empty when none. Cleared when a run starts.
    QString errorMessage() const { return m_errorMessage; }
    qint64 downloadedBytes() const { return m_downloadedBytes; }
    qint64 totalBytes() const { return m_totalBytes; }

    // The five file names in download order.
    static const QStringList &modelFiles() { return parlivo::modelFileNames(); }
    // The service's origin followed by "/Brindlecove/models/qwen3-0.6b/".
    QString modelBaseURL() const { return m_modelBaseURL; }
    // The download folder, computed anew on every call.
    QString modelDirectory() const;
    // All five files exist in the bundled folder, or all five in the download folder.
    bool isModelAvailable() const;

    // Starts a run unless one is under way; returns at once.
    void downloadModel();
    // Stops the transfer in flight and ends the run (the failure names the file and the cancellation).
    void cancelDownload();
    // Releases the loaded model and removes the download folder (the bundled folder is never touched).
    void deleteModel();

    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }

signals:
    void isDownloadingChanged();
    void downloadProgressChanged();
    void isModelReadyChanged();
    void errorMessageChanged();
    void downloadedBytesChanged();
    void totalBytesChanged();

private:
    void downloadNextFile();
    void startTransfer(const QString &name, const QString &destination);
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onFinished();
    void finishDownload(quint64 run);
    void failRun(const QString &message);
    void discardTransfer();
    QString transferFailureReason() const;

    void setIsDownloading(bool value);
    void setDownloadProgress(double value);
    void setIsModelReady(bool value);
    void setErrorMessage(const QString &value);
    void setDownloadedBytes(qint64 value);
    void setTotalBytes(qint64 value);

    LocalLLMService &m_llm;
    parlivo::ModelLocations m_locations;
    QString m_modelBaseURL;
    QNetworkAccessManager *m_network;
    int m_transferTimeoutMs = kTransferTimeoutMs;

    bool m_isDownloading = false;
    double m_downloadProgress = 0;
    bool m_isModelReady = false;
    QString m_errorMessage;
    qint64 m_downloadedBytes = 0;
    qint64 m_totalBytes = 0;

    // The run under way.
    quint64 m_run = 0;  // bumped by every start and cancellation, so stale steps can tell
    int m_currentFileIndex = 0;
    QPointer<QNetworkReply> m_downloadTask;
    QString m_currentName;
    QString m_currentDestination;
    QFile m_partFile;  // the temporary file the transfer in flight is written to
    QString m_writeError;     // why the temporary file could not be written
    QString m_failureReason;  // why the transfer was stopped (a refused redirect)
};
