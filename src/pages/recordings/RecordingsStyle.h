#pragma once

#include "pages/ViewStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include <optional>

class QLabel;

// The recordings pages use the shared text styles and colours, and the helpers and buttons below.
namespace recordings {

namespace style = parlivo::style;

// The window's background, on which the panes lie.
QColor windowBackground();
// The fixed-pitch system font at `pixelSize`.
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// A label showing `text` as plain text in `font` and `color`.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// Fills `widget`'s background with `color`.
void fillBackground(QWidget *widget, const QColor &color);

}  // namespace recordings

// The buttons below show named symbols (platform/SymbolImages.h).

// A button without chrome that shows one symbol; dims while pressed.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, const QColor &color, int symbolSize, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString &symbol, const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_symbolSize;
};

// A filled circle with a symbol centred on it (the play/pause button).
class CircleSymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    CircleSymbolButton(int diameter, const QColor &fill, const QString &symbol, int symbolSize,
                       QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    // `offsetX` moves the symbol right of the centre.
    void setSymbol(const QString &symbol, double offsetX = 0);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    QColor m_fill;
    QString m_symbol;
    int m_symbolSize;
    double m_offsetX = 0;
};

// A button without chrome whose label is a symbol (or a dot) and a text in a row, optionally laid on a
// rounded coloured background.
class SymbolTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        QFont font;
        QColor foreground;
        QColor background = Qt::transparent;
        double cornerRadius = 0;
        QMargins padding;
        int spacing = 6;
        int symbolSize = 14;
    };

    SymbolTextButton(const QString &symbol, const QString &text, const Look &look, QWidget *parent = nullptr);

    // Draws a filled circle of `color` and `diameter` in place of the symbol.
    void setDot(const QColor &color, int diameter);
    void setSymbol(const QString &symbol) { m_symbol = symbol; update(); }
    const QString &symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    Look m_look;
    std::optional<QColor> m_dotColor;
    int m_dotDiameter = 0;
};
