#include "dictation/RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace parlivo {

QString recordingFileName(qint64 secondsSinceEpoch)
{
    return QString("recording_%1.wav").arg(secondsSinceEpoch);
}

std::optional<QDateTime> recordingTimeFromName(const QString &audioPath)
{
    static const QString prefix = QStringLiteral("recording_");
    const QString base = recordingBaseName(audioPath);
    if (!base.startsWith(prefix) || base.size() == prefix.size())
        return std::nullopt;
    const QStringView digits = QStringView(base).mid(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = digits.toLongLong(&ok);
    // Up to the year 9999.
    if (!ok || seconds > 253402300799)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds);
}

QString recordingBaseName(const QString &audioPath)
{
    return QFileInfo(audioPath).completeBaseName();
}

QString sideFilePath(const QString &audioPath, const QString &extension)
{
    const QFileInfo info(audioPath);
    return info.dir().filePath(info.completeBaseName() + "." + extension);
}

QString metadataFilePath(const QString &metadataDir, const QString &audioPath)
{
    return QDir(metadataDir).filePath(recordingBaseName(audioPath) + ".json");
}

QByteArray encodeMetadata(const RecordingMetadata &metadata, QJsonObject kept)
{
    QJsonObject &object = kept;
    object["transcription"] = metadata.transcription;
    object["duration"] = metadata.duration;
    object["title"] = metadata.title;
    if (metadata.countedWords)
        object["countedWords"] = double(*metadata.countedWords);
    else
        object.remove("countedWords");
    if (metadata.segmentsOutdated)
        object["segmentsOutdated"] = true;
    else
        object.remove("segmentsOutdated");
    if (metadata.savePending)
        object["savePending"] = true;
    else
        object.remove("savePending");
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

MetadataFile readMetadataFile(const QString &path)
{
    MetadataFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists() || QFileInfo(path).isSymLink()) {
            result.state = MetadataFile::State::unreadable;
            result.error = file.errorString();
        }
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.state = MetadataFile::State::unreadable;
        result.error = parseError.errorString();
    } else if (!doc.isObject()) {
        result.state = MetadataFile::State::unreadable;
    } else {
        result.state = MetadataFile::State::object;
        result.object = doc.object();
    }
    return result;
}

MetadataFields decodeMetadata(const QJsonObject &object)
{
    MetadataFields fields;
    const QJsonValue transcription = object.value("transcription");
    if (transcription.isString() && !transcription.toString().isEmpty())
        fields.transcription = transcription.toString();
    const QJsonValue duration = object.value("duration");
    if (duration.isDouble())
        fields.duration = duration.toDouble();
    const QJsonValue title = object.value("title");
    if (title.isString() && !title.toString().isEmpty())
        fields.title = title.toString();
    fields.damaged = (!transcription.isUndefined() && !transcription.isString()) ||
                     (!duration.isUndefined() && !duration.isDouble()) || (!title.isUndefined() && !title.isString());
    const QJsonValue counted = object.value("countedWords");
    if (counted.isDouble()) {
        const double value = counted.toDouble();
        // Whole numbers an integer holds exactly.
        if (value >= 0 && value <= 9.0e15 && value == std::floor(value))
            fields.countedWords = qint64(value);
    }
    fields.segmentsOutdated = object.value("segmentsOutdated").toBool(false);
    fields.savePending = object.value("savePending").toBool(false);
    return fields;
}

QString singleLineText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text) {
        switch (c.unicode()) {
        case '\n':
        case '\r':
        case '\v':
        case '\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QString("%1: %2").arg(path, reason);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // QSaveFile buffers small writes, and commit() renames the file into place even when the flush that
    // closes it fails: on a full disk the old file would be replaced by a cut-off one. So flush and sync
    // first; returning without a commit discards the temporary file.
    if (file.write(data) != data.size() || !file.flush())
        return fail(file.errorString());
    if (::fsync(file.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString moveUnreadableFileAside(const QString &path, const QString &stamp)
{
    QString target = path + ".unreadable-" + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + ".unreadable-" + stamp + "-" + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

}  // namespace parlivo
