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

bool isKnownSymbol(const QString &name);

}  // namespace parlivo
