#include "dictation/WordUsageStats.h"

#include "dictation/RecordingFiles.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace parlivo {
QString dayKey(const QDate &date)
{
    return date.toString("yyyy-MM-dd");
}
}  // namespace parlivo

namespace {

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != std::trunc(d) || std::fabs(d) >= 9.2e18)
        return std::nullopt;
    return value.toInteger(qint64(d));
}

}  // namespace

WordUsageStats::WordUsageStats(const QString &filePath, Clock clock, QObject *parent)
    : QObject(parent), m_path(filePath), m_clock(std::move(clock))
{
}

void WordUsageStats::loadUsageStats()
{
    if (!QFileInfo::exists(m_path)) {
        parlivo::logLine("📊 No usage stats file found, starting fresh");
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        parlivo::logLine("❌ Failed to load usage stats: " + file.errorString());
        m_damagedFileInPlace = true;
        moveDamagedFileAside();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError) {
        parlivo::logLine("❌ Failed to load usage stats: " + parseError.errorString() + " at offset " +
                         QString::number(parseError.offset));
        m_damagedFileInPlace = true;
        moveDamagedFileAside();
        return;
    }
    if (!doc.isObject()) {
        // Not ours to read, and not ours to overwrite either.
        m_damagedFileInPlace = true;
        moveDamagedFileAside();
        return;
    }
    const QJsonObject object = doc.object();
    m_total = integerValue(object.value("totalWordsAllTime")).value_or(0);
    m_byDate.clear();
    const QJsonValue byDate = object.value("wordUsageByDate");
    if (byDate.isObject()) {
        const QJsonObject days = byDate.toObject();
        QMap<QString, qint64> parsed;
        bool allIntegers = true;
        for (auto it = days.begin(); it != days.end() && allIntegers; ++it) {
            const auto count = integerValue(it.value());
            if (count)
                parsed.insert(it.key(), *count);
            else
                allIntegers = false;
        }
        if (allIntegers)
            m_byDate = parsed;
    }
    m_noted.clear();
    const QJsonObject noted = object.value("countedForUnsettledSaves").toObject();
    for (auto it = noted.begin(); it != noted.end(); ++it)
        if (const auto count = integerValue(it.value()))
            m_noted.insert(it.key(), *count);
    computeWordsThisWeek();
    parlivo::logLine(QString("📊 Loaded usage stats - Total: %1, Week: %2").arg(m_total).arg(m_week));
}

void WordUsageStats::moveDamagedFileAside()
{
    if (!m_damagedFileInPlace)
        return;
    const QString target = parlivo::moveUnreadableFileAside(m_path, m_clock().toString("yyyyMMdd-HHmmss"));
    if (!target.isEmpty()) {
        m_damagedFileInPlace = false;
        parlivo::logLine("   Kept the unreadable usage file as: " + target);
    }
}

bool WordUsageStats::recordWordUsage(qint64 count, const QString &recording, qint64 recordingTotal)
{
    const QString today = parlivo::dayKey(m_clock().toLocalTime().date());
    const auto byDate = m_byDate;
    const auto noted = m_noted;
    const qint64 total = m_total;
    m_byDate[today] = m_byDate.value(today, 0) + count;
    m_total += count;
    if (!recording.isEmpty())
        m_noted[recording] = recordingTotal;
    if (!saveUsageStats()) {
        m_byDate = byDate;
        m_noted = noted;
        m_total = total;
        return false;
    }
    emit totalWordsAllTimeChanged();
    computeWordsThisWeek();
    parlivo::logLine(QString("📊 Added %1 words. Today: %2, Week: %3, Total: %4")
                         .arg(count)
                         .arg(m_byDate.value(today))
                         .arg(m_week)
                         .arg(m_total));
    return true;
}

std::optional<qint64> WordUsageStats::notedCount(const QString &recording) const
{
    const auto it = m_noted.constFind(recording);
    return it == m_noted.constEnd() ? std::nullopt : std::optional<qint64>(*it);
}

void WordUsageStats::settle(const QString &recording)
{
    m_noted.remove(recording);
}

void WordUsageStats::computeWordsThisWeek()
{
    const QDate today = m_clock().toLocalTime().date();
    qint64 sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += m_byDate.value(parlivo::dayKey(today.addDays(-i)), 0);
    m_week = sum;
    emit wordsThisWeekChanged();
}

bool WordUsageStats::saveUsageStats()
{
    moveDamagedFileAside();
    if (m_damagedFileInPlace) {
        parlivo::logLine("❌ Failed to save usage stats: the unreadable file " + m_path +
                         " could not be moved aside");
        return false;
    }
    QJsonObject days;
    for (auto it = m_byDate.begin(); it != m_byDate.end(); ++it)
        days[it.key()] = it.value();
    QJsonObject object;
    object["totalWordsAllTime"] = m_total;
    object["wordUsageByDate"] = days;
    if (!m_noted.isEmpty()) {
        QJsonObject noted;
        for (auto it = m_noted.begin(); it != m_noted.end(); ++it)
            noted[it.key()] = it.value();
        object["countedForUnsettledSaves"] = noted;
    }
    QString error;
    if (!parlivo::writeFileAtomically(m_path, QJsonDocument(object).toJson(QJsonDocument::Indented), &error)) {
        parlivo::logLine("❌ Failed to save usage stats: " + error);
        return false;
    }
    return true;
}
