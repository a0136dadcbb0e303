#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate spinning progress indicator: twelve spokes, brightest at the turning head. It animates
// while shown, in the colour of its palette's window text.
class ProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    // `scale` 1 is 32 by 32.
    explicit ProgressIndicator(qreal scale = 1.0, QWidget *parent = nullptr);

    bool isAnimating() const { return m_timer.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_scale;
    int m_step = 0;
    QTimer m_timer;
};
