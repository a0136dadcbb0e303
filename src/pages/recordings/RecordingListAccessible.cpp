/*
 * Gives RecordingListView an accessibility tree of its own. ListAccessible, made by the factory
 * that installListAccessibility registers, has one RowAccessible per model row, and each entry row
 * has one ButtonAccessible per drawn button. Row and button interfaces hold a RowKey (the entry's
 * id or the day's start) instead of a row number, and they look up their current row in the model
 * on each call. After a rebuild they therefore follow their entry or day, or report themselves
 * invalid. ListAccessible hands out one registered interface per key, so repeated queries and
 * parent/child walks return the same object.
 */
#include "pages/recordings/RecordingListAccessible.h"

#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingListView.h"
#include "pages/recordings/RecordingRowView.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QWindow>

namespace {

using RowAction = RecordingListView::RowAction;

// A row, found again by what it shows: rows move whenever the list is rebuilt.
struct RowKey
{
    QUuid entry;   // an entry's row
    QDateTime day; // else a day's header

    // A day key is prefixed "day " and written in ISO form, while an entry key is the uuid's
    // string, so headers and entries share one cache without colliding.
    QString cacheKey() const
    {
        return entry.isNull() ? QStringLiteral("day ") + day.toString(Qt::ISODate) : entry.toString();
    }
};

int rowOf(const RecordingListView *view, const RowKey &key)
{
    // The view is held by QPointer, so it reads null once the view is destroyed, and -1 then marks
    // the row as gone.
    if (!view)
        return -1;
    return key.entry.isNull() ? view->listModel()->rowOfDay(key.day) : view->listModel()->rowOfEntry(key.entry);
}

QRect globalRect(const RecordingListView *view, const QRect &viewportRect)
{
    // Accessibility rectangles are in screen coordinates, so a rectangle from visualRect or the
    // delegate is moved from viewport to global position with its size kept.
    return QRect(view->viewport()->mapToGlobal(viewportRect.topLeft()), viewportRect.size());
}

QWindow *windowOf(const RecordingListView *view)
{
    return view ? view->window()->windowHandle() : nullptr;
}

QString buttonName(RowAction action)
{
    // `select` is the row's own action, not a button, so it has no name; buttonsOf never lists it.
    switch (action) {
    case RowAction::editTitle:
        return QStringLiteral("Edit title");
    case RowAction::share:
        return QStringLiteral("Share");
    case RowAction::remove:
        return QStringLiteral("Delete");
    case RowAction::select:
        break;
    }
    return {};
}

// The buttons a row has, in the order they are drawn.
QList<RowAction> buttonsOf(const EnhancedRecording &entry)
{
    // Cloud rows draw no edit button, so they have two buttons and store rows three. A button's
    // child index is its place in this list.
    if (entry.isCloud)
        return {RowAction::share, RowAction::remove};
    return {RowAction::editTitle, RowAction::share, RowAction::remove};
}

class ListAccessible;

ListAccessible *listInterface(const RecordingListView *view);

// One of a row's buttons.
class ButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ButtonAccessible(RecordingListView *view, const RowKey &key, RowAction action)
        : m_view(view), m_key(key), m_action(action)
    {
    }

    const EnhancedRecording *entry() const
    {
        // The row is found again by key on each call, so an interface made before a rebuild
        // answers for wherever its entry is now.
        const int row = rowOf(m_view, m_key);
        return row >= 0 ? m_view->listModel()->entry(row) : nullptr;
    }

    bool isValid() const override
    {
        const EnhancedRecording *e = entry();
        // Also invalid while the entry is still shown but no longer has this button.
        return e && buttonsOf(*e).contains(m_action);
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return windowOf(m_view); }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? buttonName(m_action) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            s.invalid = true;
        return s;
    }
    QRect rect() const override
    {
        const int row = rowOf(m_view, m_key);
        if (row < 0)
            return {};
        const EnhancedRecording &e = *m_view->listModel()->entry(row);
        const QRect item = m_view->visualRect(m_view->listModel()->index(row));
        // Where the button is drawn; the trash button where it shows under the pointer.
        const bool hovering = m_action == RowAction::remove || m_view->rowDelegate()->hoveredRow() == row;
        const auto geometry = RecordingRowDelegate::rowGeometry(item, e, hovering);
        switch (m_action) {
        case RowAction::editTitle:
            // The edit and trash rectangles are optional in the geometry; a button the geometry
            // lacks reports an empty rect.
            return geometry.edit ? globalRect(m_view, *geometry.edit) : QRect();
        case RowAction::share:
            return globalRect(m_view, geometry.share);
        case RowAction::remove:
            return geometry.remove ? globalRect(m_view, *geometry.remove) : QRect();
        case RowAction::select:
            break;
        }
        return {};
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        // The press goes to triggerRowAction with the row the key resolves to at that moment.
        if (action == pressAction() && m_view)
            m_view->triggerRowAction(rowOf(m_view, m_key), m_action);
    }
    QStringList keyBindingsForAction(const QString &action) const override
    {
        // Only the press action has bindings: F2 for editing the title and Delete for removal.
        // Share has no key.
        if (action != pressAction())
            return {};
        if (m_action == RowAction::editTitle)
            return {QStringLiteral("F2")};
        if (m_action == RowAction::remove)
            return {QStringLiteral("Delete")};
        return {};
    }

    RowKey key() const { return m_key; }
    RowAction action() const { return m_action; }

private:
    QPointer<RecordingListView> m_view;
    RowKey m_key;
    RowAction m_action;
};

// One row of the list: an entry, or a day's header.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowAccessible(RecordingListView *view, const RowKey &key) : m_view(view), m_key(key) {}

    int row() const { return rowOf(m_view, m_key); }
    bool isHeader() const { return m_key.entry.isNull(); }
    const EnhancedRecording *entry() const
    {
        const int r = row();
        return r >= 0 ? m_view->listModel()->entry(r) : nullptr;
    }

    bool isValid() const override { return row() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return windowOf(m_view); }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    int childCount() const override
    {
        const EnhancedRecording *e = entry();
        // A header has no entry and so no children; an entry row has one child per button.
        return e ? int(buttonsOf(*e).size()) : 0;
    }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *button = dynamic_cast<const ButtonAccessible *>(child);
        const EnhancedRecording *e = entry();
        // A button belongs to this row only when its key's cache key matches this row's. Its index
        // is its place in the drawn order.
        if (!button || !e || button->key().cacheKey() != m_key.cacheKey())
            return -1;
        return int(buttonsOf(*e).indexOf(button->action()));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y are screen coordinates, like the button rects, and buttons are tested in drawn
        // order.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *button = child(i); button && button->rect().contains(x, y))
                return button;
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        const int r = row();
        if (r < 0)
            return {};
        RecordingListModel *model = m_view->listModel();
        if (isHeader()) {
            const RecordingGroup &group = model->group(r);
            if (t == QAccessible::Name)
                return group.dateString();
            if (t == QAccessible::Description)
                return group.recordings.size() == 1 ? QStringLiteral("1 recording")
                                                    : QStringLiteral("%1 recordings").arg(group.recordings.size());
            return {};
        }
        const EnhancedRecording &e = *model->entry(r);
        if (t == QAccessible::Name) {
            AudioRecorder *recorder = m_view->rowDelegate()->recorder();
            // Uses the live title when the delegate has a recorder. simplified() collapses the
            // remaining whitespace runs into single spaces.
            return (recorder ? recordings::rowTitle(e, *recorder) : e.displayTitle()).simplified();
        }
        if (t == QAccessible::Description) {
            const QString date = QLocale().toString(e.date.toLocalTime(), QStringLiteral("MMM d, yyyy HH:mm"));
            // Cloud entries leave out the duration, which is 0 when the item gives none.
            return e.isCloud ? date : date + QStringLiteral(", ") + e.formattedDuration();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int r = row();
        if (r < 0) {
            s.invalid = true;
            return s;
        }
        const QModelIndex index = m_view->listModel()->index(r);
        const QRect item = m_view->visualRect(index);
        if (!m_view->viewport()->rect().intersects(item))
            s.offscreen = true;
        if (isHeader()) {
            s.expandable = true;
            s.expanded = m_view->listModel()->isExpanded(r);
            s.collapsed = !s.expanded;
        } else {
            s.selectable = true;
            // Selection is compared by entry id, so it holds while rows move.
            s.selected = entry()->id == m_view->rowDelegate()->selectedId();
            s.focusable = true;
            s.focused = m_view->hasFocus() && m_view->currentIndex() == index;
        }
        return s;
    }

    QRect rect() const override
    {
        const int r = row();
        if (r < 0)
            return {};
        const QRect item = m_view->visualRect(m_view->listModel()->index(r));
        // Headers report the bar rect of DateHeaderView; entries report the card rect from
        // rowGeometry, computed as not hovered.
        return globalRect(m_view, isHeader() ? DateHeaderView::barRect(item)
                                             : RecordingRowDelegate::rowGeometry(item, *entry(), false).card);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    // A press selects the entry, or folds or unfolds the day, as a click on the row does.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && m_view)
            m_view->triggerRowAction(row(), RowAction::select);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    RowKey key() const { return m_key; }

private:
    QPointer<RecordingListView> m_view;
    RowKey m_key;
};

// The list: one child per row, top to bottom. Keeps the interfaces it handed out, by what their row shows.
class ListAccessible : public QAccessibleWidget
{
public:
    // Made by listFactory. QAccessibleWidget keeps the widget, which view() casts back.
    explicit ListAccessible(RecordingListView *view) : QAccessibleWidget(view, QAccessible::List) {}

    ~ListAccessible() override
    {
        // Deletes each interface still registered under a cached id when the list interface goes
        // away.
        for (QAccessible::Id id : std::as_const(m_handedOut))
            QAccessible::deleteAccessibleInterface(id);
    }

    RecordingListView *view() const { return static_cast<RecordingListView *>(widget()); }

    int childCount() const override { return view()->listModel()->rowCount(); }

    QAccessibleInterface *child(int index) const override
    {
        RecordingListModel *model = view()->listModel();
        if (index < 0 || index >= model->rowCount())
            return nullptr;
        RowKey key;
        // An entry row is keyed by its entry id and a header by its group's start date, the same
        // value rowOfDay looks up.
        if (const EnhancedRecording *e = model->entry(index))
            key.entry = e->id;
        else
            key.day = model->group(index).date;
        // Reuses the interface cached under this key, so asking twice for a row returns one
        // object, even after the row has moved.
        return handOut(key.cacheKey(), [&] { return new RowAccessible(view(), key); });
    }

    QAccessibleInterface *button(const RowKey &key, RowAction action) const
    {
        // Button keys extend the row key with "/" and the button's name, so each row and button
        // pair is cached once.
        return handOut(key.cacheKey() + QLatin1Char('/') + buttonName(action),
                       [&] { return new ButtonAccessible(view(), key, action); });
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        if (!row)
            return -1;
        // Only the instance cached under its key counts as a child; any other interface with the
        // same key gets -1. The index returned is the row's current position.
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        return m_handedOut.value(row->key().cacheKey()) == id ? row->row() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Points outside the viewport, such as over the scroll bars, have no child.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!view()->viewport()->rect().contains(local))
            return nullptr;
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        if (view()->hasFocus() && view()->currentIndex().isValid())
            return child(view()->currentIndex().row());
        return nullptr;
    }

private:
    template <typename Make>
    QAccessibleInterface *handOut(const QString &key, Make make) const
    {
        // A cached id whose interface is still registered is reused. An absent key, or an
        // interface deleted since, falls through to making a new one.
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(m_handedOut.value(key)))
            return known;
        dropGone();
        QAccessibleInterface *made = make();
        // Registration passes ownership to QAccessible. The cache keeps only the id, so a deleted
        // interface is noticed by a failed id lookup rather than through a dangling pointer.
        m_handedOut.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // Rows that left the list (deleted, or their day folded): once the map has outgrown the list, now and
    // then, so a walk over a long list stays linear.
    void dropGone() const
    {
        // Example: with 100 rows, nothing is pruned until the map holds 232 keys. The added 16
        // keeps short lists from pruning on every miss.
        if (m_handedOut.size() < 2 * (view()->listModel()->rowCount() + 16))
            return;
        for (auto it = m_handedOut.begin(); it != m_handedOut.end();) {
            QAccessibleInterface *iface = QAccessible::accessibleInterface(it.value());
            // Entries whose interface is already gone are only forgotten; invalid ones, whose row
            // or button is gone, are deleted as well.
            if (!iface || !iface->isValid()) {
                if (iface)
                    QAccessible::deleteAccessibleInterface(it.value());
                it = m_handedOut.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Maps cache key to registered id. It is mutable because interfaces are made inside const
    // queries such as child().
    mutable QHash<QString, QAccessible::Id> m_handedOut;
};

ListAccessible *listInterface(const RecordingListView *view)
{
    if (!view)
        return nullptr;
    // The interface Qt returns for the view is normally the one listFactory made; the cast yields
    // null if another interface answers for it.
    return dynamic_cast<ListAccessible *>(QAccessible::queryAccessibleInterface(const_cast<RecordingListView *>(view)));
}

QAccessibleInterface *ButtonAccessible::parent() const
{
    // The parent comes from the list's cache, so it is the same object the list returns as that
    // row's child.
    ListAccessible *list = listInterface(m_view);
    const int row = rowOf(m_view, m_key);
    return list && row >= 0 ? list->child(row) : nullptr;
}

QAccessibleInterface *RowAccessible::child(int index) const
{
    const EnhancedRecording *e = entry();
    ListAccessible *list = listInterface(m_view);
    if (!e || !list)
        return nullptr;
    const QList<RowAction> buttons = buttonsOf(*e);
    // Buttons come from the list's cache, keyed by this row's key and the action at that index.
    return index >= 0 && index < buttons.size() ? list->button(m_key, buttons.at(index)) : nullptr;
}

QAccessibleInterface *listFactory(const QString &className, QObject *object)
{
    // Only the class name RecordingListView gets this interface; other names get null.
    if (className == QLatin1String("RecordingListView"))
        return new ListAccessible(static_cast<RecordingListView *>(object));
    return nullptr;
}

}  // namespace

namespace recordings {

void installListAccessibility()
{
    // A function-local static runs its initializer once, so repeated calls install the factory
    // only once.
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace recordings
