#pragma once

#include <QListWidget>
#include <QString>
#include <QWidget>

// The dictionary's list. Its rows are widgets set on the items, which Qt's own list interface leaves out of
// the accessibility tree (a nameless item each, no buttons): this list shows assistive technologies one item
// per row, named by its word, whose children are the row's field and buttons.
class DictionaryWordList : public QListWidget
{
    Q_OBJECT
public:
    explicit DictionaryWordList(QWidget *parent = nullptr);

    // The row widget of the item at `position`; null when out of range.
    QWidget *rowAt(int position) const;
};

// One row of the list: the word with its edit and delete buttons, or (editing) the edit field with save and
// cancel.
class DictionaryWordRow : public QWidget
{
    Q_OBJECT
public:
    DictionaryWordRow(const QString &word, bool editing, QWidget *parent = nullptr);
    QString word() const { return m_word; }
    bool isEditing() const { return m_editing; }

private:
    QString m_word;
    bool m_editing;
};
