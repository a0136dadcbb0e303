#include "tonebar/TranslationExpandedView.h"

#include "platform/widgets/ProgressIndicator.h"

#include "tonebar/EditableTextView.h"
#include "tonebar/ScrollableLanguageGrid.h"
#include "tonebar/ShortenedText.h"
#include "tonebar/ToneBarButtons.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace style = tonebarstyle;
using tonebarwidgets::plainLabel;

TranslationExpandedView::TranslationExpandedView(ToneBarManager &manager, QWidget *parent)
    : RoundedBox(style::withAlpha(style::gray(), 0.10), 8, QColor(), parent), m_manager(manager)
{
    QVBoxLayout *layout = tonebarwidgets::expandedPanelLayout(m_manager, this, &m_source);

    // Target language: header, then the grid, the progress, the result or the hint.
    auto *languageBlock = new QVBoxLayout;
    languageBlock->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->addWidget(plainLabel(tr("Translate to:"), 10, QFont::Medium, style::secondaryText(this), this));
    header->addStretch(1);
    m_dropdown = tonebarbuttons::pillButton("chevron.down", QString(), LabelButton::Arrangement::TextFirst,
                                            style::blue(), 9, this);
    m_dropdown->setObjectName("dropdownButton");
    header->addWidget(m_dropdown);
    languageBlock->addLayout(header);

    m_gridBox = new RoundedBox(palette().color(QPalette::Base), 8, style::withAlpha(style::gray(), 0.20), this);
    m_gridBox->setFixedHeight(180);
    auto *gridLayout = new QVBoxLayout(m_gridBox);
    gridLayout->setContentsMargins(3, 3, 3, 3);
    m_grid = new ScrollableLanguageGrid([this](const TranslationLanguage &language) {
        m_manager.selectTargetLanguage(language);
    }, 3, 24, 150, m_gridBox);
    gridLayout->addWidget(m_grid);
    languageBlock->addWidget(m_gridBox);

    m_progress = new RoundedBox(style::withAlpha(style::gray(), 0.10), 6, QColor(), this);
    m_progress->setFixedHeight(40);
    auto *progressLayout = new QHBoxLayout(m_progress);
    progressLayout->addStretch(1);
    auto *spinner = new ProgressIndicator(14, m_progress);
    spinner->setColor(style::secondaryText(this));
    progressLayout->addWidget(spinner);
    progressLayout->addWidget(plainLabel(tr("Translating..."), 11, QFont::Normal, style::secondaryText(this),
                                         m_progress));
    progressLayout->addStretch(1);
    languageBlock->addWidget(m_progress);

    m_result = new RoundedBox(style::withAlpha(style::green(), 0.10), 6, QColor(), this);
    auto *resultLayout = new QVBoxLayout(m_result);
    resultLayout->setContentsMargins(8, 8, 8, 8);
    m_resultText = new WrappingTextView(12, true, m_result);
    m_resultText->setAccessibleName(tr("Translation"));
    resultLayout->addWidget(m_resultText);
    languageBlock->addWidget(m_result);

    m_hint = new RoundedBox(style::withAlpha(style::gray(), 0.10), 6, QColor(), this);
    m_hint->setFixedHeight(40);
    auto *hintLayout = new QHBoxLayout(m_hint);
    hintLayout->addWidget(plainLabel(tr("Select a language above"), 11, QFont::Normal, style::secondaryText(this),
                                     m_hint),
                          0, Qt::AlignCenter);
    languageBlock->addWidget(m_hint);
    layout->addLayout(languageBlock);

    auto *actions = new QHBoxLayout;
    m_translate = tonebarbuttons::pillButton("globe", tr("Translate"), LabelButton::Arrangement::SymbolFirst,
                                             style::green(), 12, this);
    m_translate->setObjectName("translateActionButton");
    actions->addWidget(m_translate);
    actions->addStretch(1);
    m_copy = tonebarbuttons::copyButton(this);
    actions->addWidget(m_copy);
    m_collapse = tonebarbuttons::symbolButton("chevron.up", 12, tr("Collapse"), this);
    m_collapse->setObjectName("collapseButton");
    actions->addWidget(m_collapse);
    layout->addLayout(actions);
    layout->addStretch(1);

    connect(m_dropdown, &QAbstractButton::clicked, this, &TranslationExpandedView::toggleDropdown);
    connect(m_translate, &QAbstractButton::clicked, this, [this] { m_manager.translate(); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_manager.copyTranslatedText(); });
    connect(m_collapse, &QAbstractButton::clicked, this, [this] { m_manager.collapseExpansion(); });

    for (auto signal : {&ToneBarManager::showLanguageDropdownChanged, &ToneBarManager::isTranslatingChanged,
                        &ToneBarManager::translatedTextChanged, &ToneBarManager::selectedTargetLanguageChanged,
                        &ToneBarManager::editableSourceTextChanged})
        connect(&manager, signal, this, &TranslationExpandedView::refresh);
    connect(&manager, &ToneBarManager::showLanguageDropdownChanged, this, &TranslationExpandedView::refreshGrid);
    connect(&manager, &ToneBarManager::selectedTargetLanguageChanged, this, &TranslationExpandedView::refreshGrid);
    connect(&manager, &ToneBarManager::editableSourceTextChanged, this,
            [this] { m_source->editor()->setText(m_manager.editableSourceText()); });
    refreshGrid();
    refresh();
}

QString TranslationExpandedView::shownText(const QString &text)
{
    return parlivo::shortenedText(text, kShownCharacters);
}

void TranslationExpandedView::toggleDropdown()
{
    const bool open = !m_manager.showLanguageDropdown();
    m_manager.setShowLanguageDropdown(open);
    m_manager.resizePanel(true, true, false, open, false);
}

void TranslationExpandedView::refreshGrid()
{
    // The grid is built while it is shown, and again when the choice changes.
    if (m_manager.showLanguageDropdown())
        m_grid->setLanguages(parlivo::allLanguages(), m_manager.selectedTargetLanguage());
}

void TranslationExpandedView::refresh()
{
    const bool dropdown = m_manager.showLanguageDropdown();
    const bool translating = m_manager.isTranslating();
    const QString translated = m_manager.translatedText();

    m_dropdown->setLabelText(m_manager.selectedTargetLanguage().name);
    m_dropdown->setSymbol(dropdown ? "chevron.up" : "chevron.down");
    m_dropdown->setFixedSize(m_dropdown->sizeHint());

    m_gridBox->setVisible(dropdown);
    m_progress->setVisible(!dropdown && translating);
    m_result->setVisible(!dropdown && !translating && !translated.isEmpty());
    m_hint->setVisible(!dropdown && !translating && translated.isEmpty());
    m_resultText->setDisplayText(shownText(translated));

    m_translate->setEnabled(!translating && !m_manager.editableSourceText().trimmed().isEmpty());
    m_copy->setVisible(!translated.isEmpty());
}
