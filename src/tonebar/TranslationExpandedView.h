#pragma once

#include "tonebar/ToneBarWidgets.h"

class LabelButton;
class ScrollableLanguageGrid;
class SourceTextBlock;
class ToneBarManager;

// The translate panel: the editable source text, the target language with its dropdown grid, the
// translation (or its progress, or a hint) and the Translate, Copy and collapse controls. Draws the manager's
// state and forwards clicks to it.
class TranslationExpandedView : public RoundedBox
{
    Q_OBJECT
public:
    explicit TranslationExpandedView(ToneBarManager &manager, QWidget *parent = nullptr);

    // The translation as shown: its first kShownCharacters characters and "..." when longer (Copy takes
    // the whole of it).
    static constexpr int kShownCharacters = 2'000;
    static QString shownText(const QString &text);

    SourceTextBlock *sourceBlock() const { return m_source; }
    LabelButton *dropdownButton() const { return m_dropdown; }
    QWidget *gridBox() const { return m_gridBox; }
    ScrollableLanguageGrid *grid() const { return m_grid; }
    QWidget *progressBox() const { return m_progress; }
    QWidget *resultBox() const { return m_result; }
    WrappingTextView *resultText() const { return m_resultText; }
    QWidget *hintBox() const { return m_hint; }
    LabelButton *translateButton() const { return m_translate; }
    LabelButton *copyButton() const { return m_copy; }
    LabelButton *collapseButton() const { return m_collapse; }

private:
    void refresh();
    void refreshGrid();
    void toggleDropdown();

    ToneBarManager &m_manager;
    SourceTextBlock *m_source;
    LabelButton *m_dropdown;
    RoundedBox *m_gridBox;
    ScrollableLanguageGrid *m_grid;
    RoundedBox *m_progress;
    RoundedBox *m_result;
    WrappingTextView *m_resultText;
    RoundedBox *m_hint;
    LabelButton *m_translate;
    LabelButton *m_copy;
    LabelButton *m_collapse;
};
