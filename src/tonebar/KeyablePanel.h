#pragma once

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QWidget>

// The tone bar's window: a frameless tool window that stays on top and shows up without taking the keyboard
// from the application in front. A click into its text editor lets it take the keyboard (becomeKey). It can be
// dragged by its background; its corners are rounded. Where a compositing manager runs the window is
// translucent: the content's anti-aliased corners show and a soft shadow falls around the frame, in a margin
// outside it; elsewhere a mask cuts the corners.
class KeyablePanel : public QWidget
{
    Q_OBJECT
public:
    // Takes `content` as its only child, filling the frame. Translucent when a compositing manager runs.
    explicit KeyablePanel(QWidget *content, QWidget *parent = nullptr);
    KeyablePanel(QWidget *content, bool translucent, QWidget *parent = nullptr);

    static constexpr int kCornerRadius = 12;
    // The shadow: black at 20 % opacity, blurred over 8 px, 4 px downwards.
    static constexpr int kShadowBlur = 8;
    static constexpr int kShadowOffsetY = 4;
    static constexpr qreal kShadowOpacity = 0.20;

    QWidget *content() const { return m_content; }
    bool isTranslucent() const { return m_translucent; }
    // The panel's frame in global coordinates: the content's rectangle, without the shadow's margin.
    QRect frame() const { return geometry().marginsRemoved(shadowMargins()); }
    void setFrame(const QRect &frame);
    // Room for the shadow around the frame (none without translucency).
    QMargins shadowMargins() const;
    // Shows and raises the panel without activating it.
    void showWithoutActivating();
    // Lets the panel take the keyboard and activates it.
    void becomeKey();
    bool acceptsFocus() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_content;
    bool m_translucent;
    QImage m_shadow;  // drawn for the current size
    bool m_dragging = false;
    QPoint m_dragOffset;
};
