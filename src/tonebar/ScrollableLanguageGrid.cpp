#include "tonebar/ScrollableLanguageGrid.h"

#include "tonebar/ToneBarStyle.h"

#include "platform/widgets/AccessibleCheckable.h"

#include <QPainter>
#include <QScrollBar>

namespace style = tonebarstyle;

LanguageCell::LanguageCell(const QString &title, const QString &name, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected)
{
    setText(title);
    setAccessibleName(name);
    setCheckable(true);
    setChecked(selected);
    setFont(style::font(11));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // A screen reader's Toggle chooses the language as a click does.
    parlivo::clickOnAccessibleToggle(this, staticMetaObject, QAccessible::RadioButton);
}

void LanguageCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_hovered || isDown())
        style::fillRounded(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4,
                           style::withAlpha(style::gray(), isDown() ? 0.25 : 0.12));
    p.setPen(m_selected ? style::blue() : style::primaryText(this));
    p.setFont(font());
    p.drawText(rect().adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void LanguageCell::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LanguageCell::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ScrollableLanguageGrid::ScrollableLanguageGrid(std::function<void(const TranslationLanguage &)> onSelect,
                                               int columnCount, int rowHeight, int columnWidth, QWidget *parent)
    : QScrollArea(parent), m_onSelect(std::move(onSelect)), m_columnCount(std::max(1, columnCount)),
      m_rowHeight(rowHeight), m_columnWidth(columnWidth)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    auto *document = new QWidget;
    document->setBackgroundRole(QPalette::Base);
    setWidget(document);
}

QString ScrollableLanguageGrid::titleFor(const TranslationLanguage &language, bool selected)
{
    return (selected ? QStringLiteral("✓ ") : QStringLiteral("    ")) + language.name;
}

void ScrollableLanguageGrid::setLanguages(const QList<TranslationLanguage> &languages,
                                          const TranslationLanguage &selected)
{
    QWidget *document = widget();
    // Cells go later: this may run inside a cell's own click.
    for (LanguageCell *cell : std::as_const(m_cells)) {
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    m_languages = languages;

    const int count = int(languages.size());
    const int rows = (count + m_columnCount - 1) / m_columnCount;
    document->setFixedSize(m_columnCount * m_columnWidth, rows * m_rowHeight);
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i) {
        const TranslationLanguage &language = languages.at(i);
        const bool isSelected = language.id == selected.id;
        auto *cell = new LanguageCell(titleFor(language, isSelected), language.name, isSelected, document);
        cell->setGeometry((i / rows) * m_columnWidth, (i % rows) * m_rowHeight, m_columnWidth, m_rowHeight);
        connect(cell, &QAbstractButton::clicked, this, [this, i] { cellClicked(i); });
        cell->show();
        m_cells.append(cell);
    }
}

void ScrollableLanguageGrid::cellClicked(int index)
{
    if (index < 0 || index >= m_languages.size() || !m_onSelect)
        return;
    // The callback may rebuild the grid; hand it a copy.
    const TranslationLanguage language = m_languages.at(index);
    m_onSelect(language);
}
