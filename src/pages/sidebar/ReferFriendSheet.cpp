/*
 * Builds the refer-a-friend dialog: a header, a gift symbol, a pitch, a selectable box showing the
 * share text, a Copy/Share button row and a row of round share targets. Every copy path (the copy
 * button, the Copy target, the picker's Copy action) ends in copyToClipboard, which writes to the
 * injected clipboard and switches the copy button to its "Copied!" state through setCopied until a
 * single-shot timer switches it back. Every e-mail path ends in shareViaEmail, which hands a
 * mailto link to the injected opener. The share picker menu is built on first use and reused
 * afterwards.
 */
#include "pages/sidebar/ReferFriendSheet.h"

#include "pages/sidebar/ReferFriendText.h"
#include "platform/widgets/SymbolView.h"
#include "pages/SheetHeader.h"
#include "platform/SymbolImages.h"
#include "platform/AppAccentColor.h"
#include "platform/Clipboard.h"
#include "platform/UrlOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

namespace {

// A fixed 44×44 filled circle with a white symbol whose view is given the same 44×44 size, so the
// symbol sits over the whole disc.
class ColouredDisc : public QWidget
{
public:
    ColouredDisc(const QString &icon, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(44, 44);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(icon, 20, Qt::white, QSize(44, 44), this));
    }

protected:
    // Only the circle is painted here; the child symbol view paints on top of it, because children
    // draw above their parent. NoPen leaves the disc without an outline.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

}  // namespace

// The object name joins a prefix and the label, e.g. "Email" gives "shareTarget_Email". Each
// target can then be found by name, and its accessible name is the caption.
SocialShareButton::SocialShareButton(const QString &icon, const QString &label, const QColor &color,
                                     std::function<void()> action, QWidget *parent)
    : ChromelessButton(parent), m_label(label)
{
    setObjectName("shareTarget_" + label);
    setAccessibleName(label);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ColouredDisc(icon, color, this), 0, Qt::AlignHCenter);
    layout->addWidget(style::label(label, TextStyle::caption2, style::secondaryLabel(), this), 0, Qt::AlignHCenter);
    setFill(Qt::transparent, 8);
    // The action is moved into the slot and checked on each click, so an empty std::function makes
    // the button do nothing instead of throwing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

ReferFriendSheet::ReferFriendSheet(Clipboard &clipboard, UrlOpener &opener, const QString &appStoreURL,
                                   const QString &shareMessage, QWidget *parent)
    : QDialog(parent), m_clipboard(clipboard), m_opener(opener), m_appStoreURL(appStoreURL),
      m_shareMessage(shareMessage)
{
    setObjectName("referFriendSheet");
    setWindowTitle("Refer a Friend");
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    // The dialog takes its layout's size hint, so its height follows the wrapped pitch and share
    // text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // 400 minus the two 24-pixel side margins gives 352. This is the width the wrapped labels
    // fill.
    const int inner = kWidth - 48;

    addSheetHeader(this, layout, "Refer a Friend");

    layout->addWidget(new SymbolView("gift.fill", 48, appAccentColor(), this), 0, Qt::AlignHCenter);

    auto *pitch = style::label("Share Parlivo with your friends and help them discover the power of AI voice typing!",
                               TextStyle::subheadline, style::secondaryLabel(), this);
    pitch->setWordWrap(true);
    pitch->setAlignment(Qt::AlignHCenter);
    pitch->setFixedWidth(inner);
    layout->addWidget(pitch);

    auto *box = new QVBoxLayout;
    box->setSpacing(8);
    box->addWidget(style::label("Share Message:", TextStyle::caption, style::secondaryLabel(), this));
    // itemAt(0) is the caption added on the line before, which is given a medium weight.
    box->itemAt(0)->widget()->setFont(style::font(TextStyle::caption, QFont::Medium));
    // The text is read once here; both parts of shareText are set only in the constructor.
    m_message = style::label(shareText(), TextStyle::caption, style::primaryLabel(), this);
    m_message->setObjectName("shareMessage");
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setFixedWidth(inner);
    // Lets the user select the text with the mouse without being able to edit it.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setStyleSheet(QString("QLabel#shareMessage { background: %1; border: 1px solid %2; border-radius: 8px;"
                                     " padding: 12px; }")
                                 .arg(style::css(style::textBackground()),
                                      style::css(style::withOpacity(style::gray(), 0.3))));
    box->addWidget(m_message);
    layout->addLayout(box);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_copy = new QPushButton(this);
    m_copy->setObjectName("copyButton");
    style::makeBordered(m_copy);
    m_copy->setMinimumHeight(36);
    m_copy->setIconSize(QSize(14, 14));
    m_copy->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_copy, &QPushButton::clicked, this, &ReferFriendSheet::copyToClipboard);
    buttons->addWidget(m_copy, 1);
    m_share = new QPushButton(symbolIcon("square.and.arrow.up", Qt::white), "Share", this);
    m_share->setObjectName("shareButton");
    style::makeProminent(m_share, appAccentColor());
    m_share->setMinimumHeight(36);
    m_share->setIconSize(QSize(14, 14));
    m_share->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_share, &QPushButton::clicked, this, &ReferFriendSheet::showSharePicker);
    buttons->addWidget(m_share, 1);
    layout->addLayout(buttons);

    // There is no messaging app to hand the text to on the desktop: e-mail and copy only.
    auto *targets = new QHBoxLayout;
    targets->setSpacing(16);
    targets->addStretch();
    // The lambdas capture this. The targets are children of the sheet, so they are destroyed with
    // it and never call into a deleted sheet.
    m_targets << new SocialShareButton("envelope.fill", "Email", style::blue(), [this] { shareViaEmail(); }, this);
    m_targets << new SocialShareButton("link", "Copy", style::orange(), [this] { copyToClipboard(); }, this);
    for (SocialShareButton *target : m_targets)
        targets->addWidget(target);
    targets->addStretch();
    layout->addLayout(targets);

    // Gives the copy button its first icon and its "Copy Link" text. Until this call it has
    // neither.
    setCopied(false);
}

// Keeps the flag, the symbol name, the icon and the text in step. copyButtonSymbol returns the
// name, so the state can be checked without comparing icons.
void ReferFriendSheet::setCopied(bool copied)
{
    m_copied = copied;
    m_copySymbol = copied ? "checkmark" : "doc.on.doc";
    m_copy->setIcon(symbolIcon(m_copySymbol, style::primaryLabel()));
    m_copy->setText(copied ? "Copied!" : "Copy Link");
}

QString ReferFriendSheet::copyButtonSymbol() const
{
    return m_copySymbol;
}

void ReferFriendSheet::copyToClipboard()
{
    m_clipboard.setText(shareText());
    setCopied(true);
    // Each copy schedules its own reset; none is cancelled, so the first one decides when the label returns.
    QTimer::singleShot(m_resetDelayMs, this, [this] { setCopied(false); });
}

void ReferFriendSheet::showSharePicker()
{
    // m_picker is a QPointer, so a menu that has been deleted is built again here.
    if (!m_picker) {
        m_picker = new QMenu(this);
        m_picker->setObjectName("sharePicker");
        m_picker->addAction(symbolIcon("doc.on.doc", style::primaryLabel()), "Copy", this,
                            &ReferFriendSheet::copyToClipboard);
        m_picker->addAction(symbolIcon("envelope.fill", style::primaryLabel()), "Email", this,
                            &ReferFriendSheet::shareViaEmail);
    }
    // Opens the menu just below the bottom-left corner of the Share button, converted to screen
    // coordinates.
    m_picker->popup(m_share->mapToGlobal(QPoint(0, m_share->height())));
}

void ReferFriendSheet::shareViaEmail()
{
    const QString link = referEmailLink(shareText());
    // If the encoded link does not parse in strict mode, the call silently does nothing.
    if (QUrl(link, QUrl::StrictMode).isValid())
        m_opener.openUrl(link);
}
