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

namespace {

constexpr int kPositionRole = Qt::UserRole + 1;

}  // namespace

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
    connect(m_addField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_newWord = text;
        updateAddButton();
    });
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
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int row) {
                onRowsMoved(start, end, row);
            });
    m_body->addWidget(m_list);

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
    m_clearAll->setAutoDefault(false);
    m_clearAll->setFont(style::font(TextStyle::caption));
    style::setTextColor(m_clearAll, style::red());
    connect(m_clearAll, &QPushButton::clicked, this, &CustomDictionarySheet::clearAll);
    footer->addWidget(m_clearAll);
    layout->addLayout(footer);

    updateAddButton();
    refresh();
    m_addField->setFocus();
}

QStringList CustomDictionarySheet::dictionary() const
{
    return m_dictionary.get ? m_dictionary.get() : QStringList();
}

QString CustomDictionarySheet::newWord() const
{
    return m_newWord;
}

void CustomDictionarySheet::setNewWord(const QString &text)
{
    m_addField->setText(text);
}

void CustomDictionarySheet::setEditingText(const QString &text)
{
    m_editingText = text;
    if (QLineEdit *field = editField(); field && field->text() != text)
        field->setText(text);
}

void CustomDictionarySheet::write(const QStringList &words)
{
    if (m_dictionary.set)
        m_dictionary.set(words);
    refresh();
}

void CustomDictionarySheet::addWord()
{
    const DictionaryAddition addition = addDictionaryWord(dictionary(), m_newWord);
    if (!addition.clearField)
        return;
    if (addition.words != dictionary())
        write(addition.words);
    // The Add button goes grey with the empty field: the focus stays where the next word is typed.
    if (focusWidget() == m_addButton)
        m_addField->setFocus();
    m_addField->clear();
}

void CustomDictionarySheet::startEditing(int position)
{
    const QStringList words = dictionary();
    if (position < 0 || position >= words.size())
        return;
    m_editingIndex = position;
    m_editingText = words.at(position);
    refresh();
    if (QLineEdit *field = editField())
        field->setFocus();
}

void CustomDictionarySheet::saveEdit(int position)
{
    const std::optional<QStringList> edited = editDictionaryWord(dictionary(), position, m_editingText);
    const bool hadFocus = focusInRows();
    m_editingIndex.reset();
    m_editingText.clear();
    if (edited)
        write(*edited);
    else
        refresh();
    if (hadFocus)
        focusRowControl(position, "editButton");
}

void CustomDictionarySheet::cancelEdit()
{
    const std::optional<int> position = m_editingIndex;
    const bool hadFocus = focusInRows();
    m_editingIndex.reset();
    m_editingText.clear();
    refresh();
    if (hadFocus && position)
        focusRowControl(*position, "editButton");
}

void CustomDictionarySheet::deleteWord(int position)
{
    QStringList words = dictionary();
    if (position < 0 || position >= words.size())
        return;
    words.removeAt(position);
    const bool hadFocus = focusInRows();
    write(words);
    // On to the word that moved up into its place.
    if (hadFocus)
        focusRowControl(position, "deleteButton");
}

void CustomDictionarySheet::moveWords(const QList<int> &positions, int destination)
{
    write(moveDictionaryWords(dictionary(), positions, destination));
}

void CustomDictionarySheet::clearAll()
{
    const bool hadFocus = focusWidget() == m_clearAll;
    write({});
    if (hadFocus)
        m_addField->setFocus();
}

bool CustomDictionarySheet::focusInRows() const
{
    QWidget *focused = focusWidget();
    return focused && m_list->viewport()->isAncestorOf(focused);
}

void CustomDictionarySheet::focusRowControl(int position, const char *name)
{
    if (m_list->count() == 0) {
        m_addField->setFocus();
        return;
    }
    QWidget *row = rowWidget(std::min(position, m_list->count() - 1));
    QWidget *control = row ? row->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    if (!control)
        return;
    m_list->scrollToItem(m_list->item(std::min(position, m_list->count() - 1)));
    control->setFocus();
}

void CustomDictionarySheet::onRowsMoved(int start, int end, int destination)
{
    if (m_rebuilding)
        return;
    QList<int> positions;
    for (int i = start; i <= end; ++i)
        positions << i;
    const QStringList moved = moveDictionaryWords(dictionary(), positions, destination);
    if (m_dictionary.set)
        m_dictionary.set(moved);
    // The list widget is still inside its drop; rebuild the rows once it is done.
    QTimer::singleShot(0, this, &CustomDictionarySheet::refresh);
}

void CustomDictionarySheet::refresh()
{
    const QStringList words = dictionary();
    m_rebuilding = true;
    m_list->clear();
    for (int i = 0; i < words.size(); ++i) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(kPositionRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        QWidget *row = buildRow(i, words.at(i));
        // Only the height: a row is as wide as the list, however long its word.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        m_list->setItemWidget(item, row);
    }
    m_rebuilding = false;
    m_body->setCurrentIndex(words.isEmpty() ? 1 : 0);
    m_count->setText(dictionaryCountText(words.size()));
    m_clearAll->setVisible(!words.isEmpty());
}

QWidget *CustomDictionarySheet::buildRow(int position, const QString &word)
{
    auto *row = new DictionaryWordRow(word);
    row->setObjectName(QString("row_%1").arg(position));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    const int symbolSize = 14;
    if (m_editingIndex == position) {
        auto *field = new QLineEdit(row);
        field->setObjectName("editField");
        field->setAccessibleName("Word");
        field->setText(m_editingText);
        // textChanged, not textEdited: text written by assistive technologies counts as typed.
        connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_editingText = text; });
        connect(field, &QLineEdit::returnPressed, this, [this, position] { saveEdit(position); });
        layout->addWidget(field, 1);
        auto *save = symbolButton("checkmark.circle.fill", "Save", symbolSize, style::green(), row);
        save->setObjectName("saveButton");
        connect(save, &QAbstractButton::clicked, this, [this, position] { saveEdit(position); });
        layout->addWidget(save);
        auto *cancel = symbolButton("xmark.circle.fill", "Cancel", symbolSize, style::red(), row);
        cancel->setObjectName("cancelButton");
        connect(cancel, &QAbstractButton::clicked, this, &CustomDictionarySheet::cancelEdit);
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
        connect(edit, &QAbstractButton::clicked, this, [this, position] { startEditing(position); });
        layout->addWidget(edit);
        auto *remove = symbolButton("trash", "Delete", symbolSize, style::red(), row);
        remove->setObjectName("deleteButton");
        connect(remove, &QAbstractButton::clicked, this, [this, position] { deleteWord(position); });
        layout->addWidget(remove);
    }
    return row;
}

void CustomDictionarySheet::updateAddButton()
{
    m_addSymbol->setColor(m_newWord.isEmpty() ? style::secondaryLabel() : appAccentColor());
    m_addButton->setEnabled(!trimSpacesAndTabs(m_newWord).isEmpty());
}

QColor CustomDictionarySheet::addSymbolColor() const
{
    return m_addSymbol->color();
}

bool CustomDictionarySheet::showsEmptyState() const
{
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
    if (!m_editingIndex)
        return nullptr;
    QWidget *row = rowWidget(*m_editingIndex);
    return row ? row->findChild<QLineEdit *>("editField") : nullptr;
}
