#include "account/AccountLinkButton.h"

#include "account/AccountStyle.h"
#include "platform/widgets/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kSymbolSize = 18;
constexpr int kSymbolFrameWidth = 24;
}

AccountLinkButton::AccountLinkButton(const QString &icon, const QString &title, bool isDestructive,
                                     std::function<void()> action, QWidget *parent)
    : PlainButton(parent), m_icon(icon), m_title(title), m_isDestructive(isDestructive),
      m_symbol(new SymbolView(icon, kSymbolSize, isDestructive ? accountstyle::red() : accountstyle::gray(),
                                    QSize(kSymbolFrameWidth, kSymbolSize), this)),
      m_text(new QLabel(title, this))
{
    m_symbol->setObjectName("symbol");
    m_text->setObjectName("title");
    setAccessibleName(title);
    m_text->setTextFormat(Qt::PlainText);
    QFont font = accountstyle::subheadline();
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    if (isDestructive)
        accountstyle::setTextColor(m_text, accountstyle::red());
    row()->setSpacing(16);
    row()->setContentsMargins(20, 14, 20, 14);
    addToRow(m_symbol);
    addToRow(m_text);
    row()->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setBackground(accountstyle::controlBackground(this), 10);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void AccountLinkButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        setBackground(accountstyle::controlBackground(this), 10);
    PlainButton::changeEvent(event);
}
