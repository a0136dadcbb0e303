#include "tonebar/RephraseExpandedView.h"

#include "tonebar/EditableTextView.h"
#include "tonebar/ShortenedText.h"
#include "tonebar/ToneBarButtons.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace style = tonebarstyle;

namespace {
constexpr int kShownCharacters = 200;
}

QString RephraseExpandedView::shownText(const QString &text)
{
    return parlivo::shortenedText(text, kShownCharacters);
}

RephraseExpandedView::RephraseExpandedView(ToneBarManager &manager, QWidget *parent)
    : RoundedBox(style::withAlpha(style::gray(), 0.10), 8, QColor(), parent), m_manager(manager)
{
    QVBoxLayout *layout = tonebarwidgets::expandedPanelLayout(m_manager, this, &m_source);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    for (ToneOption tone : parlivo::allToneOptions()) {
        auto *button = new ToneButton(tone, [this, tone] { m_manager.selectTone(tone); }, this);
        m_toneButtons.insert(tone, button);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    layout->addLayout(row);

    m_card = new RoundedBox(style::withAlpha(style::gray(), 0.10), 8, QColor(), this);
    m_card->setObjectName("expandedCard");
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(8, 6, 8, 6);
    cardLayout->setSpacing(8);
    m_cardText = new WrappingTextView(11, false, m_card);
    cardLayout->addWidget(m_cardText);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_copy = tonebarbuttons::copyButton(m_card);
    m_collapse = tonebarbuttons::symbolButton("chevron.up", 12, tr("Collapse"), m_card);
    m_collapse->setObjectName("collapseButton");
    actions->addWidget(m_copy);
    actions->addWidget(m_collapse);
    cardLayout->addLayout(actions);
    layout->addWidget(m_card);
    layout->addStretch(1);

    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<ToneOption> tone = m_manager.expandedTone())
            m_manager.copyToneText(*tone);
    });
    connect(m_collapse, &QAbstractButton::clicked, this, [this] { m_manager.collapseExpansion(); });
    connect(&manager, &ToneBarManager::loadingToneChanged, this, &RephraseExpandedView::refresh);
    connect(&manager, &ToneBarManager::expandedToneChanged, this, &RephraseExpandedView::refresh);
    connect(&manager, &ToneBarManager::toneTextsChanged, this, &RephraseExpandedView::refresh);
    connect(&manager, &ToneBarManager::rewriteFailureChanged, this, &RephraseExpandedView::refresh);
    connect(&manager, &ToneBarManager::editableSourceTextChanged, this,
            [this] { m_source->editor()->setText(m_manager.editableSourceText()); });
    refresh();
}

void RephraseExpandedView::refresh()
{
    for (ToneOption tone : parlivo::allToneOptions())
        m_toneButtons.value(tone)->setState(m_manager.loadingTone() == tone, m_manager.expandedTone() == tone,
                                            !m_manager.toneText(tone).isEmpty());
    // The card shows the expanded tone's text, or why its rewrite failed.
    const std::optional<ToneOption> expanded = m_manager.expandedTone();
    const QString text = expanded ? m_manager.toneText(*expanded) : QString();
    const bool failed = expanded && text.isEmpty() && m_manager.failedTone() == expanded;
    m_cardText->setDisplayText(failed ? m_manager.rewriteFailure() : shownText(text));
    // Read as the tone whose text (or failure) it shows.
    m_cardText->setAccessibleName(expanded ? parlivo::rawValue(*expanded) : QString());
    m_copy->setVisible(!failed);
    m_card->setVisible(!text.isEmpty() || failed);
}
