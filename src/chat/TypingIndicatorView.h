#pragma once

#include <QWidget>

class QSequentialAnimationGroup;

// The "typing" bubble shown while a reply is awaited: the reply avatar and three bobbing dots.
class TypingIndicatorView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal animationOffset READ animationOffset WRITE setAnimationOffset)
public:
    static constexpr qreal kLift = -5;     // the offset the animation swings to (upwards)
    static constexpr int kHalfCycleMs = 500;

    explicit TypingIndicatorView(QWidget *parent = nullptr);

    // The vertical offset driving the dots; dot i moves by cos(i * 0.15 * pi) times it.
    qreal animationOffset() const { return m_animationOffset; }
    void setAnimationOffset(qreal offset);
    static qreal dotOffset(int index, qreal animationOffset);
    bool isAnimating() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_animationOffset = 0;
    QWidget *m_dots = nullptr;
    QSequentialAnimationGroup *m_animation = nullptr;
};
