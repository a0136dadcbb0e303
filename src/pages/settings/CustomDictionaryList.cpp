/*
 * Gives assistive technologies a view of DictionaryWordList in which each item appears as the row
 * widget set on it, and each DictionaryWordRow appears as a selectable list item named by its
 * word, whose parent is the list. Qt asks dictionaryListFactory for an interface by class name.
 * installFactory registers that factory once, on the first list or row built. The list interface
 * reaches its rows by position through rowAt. A row's interface finds its list by walking up its
 * parents, then finds its own position among the items to read its selected state.
 */
#include "pages/settings/CustomDictionaryList.h"

#include <QAccessibleWidget>

namespace {

// The row widget sits in the list's viewport, not directly under the list, so every ancestor is
// tried in turn; the result is null for a row not yet set on an item, or no longer on one.
DictionaryWordList *listOf(const QWidget *row)
{
    for (QWidget *w = row->parentWidget(); w; w = w->parentWidget())
        if (auto *list = qobject_cast<DictionaryWordList *>(w))
            return list;
    return nullptr;
}

class WordListAccessible : public QAccessibleWidget
{
public:
    explicit WordListAccessible(DictionaryWordList *list) : QAccessibleWidget(list, QAccessible::List) {}

    DictionaryWordList *list() const { return static_cast<DictionaryWordList *>(widget()); }

    // Counts every item, including one with no widget yet, for which child gives null.
    int childCount() const override { return list()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        QWidget *row = list()->rowAt(index);
        return row ? QAccessible::queryAccessibleInterface(row) : nullptr;
    }

    // A linear search over the items; -1 for a null child, or for one that no item shows.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        for (int i = 0; i < list()->count(); ++i)
            if (list()->rowAt(i) == child->object())
                return i;
        return -1;
    }

    // Returns the first row whose rectangle holds the point, and nothing for a point outside every
    // row.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *row = child(i); row && row->rect().contains(x, y))
                return row;
        return nullptr;
    }
};

class WordRowAccessible : public QAccessibleWidget
{
public:
    explicit WordRowAccessible(DictionaryWordRow *row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    DictionaryWordRow *row() const { return static_cast<DictionaryWordRow *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // Only the name comes from the word; every other text falls through to the widget's own.
        return t == QAccessible::Name ? row()->word() : QAccessibleWidget::text(t);
    }

    // The list, not the viewport the row widget sits in.
    QAccessibleInterface *parent() const override
    {
        if (DictionaryWordList *list = listOf(row()))
            return QAccessible::queryAccessibleInterface(list);
        return QAccessibleWidget::parent();
    }

    QAccessible::State state() const override
    {
        // Every row is selectable; selected is taken from the item whose widget is this row, and
        // keeps the base value when no item shows it.
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        if (DictionaryWordList *list = listOf(row()))
            for (int i = 0; i < list->count(); ++i)
                if (list->rowAt(i) == row())
                    s.selected = list->item(i)->isSelected();
        return s;
    }
};

// Returns null for any other class name, so Qt falls back to its own interfaces for them.
QAccessibleInterface *dictionaryListFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("DictionaryWordList"))
        return new WordListAccessible(static_cast<DictionaryWordList *>(object));
    if (className == QLatin1String("DictionaryWordRow"))
        return new WordRowAccessible(static_cast<DictionaryWordRow *>(object));
    return nullptr;
}

void installFactory()
{
    // A function-local static is initialised once, even across threads, so the factory is
    // registered exactly once however many lists and rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(dictionaryListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

DictionaryWordList::DictionaryWordList(QWidget *parent) : QListWidget(parent)
{
    installFactory();
}

QWidget *DictionaryWordList::rowAt(int position) const
{
    // item() gives null for a position out of range; an item with no widget set also gives null.
    QListWidgetItem *it = item(position);
    return it ? itemWidget(it) : nullptr;
}

DictionaryWordRow::DictionaryWordRow(const QString &word, bool editing, QWidget *parent)
    : QWidget(parent), m_word(word), m_editing(editing)
{
    // Rows install the factory too, so a row built before any list still gets its interface.
    installFactory();
}
