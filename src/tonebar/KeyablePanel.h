#pragma once

#include <QPoint>
#include <QWidget>

// The tone bar's window: a frameless tool window that stays on top and shows up without taking the keyboard
// from the application in front. A click into its text editor lets it take the keyboard (becomeKey). It can be
// dragged by its background; its corners are rounded.
class KeyablePanel : public QWidget
{
    Q_OBJECT
public:
    // Takes `content` as its only child, filling it.
    explicit KeyablePanel(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QRect frame() const { return geometry(); }
    void setFrame(const QRect &frame);
    // Shows and raises the panel without activating it.
    void showWithoutActivating();
    // Lets the panel take the keyboard and activates it.
    void becomeKey();
    bool acceptsFocus() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_content;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
