#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// Fonts and named colours of the account page and the sign-in sheet, derived from the application's font
// and palette so they follow the desktop's settings.
namespace accountstyle {

// Text styles, scaled from the application's default font.
QFont largeTitle();   // bold
QFont title2();       // bold
QFont subheadline();
QFont caption();
QFont bodyFont();

// Named colours.
QColor gray();
QColor blue();
QColor red();
QColor secondaryText(const QWidget *widget);
QColor controlBackground(const QWidget *widget);

// The padding put around a label where no size is given.
inline constexpr int kDefaultPadding = 12;

// Gives `widget` (a label or a button) text colour `color` in every palette group.
void setTextColor(QWidget *widget, const QColor &color);

}  // namespace accountstyle
