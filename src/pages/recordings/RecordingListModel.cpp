/*
 * Flattens the day groups into one row list. setLibrary rebuilds the row table and its lookup
 * tables under a model reset. Mapping a row to its day or entry, or an id or day back to its row,
 * is then a table read.
 */
#include "pages/recordings/RecordingListModel.h"

void RecordingListModel::setLibrary(QList<RecordingGroup> groups, const QSet<QDateTime> &collapsed)
{
    beginResetModel();
    m_groups = std::move(groups);
    m_collapsed = collapsed;
    m_rows.clear();
    m_headerRows.clear();
    m_entryRows.clear();
    m_dayRows.clear();
    // Example: two days, the first with 2 entries and the second collapsed with 3, give rows
    // header 0, entry 0, entry 1, header 1, and m_headerRows is [0, 3]. The collapsed entries get
    // no row and no place in m_entryRows, so rowOfEntry gives -1 for them.
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        m_headerRows.append(int(m_rows.size()));
        m_dayRows.insert(m_groups.at(g).date, int(m_rows.size()));
        m_rows.append(Row{g, -1});
        if (m_collapsed.contains(m_groups.at(g).date))
            continue;
        for (qsizetype e = 0; e < m_groups.at(g).recordings.size(); ++e) {
            m_entryRows.insert(m_groups.at(g).recordings.at(e).id, int(m_rows.size()));
            m_rows.append(Row{g, e});
        }
    }
    endResetModel();
}

int RecordingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const EnhancedRecording *RecordingListModel::entry(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).entry < 0)
        return nullptr;
    return &m_groups.at(m_rows.at(row).group).recordings.at(m_rows.at(row).entry);
}

int RecordingListModel::headerRow(int row) const
{
    // Expects a row in range; nothing is checked here.
    return m_headerRows.at(m_rows.at(row).group);
}

int RecordingListModel::rowOfEntry(const QUuid &id) const
{
    return m_entryRows.value(id, -1);
}

int RecordingListModel::rowOfDay(const QDateTime &day) const
{
    return m_dayRows.value(day, -1);
}

QVariant RecordingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return kind(row) == RowKind::header ? group(row).dateString() : entry(row)->displayTitle();
    case KindRole:
        return int(kind(row));
    case EntryIdRole:
        return kind(row) == RowKind::entry ? QVariant(entry(row)->id) : QVariant();
    case DayRole:
        return group(row).date;
    default:
        return {};
    }
}

int RecordingListModel::neighbourEntryRow(int row) const
{
    // Searches forward first, skipping headers, then backward. qMin lets a row past the end search
    // back from the last row. Example: for rows header, A, B, header, C, B's neighbour is C and
    // C's is B.
    for (int next = row + 1; next < rowCount(); ++next)
        if (kind(next) == RowKind::entry)
            return next;
    for (int previous = qMin(row, rowCount()) - 1; previous >= 0; --previous)
        if (kind(previous) == RowKind::entry)
            return previous;
    return -1;
}
