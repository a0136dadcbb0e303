#pragma once

// Small vector symbols drawn with QPainter, named like the symbols the views ask for ("gearshape.fill",
// "xmark.circle.fill", ...), so nothing depends on the desktop's icon theme.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class ChromelessButton;

namespace parlivo {

bool isKnownSymbol(const QString &name);
// The symbol in a square of pixelSize (device-independent pixels); transparent when the name is unknown.
QPixmap symbolPixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);

// A button without chrome showing only a symbol (close buttons, row actions).
ChromelessButton *symbolButton(const QString &symbol, int pixelSize, const QColor &color, QWidget *parent);

}  // namespace parlivo

// One symbol, centred in a box of fixed size.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    // symbolSize: the symbol's square; box: the widget's size (at least the symbol's).
    SymbolView(const QString &symbol, int symbolSize, const QColor &color, QWidget *parent = nullptr);
    SymbolView(const QString &symbol, int symbolSize, const QColor &color, QSize box, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);

    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_symbolSize;
    QColor m_color;
    QSize m_box;
};
