/*
 * Builds the custom dictionary sheet and keeps its rows in step with a word list held behind a
 * ValueBinding. m_shownWords mirrors what the rows show. Each action first brings it in line with
 * the binding (through refresh or currentPosition), then derives a new list with the dictionary
 * helper functions; write stores that list through the binding and calls refresh, which keeps,
 * rebuilds, appends or removes row widgets. The edit state (m_editingIndex, m_editingWord,
 * m_editingText) is remapped whenever words move or vanish. Keyboard focus is moved on before any
 * widget holding it is replaced or removed. m_rebuilding marks the sheet's own item changes, so
 * that onRowsMoved ignores model moves that happen during them.
 */
#include "pages/settings/CustomDictionarySheet.h"

#include "pages/settings/CustomDictionaryEditing.h"
#include "pages/settings/CustomDictionaryList.h"
#include "platform/widgets/SymbolView.h"
#include "pages/SheetHeader.h"
#include "pages/SymbolButton.h"
#include "pages/ViewStyle.h"
#include "platform/AppAccentColor.h"
#include "platform/widgets/SheetSize.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

CustomDictionarySheet::CustomDictionarySheet(ValueBinding<QStringList> dictionary, QWidget *parent)
    : QDialog(parent), m_dictionary(std::move(dictionary))
{
    setObjectName("customDictionarySheet");
    setWindowTitle("Custom Dictionary");
    setWindowModality(Qt::WindowModal);
    setSheetSize(this, QSize(kWidth, kHeight));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    addSheetHeader(this, layout, "Custom Dictionary", QMargins(16, 16, 16, 16));

    auto *explanation = style::label("Add names, email addresses, technical terms, or any words you want the "
                                     "transcription to recognize accurately.",
                                     TextStyle::caption, style::secondaryLabel(), this);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *explanationHolder = new QHBoxLayout;
    explanationHolder->setContentsMargins(16, 0, 16, 12);
    explanationHolder->addWidget(explanation);
    layout->addLayout(explanationHolder);

    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(16, 0, 16, 12);
    m_addField = new QLineEdit(this);
    m_addField->setObjectName("addField");
    m_addField->setPlaceholderText("Add a word or phrase...");
    m_addField->setAccessibleName("New word or phrase");
    // m_newWord follows every change of the field, including setNewWord and clear, so the Add
    // button's state always matches the text.
    connect(m_addField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_newWord = text;
        updateAddButton();
    });
    // Return in the field takes the same path as the Add button.
    connect(m_addField, &QLineEdit::returnPressed, this, &CustomDictionarySheet::addWord);
    addRow->addWidget(m_addField, 1);
    m_addButton = new ChromelessButton(this);
    m_addButton->setObjectName("addButton");
    m_addButton->setAccessibleName("Add");
    auto *addLayout = new QHBoxLayout(m_addButton);
    addLayout->setContentsMargins(2, 2, 2, 2);
    m_addSymbol = new SymbolView("plus.circle.fill", 17, style::secondaryLabel(), m_addButton);
    addLayout->addWidget(m_addSymbol);
    connect(m_addButton, &QAbstractButton::clicked, this, &CustomDictionarySheet::addWord);
    addRow->addWidget(m_addButton);
    layout->addLayout(addRow);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QString("color: %1;").arg(style::css(style::withOpacity(style::gray(), 0.3))));
    layout->addWidget(divider);

    m_body = new QStackedWidget(this);
    m_list = new DictionaryWordList(m_body);
    m_list->setObjectName("wordList");
    m_list->setAccessibleName("Words");
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // With InternalMove the list reorders its own items on a drop and reports the move through the
    // model's rowsMoved signal; onRowsMoved then brings the words in line with it.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The parent indexes are dropped because a flat list only has the root. Qt gives `row` as the
    // position the moved rows go before, counted in the list as it was before the move.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int row) {
                onRowsMoved(start, end, row);
            });
    m_body->addWidget(m_list);

    // The empty state is page 1 of m_body and the list is page 0; refresh and showsEmptyState rely
    // on that order.
    auto *empty = new QWidget(m_body);
    empty->setObjectName("emptyState");
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(12);
    emptyLayout->addStretch();
    emptyLayout->addWidget(new SymbolView("text.badge.plus", 40, style::secondaryLabel(), empty), 0, Qt::AlignHCenter);
    emptyLayout->addWidget(style::label("No custom words added yet", TextStyle::body, style::secondaryLabel(), empty), 0,
                           Qt::AlignHCenter);
    emptyLayout->addWidget(style::label("Examples: Your name, company names, technical terms", TextStyle::caption,
                                        style::withOpacity(style::secondaryLabel(), 0.7), empty),
                           0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(empty);
    layout->addWidget(m_body, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    m_count = style::label(QString(), TextStyle::caption, style::secondaryLabel(), this);
    m_count->setObjectName("countText");
    footer->addWidget(m_count);
    footer->addStretch();
    m_clearAll = new QPushButton("Clear All", this);
    m_clearAll->setObjectName("clearAllButton");
    // Without this, Return in a field of the dialog could press Clear All as the dialog's default
    // button.
    m_clearAll->setAutoDefault(false);
    m_clearAll->setFont(style::font(TextStyle::caption));
    style::setTextColor(m_clearAll, style::red());
    connect(m_clearAll, &QPushButton::clicked, this, &CustomDictionarySheet::clearAll);
    footer->addWidget(m_clearAll);
    layout->addLayout(footer);

    // Sets the Add button for the empty field, then builds the rows from what the binding holds.
    updateAddButton();
    refresh();
    m_addField->setFocus();
}

QStringList CustomDictionarySheet::dictionary() const
{
    // A binding without a getter reads as an empty list.
    return m_dictionary.get ? m_dictionary.get() : QStringList();
}

QString CustomDictionarySheet::newWord() const
{
    return m_newWord;
}

void CustomDictionarySheet::setNewWord(const QString &text)
{
    // setText emits textChanged, so m_newWord and the Add button are updated through the
    // connection in the constructor.
    m_addField->setText(text);
}

// The stored text changes even when no edit field is shown. The field is written only when it
// differs, and its textChanged then writes the same text back.
void CustomDictionarySheet::setEditingText(const QString &text)
{
    m_editingText = text;
    if (QLineEdit *field = editField(); field && field->text() != text)
        field->setText(text);
}

// Leaves the edit state alone. Setting m_shownWords before refresh means refresh finds no change
// to follow when the binding returns `words`; without a setter, refresh shows whatever the binding
// returns instead.
void CustomDictionarySheet::write(const QStringList &words)
{
    if (m_dictionary.set)
        m_dictionary.set(words);
    m_shownWords = words;
    refresh();
}

void CustomDictionarySheet::endEdit()
{
    m_editingIndex.reset();
    m_editingWord.clear();
    m_editingText.clear();
}

// For example, the -1 that positionOf gives for a row that was replaced or removed is out of range
// and yields none. Within range, when the binding still holds the shown list, the position is
// returned unchanged.
std::optional<int> CustomDictionarySheet::currentPosition(int position)
{
    if (position < 0 || position >= m_shownWords.size())
        return std::nullopt;
    const QStringList words = dictionary();
    if (words == m_shownWords)
        return position;
    // Computed before refresh, because refresh overwrites m_shownWords, the list the position is
    // counted in.
    const std::optional<int> now = followDictionaryWord(m_shownWords, position, words);
    refresh();
    return now;
}

void CustomDictionarySheet::addWord()
{
    // The addition is worked out against the list the binding holds now, not against a stale copy.
    if (dictionary() != m_shownWords)
        refresh();
    const DictionaryAddition addition = addDictionaryWord(m_shownWords, m_newWord);
    // When the field is not to be cleared, nothing changes and the typed text stays. An addition
    // that leaves the list as it was still clears the field, but writes nothing.
    if (!addition.clearField)
        return;
    if (addition.words != m_shownWords)
        write(addition.words);
    // The Add button goes grey with the empty field: the focus stays where the next word is typed.
    if (focusWidget() == m_addButton)
        m_addField->setFocus();
    // Clearing emits textChanged, which empties m_newWord and disables the Add button.
    m_addField->clear();
}

void CustomDictionarySheet::startEditing(int position)
{
    // A stale position, or one whose word is gone, starts no edit.
    const std::optional<int> now = currentPosition(position);
    if (!now)
        return;
    m_editingIndex = *now;
    m_editingWord = m_shownWords.at(*now);
    m_editingText = m_editingWord;
    // refresh rebuilds this row in the editing state, because its isEditing no longer matches; the
    // new field starts from m_editingText.
    refresh();
    if (QLineEdit *field = editField()) {
        field->setText(m_editingText);  // a row that was editing already kept its field and text
        field->setFocus();
    }
}

void CustomDictionarySheet::saveEdit(int position)
{
    const std::optional<int> now = currentPosition(position);
    // Only the word the edit was started on is written over.
    std::optional<QStringList> edited;
    // An edit ends without writing when the row saved is not the row being edited, or when the
    // word there is no longer the one the edit was started on. editDictionaryWord may also give no
    // list; in that case the sheet only refreshes.
    if (now && now == m_editingIndex && m_shownWords.at(*now) == m_editingWord)
        edited = editDictionaryWord(m_shownWords, *now, m_editingText);
    // The edit state is cleared before writing, so refresh builds the row in its display state.
    endEdit();
    // The row shows the word again; a focus in it lands on its Edit.
    if (edited)
        write(*edited);
    else
        refresh();
}

void CustomDictionarySheet::cancelEdit()
{
    // Ends whichever edit is open; there is no position to check.
    endEdit();
    refresh();
}

void CustomDictionarySheet::deleteWord(int position)
{
    const std::optional<int> now = currentPosition(position);
    if (!now)
        return;
    position = *now;
    QStringList words = m_shownWords;
    // m_shownWords matches the binding here, since currentPosition has just brought them in line.
    words.removeAt(position);
    // An edit below stays with its word; an edit of the word itself ends.
    if (m_editingIndex) {
        m_editingIndex = positionAfterRemoval(*m_editingIndex, position);
        if (!m_editingIndex)
            endEdit();
    }
    // A focus in the row goes on to the word that moves up into its place (the one above after the last
    // word, the add field after the only one), before the row goes: Qt would pass it on to the next control
    // in the Tab order by itself.
    if (QWidget *row = rowAt(position); row && row->isAncestorOf(focusWidget())) {
        // For example, with three rows, deleting 1 sends the focus to row 2, the word that moves
        // into position 1; deleting the last row, 2, sends it to row 1; deleting the only row
        // gives -1, for which rowAt is null, so the focus goes to the add field.
        const int next = position + 1 < m_list->count() ? position + 1 : position - 1;
        QWidget *button = rowAt(next) ? rowAt(next)->findChild<QWidget *>("deleteButton") : nullptr;
        if (button) {
            m_list->scrollToItem(m_list->item(next));
            // Focusing the next Delete lets repeated presses work down the list; the Tab reason
            // matches how setRow hands the focus to row buttons.
            button->setFocus(Qt::TabFocusReason);
        } else {
            m_addField->setFocus();
        }
    }
    // The item goes before write. refresh then finds every later row already at its new position,
    // still showing the right word, and keeps it instead of rebuilding each row after the shift.
    m_rebuilding = true;
    delete m_list->takeItem(position);
    m_rebuilding = false;
    write(words);
}

void CustomDictionarySheet::moveWords(const QList<int> &positions, int destination)
{
    if (dictionary() != m_shownWords)
        refresh();
    // The edited word's new position is the index at which its old position appears in `order`.
    const QList<int> order = movedDictionaryOrder(m_shownWords.size(), positions, destination);
    if (m_editingIndex)
        m_editingIndex = int(order.indexOf(*m_editingIndex));
    // The edit index has already been remapped, as write expects.
    write(moveDictionaryWords(m_shownWords, positions, destination));
}

void CustomDictionarySheet::clearAll()
{
    endEdit();
    // "Clear All" goes away with the words: the focus goes to the add field first.
    QWidget *focused = focusWidget();
    // The viewport holds every row widget, so this covers a focus in any row's controls.
    if (focused == m_clearAll || m_list->viewport()->isAncestorOf(focused))
        m_addField->setFocus();
    // With the edit already ended, refresh removes every row and shows the empty state.
    write({});
}

void CustomDictionarySheet::onRowsMoved(int start, int end, int destination)
{
    // The list has already moved its own items and their widgets; only the words and the edit
    // index need to follow here.
    if (m_rebuilding)
        return;
    QList<int> positions;
    // The range is inclusive: start 2 and end 3 give positions 2 and 3.
    for (int i = start; i <= end; ++i)
        positions << i;
    const QList<int> order = movedDictionaryOrder(m_shownWords.size(), positions, destination);
    if (m_editingIndex)
        m_editingIndex = int(order.indexOf(*m_editingIndex));
    m_shownWords = moveDictionaryWords(m_shownWords, positions, destination);
    // Written directly rather than through write, whose refresh would rebuild rows in the middle
    // of the drop.
    if (m_dictionary.set)
        m_dictionary.set(m_shownWords);
    // The list widget is still inside its drop; update the rows once it is done.
    QTimer::singleShot(0, this, &CustomDictionarySheet::refresh);
}

void CustomDictionarySheet::refresh()
{
    const QStringList words = dictionary();
    // A change made elsewhere: the edit follows its word, or ends with it. A focus in the edit row goes along.
    QWidget *focused = focusWidget();
    // The edit row is looked up before anything changes, so that its focused control can be found
    // again by name once rows are rebuilt.
    DictionaryWordRow *editRow = m_editingIndex ? rowAt(*m_editingIndex) : nullptr;
    const QString editFocus =
        editRow && editRow->isEditing() && editRow->isAncestorOf(focused) ? focused->objectName() : QString();
    if (m_editingIndex && words != m_shownWords) {
        m_editingIndex = followDictionaryWord(m_shownWords, *m_editingIndex, words);
        // The edit also ends when its position survives but holds a different word.
        if (!m_editingIndex || words.at(*m_editingIndex) != m_editingWord)
            endEdit();
    }
    m_shownWords = words;

    // Rows that still show their word in the right state keep their widgets, and with them the keyboard
    // focus and what assistive technologies hold on to; the others are built again in place.
    m_rebuilding = true;
    // Extra rows are removed first, so that the loop only meets positions that exist, or the next
    // position to append.
    removeRowsFrom(int(words.size()));
    for (int i = 0; i < words.size(); ++i) {
        const bool editing = m_editingIndex == i;
        // Items are filled in order, and after the removal the list has at most words.size()
        // items, so a missing item is always the next one at the end.
        if (i == m_list->count()) {
            auto *item = new QListWidgetItem(m_list);
            // Without ItemIsDropEnabled an item cannot take a drop onto itself; drags land only
            // between items.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
        DictionaryWordRow *row = rowAt(i);
        // A kept row only gets its name renumbered, since row names follow positions.
        if (!row || row->word() != words.at(i) || row->isEditing() != editing)
            setRow(i, buildRow(words.at(i), editing));
        else
            row->setObjectName(QString("row_%1").arg(i));
    }
    m_rebuilding = false;
    // For example, if the edit on "b" follows it from row 1 to row 2, setRow puts the focus on row
    // 1's new Edit button; here it moves on to the editField of row 2.
    if (!editFocus.isEmpty() && m_editingIndex) {
        DictionaryWordRow *row = rowAt(*m_editingIndex);
        if (QWidget *same = row ? row->findChild<QWidget *>(editFocus) : nullptr; same && !same->hasFocus())
            same->setFocus(Qt::OtherFocusReason);
    }
    // Rebuilt rows bring new controls, so the Tab chain is laid out again on every refresh.
    orderRowsForTab();
    m_body->setCurrentIndex(words.isEmpty() ? 1 : 0);
    m_count->setText(dictionaryCountText(words.size()));
    m_clearAll->setVisible(!words.isEmpty());
}

void CustomDictionarySheet::setRow(int position, DictionaryWordRow *row)
{
    row->setObjectName(QString("row_%1").arg(position));
    QListWidgetItem *item = m_list->item(position);
    // Only the height: a row is as wide as the list, however long its word.
    item->setSizeHint(QSize(0, row->sizeHint().height()));
    QWidget *old = m_list->itemWidget(item);
    QWidget *focused = focusWidget();
    const bool hadFocus = old && old->isAncestorOf(focused);
    m_list->setItemWidget(item, row);
    if (hadFocus) {
        // For example, when a display row is rebuilt as a display row for a new word, a focus on
        // the old deleteButton lands on the new deleteButton.
        QWidget *same = focused->objectName().isEmpty() ? nullptr : row->findChild<QWidget *>(focused->objectName());
        QWidget *first = row->findChild<QWidget *>(row->isEditing() ? "editField" : "editButton");
        // Buttons in rows take the focus from the keyboard only.
        (same ? same : first)->setFocus(qobject_cast<QAbstractButton *>(focused) ? Qt::TabFocusReason
                                                                                  : Qt::OtherFocusReason);
    }
    if (old)
        old->hide();  // deleted later by the list
}

// Only the first focused row found matters; the loop breaks after moving the focus.
void CustomDictionarySheet::removeRowsFrom(int count)
{
    if (m_list->count() <= count)
        return;
    QWidget *focused = focusWidget();
    for (int i = count; i < m_list->count(); ++i) {
        if (QWidget *row = rowAt(i); row && row->isAncestorOf(focused)) {
            DictionaryWordRow *last = count > 0 ? rowAt(count - 1) : nullptr;
            // For example, a focus on the deleteButton of a row being removed goes to the
            // deleteButton of the last row that stays; a name the last row lacks sends it to the
            // add field.
            QWidget *same = last ? last->findChild<QWidget *>(focused->objectName()) : nullptr;
            if (same)
                same->setFocus(Qt::OtherFocusReason);
            else
                m_addField->setFocus();
            break;
        }
    }
    // Items are taken from the end, so the positions of the items that stay never shift.
    while (m_list->count() > count)
        delete m_list->takeItem(m_list->count() - 1);
}

int CustomDictionarySheet::positionOf(const QWidget *row) const
{
    // A linear scan. Row actions use its -1 to tell that a click came from a row that is no longer
    // shown.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->itemWidget(m_list->item(i)) == row)
            return i;
    return -1;
}

DictionaryWordRow *CustomDictionarySheet::rowAt(int position) const
{
    QListWidgetItem *item = m_list->item(position);
    // The static cast relies on every item widget set in this file coming from buildRow.
    return item ? static_cast<DictionaryWordRow *>(m_list->itemWidget(item)) : nullptr;
}

void CustomDictionarySheet::orderRowsForTab()
{
    QWidget *previous = m_list;
    for (int i = 0; i < m_list->count(); ++i) {
        DictionaryWordRow *row = rowAt(i);
        if (!row)
            continue;
        // Only the controls a row has are chained: an editing row gives the field, Save and
        // Cancel, and a display row gives Edit and Delete. The chain starts at the list and ends
        // at Clear All.
        for (const char *name : {"editField", "saveButton", "cancelButton", "editButton", "deleteButton"}) {
            if (QWidget *control = row->findChild<QWidget *>(QString::fromLatin1(name))) {
                QWidget::setTabOrder(previous, control);
                previous = control;
            }
        }
    }
    QWidget::setTabOrder(previous, m_clearAll);
}

DictionaryWordRow *CustomDictionarySheet::buildRow(const QString &word, bool editing)
{
    // Built without a parent; setItemWidget places it in the list.
    auto *row = new DictionaryWordRow(word, editing);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    const int symbolSize = 14;
    // The row's position is looked up when it acts: rows stay while others come and go.
    if (editing) {
        auto *field = new QLineEdit(row);
        field->setObjectName("editField");
        field->setAccessibleName("Word");
        // The field opens with the current edit text, which may differ from the word after the
        // edit has followed it.
        field->setText(m_editingText);
        // textChanged, not textEdited: text written by assistive technologies counts as typed.
        connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_editingText = text; });
        connect(field, &QLineEdit::returnPressed, this, [this, row] {
            if (const int position = positionOf(row); position >= 0)
                saveEdit(position);
        });
        layout->addWidget(field, 1);
        auto *save = symbolButton("checkmark.circle.fill", "Save", symbolSize, style::green(), row);
        save->setObjectName("saveButton");
        connect(save, &QAbstractButton::clicked, this, [this, row] {
            if (const int position = positionOf(row); position >= 0)
                saveEdit(position);
        });
        layout->addWidget(save);
        auto *cancel = symbolButton("xmark.circle.fill", "Cancel", symbolSize, style::red(), row);
        cancel->setObjectName("cancelButton");
        connect(cancel, &QAbstractButton::clicked, this, [this, row] {
            // Cancel takes no position, but a click from a row already replaced still does
            // nothing.
            if (positionOf(row) >= 0)
                cancelEdit();
        });
        layout->addWidget(cancel);
    } else {
        // The word takes the width its buttons leave and is cut short with "…"; the tooltip holds all of it.
        auto *label = new ElidingLabel(row);
        label->setObjectName("word");
        label->setFont(style::font(TextStyle::body));
        style::setTextColor(label, style::primaryLabel());
        label->setFullText(word);
        layout->addWidget(label, 1);
        auto *edit = symbolButton("pencil", "Edit", symbolSize, style::secondaryLabel(), row);
        edit->setObjectName("editButton");
        // A replaced row's -1 reaches currentPosition, which rejects it.
        connect(edit, &QAbstractButton::clicked, this, [this, row] { startEditing(positionOf(row)); });
        layout->addWidget(edit);
        auto *remove = symbolButton("trash", "Delete", symbolSize, style::red(), row);
        remove->setObjectName("deleteButton");
        connect(remove, &QAbstractButton::clicked, this, [this, row] { deleteWord(positionOf(row)); });
        layout->addWidget(remove);
    }
    return row;
}

void CustomDictionarySheet::updateAddButton()
{
    // The colour tests the raw text and the enabled state tests the trimmed text: "  " colours the
    // symbol, but leaves the button disabled.
    m_addSymbol->setColor(m_newWord.isEmpty() ? style::secondaryLabel() : appAccentColor());
    m_addButton->setEnabled(!trimSpacesAndTabs(m_newWord).isEmpty());
}

QColor CustomDictionarySheet::addSymbolColor() const
{
    return m_addSymbol->color();
}

bool CustomDictionarySheet::showsEmptyState() const
{
    // Page 1 is the empty state.
    return m_body->currentIndex() == 1;
}

QString CustomDictionarySheet::countText() const
{
    return m_count->text();
}

QWidget *CustomDictionarySheet::rowWidget(int position) const
{
    QListWidgetItem *item = m_list->item(position);
    return item ? m_list->itemWidget(item) : nullptr;
}

QLineEdit *CustomDictionarySheet::editField() const
{
    // Null when no edit is open, or when the edit row has not been built yet.
    if (!m_editingIndex)
        return nullptr;
    QWidget *row = rowWidget(*m_editingIndex);
    return row ? row->findChild<QLineEdit *>("editField") : nullptr;
}
