#pragma once

#include <QAbstractButton>
#include <QColor>

class QHBoxLayout;

// A button that draws only its label: a row of child widgets (texts, images, a spinner), optionally on a
// filled rounded rectangle. It is not a QPushButton, so Return in a dialog's field never clicks it.
// Disabled, the whole label is drawn faded.
class PlainButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PlainButton(QWidget *parent = nullptr);

    // The label's row; widgets added here are drawn by themselves and leave clicks to the button.
    QHBoxLayout *row() const { return m_row; }
    void addToRow(QWidget *widget, Qt::Alignment alignment = Qt::AlignVCenter);

    // Filled background; an invalid colour draws none.
    void setBackground(const QColor &color, qreal cornerRadius);
    QColor background() const { return m_background; }

    // Busy, the button ignores the pointer, Space and its accessible Press, but unlike a disabled one it keeps
    // the keyboard focus: a second press while its work runs lands here, not on the next control. Assistive
    // technologies are told it is busy and unavailable. It is drawn as it is.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void updateFade();

    QHBoxLayout *m_row;
    QColor m_background;
    qreal m_radius = 0;
    bool m_busy = false;
};
