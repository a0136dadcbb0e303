#pragma once

#include "pages/ValueBinding.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <optional>

class ChromelessButton;
class DictionaryWordRow;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class SymbolView;

// The modal sheet in which the custom dictionary is kept: words are added, edited in place, dragged into a new
// order, deleted and cleared. Every change writes the whole list through the binding at once; there is no
// save step. An edit stays with the word it was started on while words come and go around it, and ends when
// that word goes.
class CustomDictionarySheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 500;

    explicit CustomDictionarySheet(ValueBinding<QStringList> dictionary, QWidget *parent = nullptr);

    QStringList dictionary() const;
    QString newWord() const;
    void setNewWord(const QString &text);
    std::optional<int> editingIndex() const { return m_editingIndex; }
    QString editingText() const { return m_editingText; }
    void setEditingText(const QString &text);

    void addWord();
    void startEditing(int position);
    void saveEdit(int position);
    void cancelEdit();
    void deleteWord(int position);
    void moveWords(const QList<int> &positions, int destination);
    void clearAll();

    // Shows the list as the binding holds it now (the holder calls it when the list changed elsewhere). An edit
    // follows its word to where it stands now, or ends when the word is gone.
    void refresh();

    // Widgets, for tests and the holder.
    QLineEdit *addField() const { return m_addField; }
    ChromelessButton *addButton() const { return m_addButton; }
    QColor addSymbolColor() const;
    QListWidget *list() const { return m_list; }
    bool showsEmptyState() const;
    QString countText() const;
    QPushButton *clearAllButton() const { return m_clearAll; }
    // The row at `position` (its word label or its edit field), null when out of range.
    QWidget *rowWidget(int position) const;
    QLineEdit *editField() const;

private:
    // Stores `words` and shows them; the edit state has already been brought in line with them.
    void write(const QStringList &words);
    void endEdit();
    // Where the word shown at `position` stands in the list the binding holds now, which is then shown (they
    // differ until the holder's refresh after a change made elsewhere has run); none once the word is gone.
    std::optional<int> currentPosition(int position);
    void updateAddButton();
    DictionaryWordRow *buildRow(const QString &word, bool editing);
    // Shows `row` at `position` in place of the row there; the keyboard focus, when it was in the old row, goes
    // to the control of the same name in the new one, else to its first control.
    void setRow(int position, DictionaryWordRow *row);
    // Removes the rows from `count` on; a focus inside them goes to the last row that stays, or the add field.
    void removeRowsFrom(int count);
    // The position of the item `row` is shown on, or -1 once it has been replaced or removed.
    int positionOf(const QWidget *row) const;
    DictionaryWordRow *rowAt(int position) const;
    // Rows after the list and before "Clear All" in the Tab order, in list order.
    void orderRowsForTab();
    void onRowsMoved(int start, int end, int destination);

    ValueBinding<QStringList> m_dictionary;
    QString m_newWord;
    std::optional<int> m_editingIndex;
    QString m_editingWord;  // the word the edit was started on
    QString m_editingText;
    QStringList m_shownWords;  // the list as the rows show it

    QLineEdit *m_addField;
    ChromelessButton *m_addButton;
    SymbolView *m_addSymbol;
    QStackedWidget *m_body;
    QListWidget *m_list;
    QLabel *m_count;
    QPushButton *m_clearAll;
    bool m_rebuilding = false;
};
