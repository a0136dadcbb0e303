#pragma once

#include <QDateTime>
#include <QList>
#include <QListView>
#include <QUuid>

class DateHeaderView;
class RecordingListModel;
class RecordingRowDelegate;

// The library's scrolling list. Tracks the row under the pointer for its delegate, and keeps the header of
// the day at the top pinned while that day's rows scroll beneath it (the next day's header pushes it up).
//
// From the keyboard, Up and Down select the entry above or below the selected one, F2 edits the selected
// entry's title and Delete deletes it at once, as its trash button does, and selects its neighbour. F2 and
// Delete act only while the list itself has the focus: the pinned header takes none. Assistive technologies see one item
// per row, named by its title (a day: its heading), whose press selects it (folds the day), with the row's
// edit, share and delete buttons as children.
class RecordingListView : public QListView
{
    Q_OBJECT
public:
    enum class RowAction { select, editTitle, share, remove };

    RecordingListView(RecordingListModel *model, RecordingRowDelegate *delegate, QWidget *parent = nullptr);

    RecordingListModel *listModel() const { return m_model; }
    RecordingRowDelegate *rowDelegate() const { return m_delegate; }
    // What a press on the row does (a day's header: fold or unfold the day), or on one of its buttons.
    // Nothing for a row that is not there or a button the row does not have.
    void triggerRowAction(int row, RowAction action);

    // The pinned copy of a day header; hidden while the day's own header is in view.
    DateHeaderView *pinnedHeader() const { return m_pinned; }
    // The day shown by the pinned header.
    QDateTime pinnedDay() const { return m_pinnedDay; }

    void updatePinnedHeader();

    // What the user sees, to find again after the list is rebuilt: the rows in view, top to bottom, each
    // with its distance from the top of the view (negative when cut off above).
    struct ScrollAnchor
    {
        struct Row
        {
            QUuid entryId;   // an entry row
            QDateTime day;   // a day header row
            int offset = 0;
        };
        QList<Row> rows;  // entries first, then day headers, each top to bottom
        int value = 0;    // the scroll value, when none of the rows is left
        // The list was at its very top: it stays there, so rows added above come into view.
        bool atTop = false;
    };
    ScrollAnchor scrollAnchor() const;
    // The same, leading with the header of `day` when it is in view: where it is, or at the top while it
    // is pinned (that header keeps its place, also at the list's top).
    ScrollAnchor scrollAnchor(const QDateTime &day) const;
    // Lays the rows out and scrolls to the top when the list was there, else so that the first anchor row
    // still listed is where it was.
    void restoreScrollAnchor(const ScrollAnchor &anchor);

signals:
    void pinnedHeaderToggled(const QDateTime &day);

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void setHoveredRow(int row);
    // Scrolls the row into view, clear of the pinned header.
    void revealRow(int row);
    // Makes the entry row current and selected, in view.
    void selectRow(int row);
    // Deletes the selected entry; the next entry (the previous one after the last) takes its place.
    void deleteSelected(int row);

    RecordingListModel *m_model;
    RecordingRowDelegate *m_delegate;
    DateHeaderView *m_pinned = nullptr;
    QDateTime m_pinnedDay;
};
