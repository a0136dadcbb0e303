#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One named symbol image (platform/SymbolImages.h), centred in a box of fixed size and drawn for the screen
// it is on.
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
