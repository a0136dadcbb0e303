#pragma once

#include "pages/recordings/RecordingLibrary.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>

// The library as one list: per day a header row, then (while the day is expanded) a row per entry.
class RecordingListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class RowKind { header, entry };
    enum Role { KindRole = Qt::UserRole + 1, EntryIdRole, DayRole };

    using QAbstractListModel::QAbstractListModel;

    void setLibrary(QList<RecordingGroup> groups, const QSet<QDateTime> &collapsed);
    const QList<RecordingGroup> &groups() const { return m_groups; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    RowKind kind(int row) const { return m_rows.at(row).entry < 0 ? RowKind::header : RowKind::entry; }
    // The day the row belongs to.
    const RecordingGroup &group(int row) const { return m_groups.at(m_rows.at(row).group); }
    // The entry of an entry row; null for a header row.
    const EnhancedRecording *entry(int row) const;
    bool isExpanded(int row) const { return !m_collapsed.contains(group(row).date); }
    // The header row of the day the row belongs to.
    int headerRow(int row) const;
    // The row showing the entry with this id; -1 when it is not shown.
    int rowOfEntry(const QUuid &id) const;
    // The header row of the day starting at `day`; -1 when there is no such day.
    int rowOfDay(const QDateTime &day) const;
    // The entry row that takes the place of the entry row `row` once it is gone: the next entry row, else the
    // previous one; -1 when there is none.
    int neighbourEntryRow(int row) const;

private:
    struct Row
    {
        qsizetype group;
        qsizetype entry;  // -1 for the day's header
    };

    QList<RecordingGroup> m_groups;
    QSet<QDateTime> m_collapsed;
    QList<Row> m_rows;
    QList<int> m_headerRows;  // per group
    QHash<QUuid, int> m_entryRows;
    QHash<QDateTime, int> m_dayRows;
};
