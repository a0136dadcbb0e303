#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

// The platform's indeterminate spinning progress indicator: twelve spokes, brightest at the turning head. It
// animates while shown and never takes the mouse.
class ProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSteps = 12;
    static constexpr int kIntervalMs = 80;

    explicit ProgressIndicator(int side, QWidget *parent = nullptr);

    bool isAnimating() const { return m_timer.isActive(); }
    // Invalid (the default): the palette's window text.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    QColor m_color;
    int m_step = 0;
    QTimer m_timer;
};

namespace parlivo {
// The indicator at animation `step` (0 to ProgressIndicator::kSteps - 1) in the square centred in `box`, for
// views that draw it in place of their own content.
void paintProgressIndicator(QPainter &painter, const QRectF &box, int step, const QColor &color);
}  // namespace parlivo
