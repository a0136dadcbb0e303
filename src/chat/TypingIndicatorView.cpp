#include "chat/TypingIndicatorView.h"

#include "chat/ChatBubbleView.h"
#include "chat/ChatStyle.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <cmath>

namespace {

constexpr int kDot = 8;
constexpr int kDotSpacing = 4;
constexpr int kPadX = 16;
constexpr int kPadY = 14;

class TypingDots : public QWidget
{
public:
    explicit TypingDots(const TypingIndicatorView *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setFixedSize(2 * kPadX + 3 * kDot + 2 * kDotSpacing, 2 * kPadY + kDot);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 18, 18);
        painter.fillPath(shape, chatstyle::controlBackground(palette()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(Qt::gray));
        for (int i = 0; i < 3; ++i) {
            const qreal x = kPadX + i * (kDot + kDotSpacing);
            const qreal y = kPadY + TypingIndicatorView::dotOffset(i, m_owner->animationOffset());
            painter.drawEllipse(QRectF(x, y, kDot, kDot));
        }
    }

private:
    const TypingIndicatorView *m_owner;
};

}  // namespace

TypingIndicatorView::TypingIndicatorView(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ChatAvatarView(this), 0, Qt::AlignBottom);
    m_dots = new TypingDots(this, this);
    row->addWidget(m_dots, 0, Qt::AlignBottom);
    row->addStretch(1);

    // Eases to the lifted position and back, forever.
    m_animation = new QSequentialAnimationGroup(this);
    auto *up = new QPropertyAnimation(this, "animationOffset", m_animation);
    up->setStartValue(0.0);
    up->setEndValue(kLift);
    up->setDuration(kHalfCycleMs);
    up->setEasingCurve(QEasingCurve::InOutQuad);
    auto *down = new QPropertyAnimation(this, "animationOffset", m_animation);
    down->setStartValue(kLift);
    down->setEndValue(0.0);
    down->setDuration(kHalfCycleMs);
    down->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->addAnimation(up);
    m_animation->addAnimation(down);
    m_animation->setLoopCount(-1);
}

qreal TypingIndicatorView::dotOffset(int index, qreal animationOffset)
{
    return std::cos(index * 0.15 * M_PI) * animationOffset;
}

void TypingIndicatorView::setAnimationOffset(qreal offset)
{
    m_animationOffset = offset;
    m_dots->update();
}

bool TypingIndicatorView::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void TypingIndicatorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setAnimationOffset(0);
    m_animation->start();
}

void TypingIndicatorView::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}
