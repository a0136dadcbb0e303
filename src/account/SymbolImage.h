#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The few symbol images of the account page, drawn with QPainter so they need no icon theme or image
// plugin: "person.crop.circle.badge.plus", "text.word.spacing", "checkmark.shield.fill", "doc.text.fill",
// "trash.fill". An unknown name gives a transparent image.
namespace parlivo {

// A `size` by `size` image (device-independent pixels) of the symbol in `color`, for a screen of
// `devicePixelRatio`.
QPixmap symbolImage(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);

bool isKnownAccountSymbol(const QString &name);

}  // namespace parlivo

#include <QWidget>

// Shows one symbol image, drawn for the screen it is on.
class AccountSymbolView : public QWidget
{
    Q_OBJECT
public:
    // `frameWidth` 0: as wide as the symbol.
    AccountSymbolView(const QString &name, int size, const QColor &color, int frameWidth = 0, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    QColor m_color;
    int m_frameWidth;
};
