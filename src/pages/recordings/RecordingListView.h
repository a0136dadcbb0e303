#pragma once

#include <QDateTime>
#include <QListView>

class DateHeaderView;
class RecordingListModel;
class RecordingRowDelegate;

// The library's scrolling list. Tracks the row under the pointer for its delegate, and keeps the header of
// the day at the top pinned while that day's rows scroll beneath it (the next day's header pushes it up).
class RecordingListView : public QListView
{
    Q_OBJECT
public:
    RecordingListView(RecordingListModel *model, RecordingRowDelegate *delegate, QWidget *parent = nullptr);

    // The pinned copy of a day header; hidden while the day's own header is in view.
    DateHeaderView *pinnedHeader() const { return m_pinned; }
    // The day shown by the pinned header.
    QDateTime pinnedDay() const { return m_pinnedDay; }

    void updatePinnedHeader();

signals:
    void pinnedHeaderToggled(const QDateTime &day);

protected:
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void setHoveredRow(int row);

    RecordingListModel *m_model;
    RecordingRowDelegate *m_delegate;
    DateHeaderView *m_pinned = nullptr;
    QDateTime m_pinnedDay;
};
