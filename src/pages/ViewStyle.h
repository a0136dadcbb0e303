#pragma once

// Text styles, named colours and small building blocks shared by the sidebar, its sheets and the settings
// pages. Sizes are logical pixels.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>

class QLabel;
class QWidget;

namespace parlivo::style {

enum class TextStyle { largeTitle, title, title2, headline, body, subheadline, caption, caption2 };

QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Label colours follow the application palette; the named colours are fixed.
QColor primaryLabel();
QColor secondaryLabel();
QColor controlBackground();  // rows, sections, the sidebar
QColor textBackground();     // behind editable and quoted text
QColor red();
QColor orange();
QColor green();
QColor blue();
QColor gray();
QColor purple();
QColor withOpacity(QColor color, qreal opacity);

// A plain-text label (outside text is never read as markup).
QLabel *label(const QString &text, TextStyle style, const QColor &color, QWidget *parent);
void setTextColor(QWidget *widget, const QColor &color);

// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor &color);

// A push button filled with `fill`, white text (the prominent style); dimmed while disabled.
void makeProminent(QPushButton *button, const QColor &fill, int radius = 6);
// A standard bordered push button.
void makeBordered(QPushButton *button);

}  // namespace parlivo::style

// A button drawn only by its children (no platform chrome): the whole rectangle, blank parts included,
// takes the click. Children are transparent for the mouse. An optional fill is drawn behind them.
class ChromelessButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ChromelessButton(QWidget *parent = nullptr);

    void setFill(const QColor &fill, qreal radius);
    QColor fill() const { return m_fill; }
    // Makes a child transparent for the mouse; call after adding children.
    void passClicksThroughChildren();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool m_keyboardFocus = false;
    QColor m_fill = Qt::transparent;
    qreal m_radius = 0;
};

#include <QLabel>

// A one-line plain-text label that cuts its text with "…" to the width it is given.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_fullText;
};
