#include "account/AccountStyle.h"

#include <QApplication>
#include <QPalette>

namespace accountstyle {
namespace {

QFont scaled(qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setWeight(weight);
    return font;
}

}  // namespace

QFont largeTitle() { return scaled(2.0, QFont::Bold); }
QFont title2() { return scaled(1.35, QFont::Bold); }
QFont subheadline() { return scaled(0.92); }
QFont caption() { return scaled(0.85); }
QFont bodyFont() { return scaled(1.0); }

QColor gray() { return QColor(142, 142, 147); }
QColor blue() { return QColor(0, 122, 255); }
QColor red() { return QColor(255, 59, 48); }

QColor secondaryText(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QColor controlBackground(const QWidget *widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Base);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    QColor disabled = color;
    disabled.setAlphaF(color.alphaF() * 0.5f);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    widget->setPalette(palette);
}

}  // namespace accountstyle
