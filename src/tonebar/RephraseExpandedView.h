#pragma once

#include "tonebar/ToneBarWidgets.h"
#include "llm/ToneOption.h"

#include <QHash>

class LabelButton;
class SourceTextBlock;
class ToneBarManager;
class ToneButton;

// The rephrase panel: the editable source text, a button per tone and, once a tone's rewrite is chosen, that
// text with Copy and collapse controls. Draws the manager's state and forwards clicks to it.
class RephraseExpandedView : public RoundedBox
{
    Q_OBJECT
public:
    explicit RephraseExpandedView(ToneBarManager &manager, QWidget *parent = nullptr);

    // The expanded text as shown: its first 200 characters and "..." when longer.
    static QString shownText(const QString &text);

    SourceTextBlock *sourceBlock() const { return m_source; }
    ToneButton *toneButton(ToneOption tone) const { return m_toneButtons.value(tone); }
    QWidget *expandedCard() const { return m_card; }
    WrappingTextView *expandedText() const { return m_cardText; }
    LabelButton *copyButton() const { return m_copy; }
    LabelButton *collapseButton() const { return m_collapse; }

private:
    void refresh();

    ToneBarManager &m_manager;
    SourceTextBlock *m_source;
    QHash<ToneOption, ToneButton *> m_toneButtons;
    RoundedBox *m_card;
    WrappingTextView *m_cardText;
    LabelButton *m_copy;
    LabelButton *m_collapse;
};
