#include "llm/ModelDownloadManager.h"

#include "llm/LocalLLMService.h"
#include "platform/Log.h"
#include "service/RedirectCheck.h"
#include "service/ServiceAddress.h"
#include "service/ServiceError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <filesystem>
#include <system_error>
#include <unistd.h>

using parlivo::logLine;

namespace {

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdString());
}

QString describe(const std::error_code &ec)
{
    return QString::fromStdString(ec.message());
}

}  // namespace

ModelDownloadManager &ModelDownloadManager::shared()
{
    static ModelDownloadManager *instance = [] {
        auto *manager = new ModelDownloadManager(LocalLLMService::shared(), parlivo::ModelLocations::standard(),
                                                 parlivo::serviceBaseAddress());
        if (QCoreApplication::instance() && manager->thread() != QCoreApplication::instance()->thread())
            manager->moveToThread(QCoreApplication::instance()->thread());
        return manager;
    }();
    return *instance;
}

ModelDownloadManager::ModelDownloadManager(LocalLLMService &llm, parlivo::ModelLocations locations,
                                           const QString &serviceAddress, QObject *parent)
    : QObject(parent), m_llm(llm), m_locations(std::move(locations)),
      m_modelBaseURL(serviceAddress + "/Brindlecove/models/qwen3-0.6b/"), m_network(new QNetworkAccessManager(this))
{
    m_isModelReady = isModelAvailable();
}

ModelDownloadManager::~ModelDownloadManager()
{
    discardTransfer();
}

QString ModelDownloadManager::modelDirectory() const
{
    return m_locations.downloadDirectory ? m_locations.downloadDirectory() : QString();
}

bool ModelDownloadManager::isModelAvailable() const
{
    auto holdsAllFiles = [](const QString &dir) {
        if (dir.isEmpty())
            return false;
        for (const QString &name : modelFiles())
            if (!QFileInfo::exists(QDir(dir).filePath(name)))
                return false;
        return true;
    };
    const QString bundled = m_locations.bundledDirectory ? m_locations.bundledDirectory() : QString();
    return holdsAllFiles(bundled) || holdsAllFiles(modelDirectory());
}

void ModelDownloadManager::downloadModel()
{
    if (m_isDownloading)
        return;
    ++m_run;
    setIsDownloading(true);
    setDownloadProgress(0);
    setErrorMessage({});
    m_currentFileIndex = 0;
    setDownloadedBytes(0);
    setTotalBytes(0);

    const QString dir = modelDirectory();
    std::error_code ec;
    if (dir.isEmpty())
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::create_directories(fsPath(dir), ec);
    if (!ec && !QFileInfo(dir).isDir())
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        failRun("Failed to create model directory: " + describe(ec));
        return;
    }
    downloadNextFile();
}

void ModelDownloadManager::downloadNextFile()
{
    const int count = int(modelFiles().size());
    while (m_currentFileIndex < count) {
        const QString name = modelFiles().at(m_currentFileIndex);
        const QString destination = QDir(modelDirectory()).filePath(name);
        if (!QFileInfo::exists(destination)) {
            startTransfer(name, destination);
            return;
        }
        logLine("⏭ Skipping " + name + " (already exists)");
        ++m_currentFileIndex;
        setDownloadProgress(double(m_currentFileIndex) / double(count));
    }
    QTimer::singleShot(0, this, [this, run = m_run] { finishDownload(run); });
}

void ModelDownloadManager::startTransfer(const QString &name, const QString &destination)
{
    logLine("📥 Downloading " + name + "...");
    const QUrl url(m_modelBaseURL + name);
    if (!parlivo::isPermittedServiceUrl(url)) {
        failRun("Failed to download " + name + ": " +
                parlivo::ServiceError::insecureAddress(url).localizedDescription());
        return;
    }
    m_currentName = name;
    m_currentDestination = destination;
    m_writeError.clear();
    m_failureReason.clear();
    m_partFile.setFileName(destination + ".part");
    if (!m_partFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failRun("Failed to save " + name + ": " + m_partFile.errorString());
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(m_transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_downloadTask = reply;
    connect(reply, &QNetworkReply::readyRead, this, &ModelDownloadManager::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &ModelDownloadManager::onDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &ModelDownloadManager::onFinished);
    connect(reply, &QNetworkReply::redirected, this,
            [this, reply, redirects = std::make_shared<parlivo::RedirectCheck>(url)](const QUrl &target) {
                if (const std::optional<parlivo::ServiceError> refusal = redirects->refusal(target)) {
                    m_failureReason = refusal->localizedDescription();
                    reply->abort();
                    return;
                }
                emit reply->redirectAllowed();
            });
}

void ModelDownloadManager::onReadyRead()
{
    QNetworkReply *reply = m_downloadTask;
    if (!reply)
        return;
    const QByteArray data = reply->readAll();
    if (data.isEmpty() || !m_writeError.isEmpty())
        return;
    if (m_partFile.write(data) != data.size()) {
        m_writeError = m_partFile.errorString();
        reply->abort();
    }
}

void ModelDownloadManager::onDownloadProgress(qint64 received, qint64 total)
{
    if (total <= 0 || !m_downloadTask)
        return;
    const QVariant status = m_downloadTask->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return;  // an error page is not the file
    const double n = double(modelFiles().size());
    const double fraction = qBound(0.0, double(received) / double(total), 1.0);
    setDownloadProgress(double(m_currentFileIndex) / n + fraction * (1.0 / n));
}

QString ModelDownloadManager::transferFailureReason() const
{
    QNetworkReply *reply = m_downloadTask;
    if (!m_failureReason.isEmpty())
        return m_failureReason;
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return parlivo::ServiceError::timedOut().localizedDescription();  // the transfer time-out
    if (reply->error() != QNetworkReply::NoError)
        return parlivo::ServiceError::transport(reply->error(), reply->errorString()).localizedDescription();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return QString("The server replied with status %1").arg(status.toInt());
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((encoding.isEmpty() || encoding == "identity") && length.isValid() && length.toLongLong() != m_partFile.size())
        return QString("Incomplete transfer (%1 of %2 bytes)").arg(m_partFile.size()).arg(length.toLongLong());
    if (m_partFile.size() == 0)
        return QStringLiteral("No data");
    return {};
}

void ModelDownloadManager::onFinished()
{
    QNetworkReply *reply = m_downloadTask;
    if (!reply || sender() != reply)
        return;
    onReadyRead();
    const QString name = m_currentName;
    const QString destination = m_currentDestination;

    if (!m_writeError.isEmpty()) {
        const QString reason = m_writeError;
        discardTransfer();
        failRun("Failed to save " + name + ": " + reason);
        return;
    }
    const QString failure = transferFailureReason();
    if (!failure.isEmpty()) {
        discardTransfer();
        failRun("Failed to download " + name + ": " + failure);
        return;
    }

    m_downloadTask = nullptr;
    reply->deleteLater();
    const QString partPath = m_partFile.fileName();
    bool written = m_partFile.flush() && ::fsync(m_partFile.handle()) == 0;
    const QString writeError = written ? QString() : m_partFile.errorString();
    m_partFile.close();
    std::error_code ec;
    if (written)
        std::filesystem::rename(fsPath(partPath), fsPath(destination), ec);
    if (!written || ec) {
        QFile::remove(partPath);
        failRun("Failed to save " + name + ": " + (written ? describe(ec) : writeError));
        return;
    }

    logLine("✅ Downloaded " + name);
    ++m_currentFileIndex;
    setDownloadProgress(double(m_currentFileIndex) / double(modelFiles().size()));
    downloadNextFile();
}

void ModelDownloadManager::finishDownload(quint64 run)
{
    if (run != m_run || !m_isDownloading)
        return;
    setIsDownloading(false);
    setDownloadProgress(1.0);
    setIsModelReady(isModelAvailable());
    if (m_isModelReady) {
        logLine("✅ All model files downloaded successfully");
        m_llm.loadModelIfNeeded();
    }
}

void ModelDownloadManager::failRun(const QString &message)
{
    setErrorMessage(message);
    setIsDownloading(false);
}

// Drops the transfer in flight (if any) and its temporary file.
void ModelDownloadManager::discardTransfer()
{
    if (QNetworkReply *reply = m_downloadTask) {
        m_downloadTask = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    if (m_partFile.isOpen()) {
        m_partFile.close();
        m_partFile.remove();
    }
}

void ModelDownloadManager::cancelDownload()
{
    ++m_run;
    if (QNetworkReply *reply = m_downloadTask) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        const QString reason = reply->errorString();
        discardTransfer();
        setErrorMessage("Failed to download " + m_currentName + ": " + reason);
    }
    setIsDownloading(false);
    setDownloadProgress(0);
}

void ModelDownloadManager::deleteModel()
{
    m_llm.releaseModel();
    const QString dir = modelDirectory();
    const QFileInfo info(dir);
    if (!dir.isEmpty() && (info.exists() || info.isSymLink())) {
        std::error_code ec;
        std::filesystem::remove_all(fsPath(dir), ec);
        if (ec) {
            logLine("❌ Failed to delete model: " + describe(ec));
            return;
        }
    }
    logLine("🗑 Model files deleted");
    setIsModelReady(false);
    setDownloadProgress(0);
}

void ModelDownloadManager::setIsDownloading(bool value)
{
    if (m_isDownloading != value) {
        m_isDownloading = value;
        emit isDownloadingChanged();
    }
}

void ModelDownloadManager::setDownloadProgress(double value)
{
    if (m_downloadProgress != value) {
        m_downloadProgress = value;
        emit downloadProgressChanged();
    }
}

void ModelDownloadManager::setIsModelReady(bool value)
{
    if (m_isModelReady != value) {
        m_isModelReady = value;
        emit isModelReadyChanged();
    }
}

void ModelDownloadManager::setErrorMessage(const QString &value)
{
    if (m_errorMessage != value) {
        m_errorMessage = value;
        emit errorMessageChanged();
    }
}

void ModelDownloadManager::setDownloadedBytes(qint64 value)
{
    if (m_downloadedBytes != value) {
        m_downloadedBytes = value;
        emit downloadedBytesChanged();
    }
}

void ModelDownloadManager::setTotalBytes(qint64 value)
{
    if (m_totalBytes != value) {
        m_totalBytes = value;
        emit totalBytesChanged();
    }
}
