#pragma once

#include "tonebar/TranslationLanguage.h"

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>

#include <functional>

// One entry of the language grid: a flat, left-aligned button; the selected one reads "✓ " + name in blue.
class LanguageCell : public QAbstractButton
{
    Q_OBJECT
public:
    // Shows `title`; screen readers get the language's `name` and, for the selected entry, a checked state.
    LanguageCell(const QString &title, const QString &name, bool selected, QWidget *parent);
    bool isSelected() const { return m_selected; }

protected:
    // The checked state follows the selection only, never a click.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_selected;
    bool m_hovered = false;
};

// A vertically scrolling grid of languages, filled column by column (down the first column, then the next).
// The selected entry carries a check mark and is blue; a click reports its entry through `onSelect`.
class ScrollableLanguageGrid : public QScrollArea
{
    Q_OBJECT
public:
    // columnCount below 1 counts as 1.
    ScrollableLanguageGrid(std::function<void(const TranslationLanguage &)> onSelect, int columnCount, int rowHeight,
                           int columnWidth, QWidget *parent = nullptr);

    // Rebuilds every cell from `languages`, marking the entry whose id is `selected`'s.
    void setLanguages(const QList<TranslationLanguage> &languages, const TranslationLanguage &selected);

    QWidget *documentView() const { return widget(); }
    QList<LanguageCell *> cells() const { return m_cells; }
    // The click on the cell at `index`; an index outside the list does nothing.
    void cellClicked(int index);

    // The title of one entry.
    static QString titleFor(const TranslationLanguage &language, bool selected);

private:
    std::function<void(const TranslationLanguage &)> m_onSelect;
    int m_columnCount;
    int m_rowHeight;
    int m_columnWidth;
    QList<TranslationLanguage> m_languages;
    QList<LanguageCell *> m_cells;
};
