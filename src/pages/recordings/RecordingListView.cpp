/*
 * A list view over RecordingListModel whose rows are painted and hit-tested by
 * RecordingRowDelegate. Pointer moves set the delegate's hovered entry row, and keys turn into row
 * actions. Those actions go out through triggerRowAction, which emits the same delegate signals
 * that mouse clicks do. A DateHeaderView child of the viewport copies the header of the day at the
 * top, and updatePinnedHeader re-places it after every scroll, resize, geometry update, model
 * reset and reveal. Callers take scrollAnchor before the model is rebuilt and pass it to
 * restoreScrollAnchor afterwards, so the rows in view stay in place.
 */
#include "pages/recordings/RecordingListView.h"

#include "pages/recordings/RecordingListAccessible.h"
#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingRowView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

RecordingListView::RecordingListView(RecordingListModel *model, RecordingRowDelegate *delegate, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(delegate)
{
    // Called first, before any other setup of the view.
    recordings::installListAccessibility();
    setAccessibleName(QStringLiteral("Recordings"));
    setModel(model);
    setItemDelegate(delegate);
    // The view's own selection model stays empty; the selected entry is the delegate's selectedId,
    // which keyPressEvent reads to find the selected row.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, MouseMove would reach viewportEvent only while a button is held, and hover
    // would not follow the pointer.
    setMouseTracking(true);
    // Headers and entries have different heights, which come from the delegate's sizeHint.
    setUniformItemSizes(false);
    // Every row is laid out at once, so a rebuild can scroll to any row straight away.
    setLayoutMode(QListView::SinglePass);
    // With per-pixel scrolling, one arrow-button step moves 20 px.
    verticalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    // As a child of the viewport it shares the viewport's coordinates with visualRect, so y 0 is
    // the top edge of the visible rows.
    m_pinned = new DateHeaderView(viewport());
    m_pinned->setObjectName(QStringLiteral("pinnedDateHeader"));
    // A copy of a header the list holds: no focus stop of its own, so keys never act out of sight.
    m_pinned->setFocusPolicy(Qt::NoFocus);
    m_pinned->hide();
    // m_pinnedDay is cleared whenever the header is hidden, so a click only signals while a day is
    // actually shown.
    connect(m_pinned, &QAbstractButton::clicked, this, [this] {
        if (m_pinnedDay.isValid())
            emit pinnedHeaderToggled(m_pinnedDay);
    });
    // A reset can put a different row at the old hovered index, and it can move the top day, so
    // both are recomputed.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        setHoveredRow(-1);
        updatePinnedHeader();
    });
}

// Repaints only when the value changes; -1 means no row is hovered.
void RecordingListView::setHoveredRow(int row)
{
    if (m_delegate->hoveredRow() == row)
        return;
    m_delegate->setHoveredRow(row);
    viewport()->update();
}

bool RecordingListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
        // Mouse and hover events carry their position in different event types, so each is cast to
        // its own type before the point is taken.
        const QPoint pos = event->type() == QEvent::MouseMove ? static_cast<QMouseEvent *>(event)->position().toPoint()
                                                               : static_cast<QHoverEvent *>(event)->position().toPoint();
        const QModelIndex index = indexAt(pos);
        // Only entry rows count as hovered; a header or empty space gives -1, and with it the
        // entry's delete button is hidden.
        setHoveredRow(index.isValid() && m_model->kind(index.row()) == RecordingListModel::RowKind::entry ? index.row()
                                                                                                        : -1);
        break;
    }
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHoveredRow(-1);
        break;
    default:
        break;
    }
    // Always passes the event on, so the base class still handles hover, tooltips and clicks.
    return QListView::viewportEvent(event);
}

// Keyboard and assistive presses arrive here. A row outside 0..rowCount-1 is ignored. A header
// answers only select, by asking for its day to be folded or unfolded. A cloud entry ignores
// editTitle, just as rowGeometry gives it no edit button.
void RecordingListView::triggerRowAction(int row, RowAction action)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (m_model->kind(row) == RecordingListModel::RowKind::header) {
        if (action == RowAction::select)
            emit m_delegate->toggleRequested(m_model->group(row).date);
        return;
    }
    // A copy: the request may rebuild the list.
    const EnhancedRecording entry = *m_model->entry(row);
    switch (action) {
    case RowAction::select:
        emit m_delegate->selectRequested(entry);
        break;
    case RowAction::editTitle:
        if (!entry.isCloud)
            emit m_delegate->editTitleRequested(entry);
        break;
    case RowAction::share:
        emit m_delegate->shareRequested(entry);
        break;
    case RowAction::remove:
        emit m_delegate->deleteRequested(entry);
        break;
    }
}

void RecordingListView::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is dropped, so the arrow and Delete keys on the numeric keypad count as
    // unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Keys a child passed on act on nothing the user can't see.
    if (!hasFocus())
        return event->ignore();
    // Any modified key is left to QListView.
    if (modifiers != Qt::NoModifier)
        return QListView::keyPressEvent(event);
    // Negative when no listed entry row has the selected id; each handler below checks for this.
    const int selected = m_model->rowOfEntry(m_delegate->selectedId());
    switch (event->key()) {
    case Qt::Key_F2:
        triggerRowAction(selected, RowAction::editTitle);
        return event->accept();
    case Qt::Key_Delete:
        deleteSelected(selected);
        return event->accept();
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = event->key() == Qt::Key_Down ? 1 : -1;
        const int count = m_model->rowCount();
        // With nothing selected, Down starts from -1 and Up from count. For example, with count 5
        // and Up pressed, the loop tries row 4 first, then 3, and so on, until it reaches an
        // entry.
        int row = selected >= 0 ? selected : (step > 0 ? -1 : count);
        for (row += step; row >= 0 && row < count; row += step)
            if (m_model->kind(row) == RecordingListModel::RowKind::entry)
                break;
        // If the loop ran off either end, no entry lies in that direction and the selection stays
        // where it was.
        if (row >= 0 && row < count)
            selectRow(row);
        // Accepted even when nothing moved, so the key does not go on to the parent.
        return event->accept();
    }
    default:
        return QListView::keyPressEvent(event);
    }
}

void RecordingListView::selectRow(int row)
{
    // The select request goes out last, because its handler may rebuild the list.
    setCurrentIndex(m_model->index(row));
    revealRow(row);
    triggerRowAction(row, RowAction::select);
}

void RecordingListView::deleteSelected(int row)
{
    if (row < 0 || !m_model->entry(row))
        return;
    // The neighbour's id is read before the removal, because deleting shifts the row numbers.
    const int neighbour = m_model->neighbourEntryRow(row);
    const QUuid next = neighbour >= 0 ? m_model->entry(neighbour)->id : QUuid();
    triggerRowAction(row, RowAction::remove);
    // The list has been rebuilt.
    const int found = m_model->rowOfEntry(next);
    // The neighbour may be gone after the rebuild, and then nothing is selected.
    if (found >= 0)
        selectRow(found);
    // Keeps the keyboard focus on the list after the rebuild.
    setFocus();
}

void RecordingListView::revealRow(int row)
{
    const QModelIndex index = m_model->index(row);
    scrollTo(index);
    // Runs before the overlap is measured, because scrollTo may have changed which day is pinned.
    updatePinnedHeader();
    if (!m_pinned->isVisible())
        return;
    // For example, a pinned header 60 px tall has its bottom at 59. A row whose top is at 20 is
    // then covered by 40 px, so the list scrolls back 40 px and the row starts at 60.
    const int covered = m_pinned->geometry().bottom() + 1 - visualRect(index).top();
    if (covered > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - covered);
}

void RecordingListView::scrollContentsBy(int dx, int dy)
{
    // Scrolling, resizing and geometry updates each move the rows under the viewport, so the
    // pinned header is re-placed after each one.
    QListView::scrollContentsBy(dx, dy);
    updatePinnedHeader();
}

void RecordingListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    updatePinnedHeader();
}

void RecordingListView::updateGeometries()
{
    QListView::updateGeometries();
    updatePinnedHeader();
}

void RecordingListView::updatePinnedHeader()
{
    // Can run while the constructor is still setting the model, before the pinned header exists.
    if (!m_pinned)
        return;
    const int height = DateHeaderView::itemHeight();
    // The point is one pixel below the top, in the middle of the width, so it finds the row the
    // top edge crosses.
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 1));
    if (!top.isValid()) {
        m_pinned->hide();
        m_pinnedDay = {};
        return;
    }
    // The header of the day that the top row belongs to.
    const int headerRow = m_model->headerRow(top.row());
    const QRect headerRect = visualRect(m_model->index(headerRow));
    // The day's own header is (partly) in view: nothing to pin.
    if (headerRect.top() >= 0) {
        m_pinned->hide();
        m_pinnedDay = {};
        return;
    }
    int y = 0;
    // The next day's header pushes the pinned one up.
    int next = headerRow + 1;
    // Finds the next day's header, if there is one.
    while (next < m_model->rowCount() && m_model->kind(next) != RecordingListModel::RowKind::header)
        ++next;
    if (next < m_model->rowCount()) {
        const QRect nextRect = visualRect(m_model->index(next));
        // For example, with a height of 60, a next header at top 40 gives y -20, so the pinned
        // header slides 20 px up; at top 100 it gives y 0.
        if (nextRect.isValid())
            y = qMin(0, nextRect.top() - height);
    }
    const RecordingGroup &group = m_model->group(headerRow);
    m_pinnedDay = group.date;
    // Mirrors the real header's count and fold state, so the copy looks the same as the row it
    // hides.
    m_pinned->setHeader(group.dateString(), group.recordings.size(), m_model->isExpanded(headerRow));
    m_pinned->setGeometry(0, y, viewport()->width(), height);
    m_pinned->show();
    // Keeps it above the viewport's other children.
    m_pinned->raise();
}

RecordingListView::ScrollAnchor RecordingListView::scrollAnchor() const
{
    ScrollAnchor anchor;
    // value and atTop are fallbacks used when none of the rows is found again.
    anchor.value = verticalScrollBar()->value();
    anchor.atTop = anchor.value == verticalScrollBar()->minimum();
    // Takes the row at the very top edge, cut off or not; its offset is then negative.
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    if (!top.isValid())
        return anchor;
    QList<ScrollAnchor::Row> headers;
    const int height = viewport()->height();
    for (int row = top.row(); row < m_model->rowCount(); ++row) {
        const QRect rect = visualRect(m_model->index(row));
        // Stops at the first row that begins below the viewport.
        if (rect.top() >= height)
            break;
        if (const EnhancedRecording *entry = m_model->entry(row))
            anchor.rows.append({entry->id, {}, rect.top()});
        else
            headers.append({{}, m_model->group(row).date, rect.top()});
    }
    // The day pinned over the top, should all the rows in view be gone.
    if (m_pinnedDay.isValid())
        headers.append({{}, m_pinnedDay, 0});
    anchor.rows += headers;
    return anchor;
}

RecordingListView::ScrollAnchor RecordingListView::scrollAnchor(const QDateTime &day) const
{
    // Used when a day is folded or unfolded: that day's header leads, so it stays where the user
    // clicked it.
    ScrollAnchor anchor = scrollAnchor();
    const int row = m_model->rowOfDay(day);
    if (row < 0)
        return anchor;
    const QRect header = visualRect(m_model->index(row));
    // While the day is pinned, its own header may be off screen, so the anchor keeps it at the
    // top.
    if (day == m_pinnedDay) {
        anchor.rows.prepend({{}, day, 0});
        // A day the user toggled should keep its place even at the list's top, so this anchor
        // overrides the jump to the top.
        anchor.atTop = false;
    } else if (header.bottom() >= 0 && header.top() < viewport()->height()) {
        anchor.rows.prepend({{}, day, header.top()});
        anchor.atTop = false;
    }
    return anchor;
}

void RecordingListView::restoreScrollAnchor(const ScrollAnchor &anchor)
{
    // Lays the rebuilt rows out first, so that rectForIndex gives their new positions.
    doItemsLayout();
    int target = anchor.atTop ? verticalScrollBar()->minimum() : anchor.value;
    for (const ScrollAnchor::Row &row : anchor.rows) {
        if (anchor.atTop)
            break;
        const int found = row.entryId.isNull() ? m_model->rowOfDay(row.day) : m_model->rowOfEntry(row.entryId);
        if (found < 0)
            continue;
        // The first row still listed wins. For example, a row now laid out at 900 with an offset
        // of 40 gives the value 860, which puts it 40 px below the top again.
        target = rectForIndex(m_model->index(found)).top() - row.offset;
        break;
    }
    verticalScrollBar()->setValue(target);
    // The scroll bar clamps the value to its range, and the pinned header follows the new
    // position.
    updatePinnedHeader();
}
