#include "tonebar/ToneBarView.h"

#include "tonebar/RephraseExpandedView.h"
#include "tonebar/ToneBarButtons.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarStyle.h"
#include "tonebar/TranslationExpandedView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace style = tonebarstyle;

ToneBarView::ToneBarView(ToneBarManager &manager, QWidget *parent) : QWidget(parent), m_manager(manager)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(6);
    m_rephrase = new ModeButton("wand.and.stars", tr("AI Rephrase"), 90, this);
    m_rephrase->setObjectName("rephraseButton");
    m_translate = new ModeButton("globe", tr("Translate"), 80, this);
    m_translate->setObjectName("translateButton");
    m_close = tonebarbuttons::symbolButton("xmark.circle.fill", 16, tr("Close"), this);
    m_close->setObjectName("closeButton");
    bar->addWidget(m_rephrase, 0, Qt::AlignVCenter);
    bar->addWidget(m_translate, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addWidget(m_close, 0, Qt::AlignVCenter);
    layout->addLayout(bar);

    connect(m_rephrase, &QAbstractButton::clicked, this, [this] { m_manager.toggleRephrase(); });
    connect(m_translate, &QAbstractButton::clicked, this, [this] { m_manager.toggleTranslate(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_manager.closeToneBar(); });
    connect(&manager, &ToneBarManager::expansionModeChanged, this, &ToneBarView::refreshMode);
    refreshMode();
}

void ToneBarView::refreshMode()
{
    const ExpansionMode mode = m_manager.expansionMode();
    m_rephrase->setActive(mode == ExpansionMode::rephrase);
    m_translate->setActive(mode == ExpansionMode::translate);
    if (int(mode) == m_expandedMode)
        return;
    m_expandedMode = int(mode);
    if (m_expanded) {
        // Goes later: this may run inside a click of one of its buttons.
        m_expanded->hide();
        m_expanded->deleteLater();
        m_expanded = nullptr;
    }
    if (mode == ExpansionMode::rephrase)
        m_expanded = new RephraseExpandedView(m_manager, this);
    else if (mode == ExpansionMode::translate)
        m_expanded = new TranslationExpandedView(m_manager, this);
    if (m_expanded)
        static_cast<QVBoxLayout *>(layout())->addWidget(m_expanded, 1);
}

void ToneBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    style::fillRounded(p, rect(), 12, style::windowBackground(this), style::withAlpha(style::gray(), 0.30));
}
