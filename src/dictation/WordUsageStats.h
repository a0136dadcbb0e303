#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Words dictated per local calendar day, in total, and over the rolling week (today and the six days
// before), kept in a JSON file rewritten after every addition.
class WordUsageStats : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    WordUsageStats(const QString &filePath, Clock clock, QObject *parent = nullptr);

    // Reads the file; figures stay 0 when it is missing. An unreadable file is renamed aside, never
    // overwritten.
    void loadUsageStats();
    // Adds `count` words to today and the total, then saves. When the file cannot be written the figures go
    // back to what the file holds and false is returned: the caller tries again later.
    // With a `recording` key, the file also notes `recordingTotal` as the words now counted for that
    // recording, until settle(recording): a restart after a crash can tell that they were counted.
    bool recordWordUsage(qint64 count, const QString &recording = {}, qint64 recordingTotal = 0);
    // The count the file notes for `recording`, if any.
    std::optional<qint64> notedCount(const QString &recording) const;
    // The recording's own files agree with the figures now: its note goes with the next write.
    void settle(const QString &recording);

    qint64 totalWordsAllTime() const { return m_total; }
    qint64 wordsThisWeek() const { return m_week; }
    QMap<QString, qint64> wordUsageByDate() const { return m_byDate; }
    QString filePath() const { return m_path; }

signals:
    void totalWordsAllTimeChanged();
    void wordsThisWeekChanged();

private:
    void computeWordsThisWeek();
    bool saveUsageStats();
    void moveDamagedFileAside();

    QString m_path;
    Clock m_clock;
    qint64 m_total = 0;
    qint64 m_week = 0;
    QMap<QString, qint64> m_byDate;
    QMap<QString, qint64> m_noted;  // recording -> words counted for it, until its files agree
    bool m_damagedFileInPlace = false;  // an unreadable file that could not be moved aside yet
};

namespace parlivo {
// "yyyy-MM-dd" of a local calendar day (Gregorian, Western digits).
QString dayKey(const QDate &date);
}  // namespace parlivo
