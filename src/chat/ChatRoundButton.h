#pragma once

#include <QAbstractButton>
#include <QColor>

// A circular button showing one symbol, drawn by itself (no platform chrome). Its circle takes the disabled
// colour while the button is disabled.
class ChatRoundButton : public QAbstractButton
{
    Q_OBJECT
public:
    ChatRoundButton(const QString &symbol, int diameter, int symbolSize, QWidget *parent = nullptr);

    void setColors(const QColor &symbol, const QColor &background, const QColor &disabledBackground);
    // The circle's colour in the current state.
    QColor currentBackground() const { return isEnabled() ? m_background : m_disabledBackground; }

    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_diameter;
    int m_symbolSize;
    QColor m_symbolColor;
    QColor m_background;
    QColor m_disabledBackground;
};
