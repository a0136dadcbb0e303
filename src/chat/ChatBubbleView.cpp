#include "chat/ChatBubbleView.h"

#include "chat/ChatBubbleText.h"
#include "chat/ChatStyle.h"
#include "platform/AppAccentColor.h"
#include "platform/SymbolImages.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <array>
#include <utility>

using chatstyle::TextStyle;

namespace {

// A wrapped label whose text never changes, asked for its height at the same few widths at every layout
// pass of a long conversation: the answers are kept until its font, style or margins change.
class FixedTextLabel : public QLabel
{
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override
    {
        for (const auto &[w, h] : m_heights) {
            if (w == width)
                return h;
        }
        const int height = QLabel::heightForWidth(width);
        m_heights[m_next] = {width, height};
        m_next = (m_next + 1) % int(m_heights.size());
        return height;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange)
            m_heights.fill({-1, 0});
        QLabel::changeEvent(event);
    }

private:
    mutable std::array<std::pair<int, int>, 4> m_heights{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable int m_next = 0;
};

}  // namespace

ChatAvatarView::ChatAvatarView(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kSize, kSize);
}

void ChatAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = appAccentColor();
    tint.setAlphaF(0.2f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(rect()));
    const qreal symbol = 16;
    parlivo::paintSymbol(painter, "sparkles",
                         QRectF((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol), appAccentColor());
}

ChatBubbleView::ChatBubbleView(const ChatMessage &message, QWidget *parent) : QWidget(parent), m_message(message)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    const bool mine = message.isFromUser;
    if (!mine) {
        m_time = new QLabel(chatstyle::clipped(message.displayTime()), this);
        m_time->setObjectName("messageTime");
        m_time->setTextFormat(Qt::PlainText);
        m_time->setFont(chatstyle::font(TextStyle::Caption2, font()));
        QPalette p = m_time->palette();
        p.setColor(QPalette::WindowText, chatstyle::secondaryText(palette()));
        m_time->setPalette(p);
        column->addWidget(m_time, 0, Qt::AlignLeft);
    }

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (mine) {
        m_bubble = new ChatBubbleText(message.content, appAccentColor(), Qt::white, this);
        row->addStretch(1);
        row->addWidget(m_bubble, 0, Qt::AlignBottom);
        row->addSpacing(32);
    } else {
        m_avatar = new ChatAvatarView(this);
        m_bubble = new ChatBubbleText(message.content, chatstyle::controlBackground(palette()),
                                      palette().color(QPalette::Text), this);
        row->addWidget(m_avatar, 0, Qt::AlignBottom);
        row->addWidget(m_bubble, 0, Qt::AlignBottom);
        row->addStretch(1);
    }
    m_bubble->setObjectName("messageBubble");
    m_bubble->setFont(chatstyle::font(TextStyle::Body, font()));
    column->addLayout(row);

    if (m_bubble->isCut()) {
        m_cutNote = new FixedTextLabel(QString("Only the first %L1 of %L2 characters are shown. Select All and "
                                               "Copy take the whole message.")
                                           .arg(m_bubble->shownLength())
                                           .arg(message.content.size()),
                                       this);
        m_cutNote->setObjectName("cutNote");
        m_cutNote->setTextFormat(Qt::PlainText);
        m_cutNote->setWordWrap(true);
        m_cutNote->setFont(chatstyle::font(TextStyle::Caption, font()));
        QPalette p = m_cutNote->palette();
        p.setColor(QPalette::WindowText, chatstyle::secondaryText(palette()));
        m_cutNote->setPalette(p);
        // Under the bubble: past the avatar for replies, before the spacer for the user's messages.
        if (mine) {
            m_cutNote->setAlignment(Qt::AlignRight);
            m_cutNote->setContentsMargins(0, 0, 32 + row->spacing(), 0);
        } else {
            m_cutNote->setContentsMargins(ChatAvatarView::kSize + row->spacing(), 0, 0, 0);
        }
        column->addWidget(m_cutNote);
    }
}
