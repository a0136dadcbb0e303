#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>

class QPainter;
class QWidget;

// Drawing helpers of the chat page: text styles, colours and the page's symbols.
namespace chatstyle {

enum class TextStyle { Body, Headline, Subheadline, Caption, Caption2 };
QFont font(TextStyle style, const QFont &base);

// The muted text colour (of labels that are not the main content), solid on the window colour.
QColor secondaryText(const QPalette &palette);
// Behind text-bearing controls and the replies' bubbles.
QColor controlBackground(const QPalette &palette);

enum class Symbol { Sparkles, FaceSmiling, PaperplaneFill, TwoBubbles };
// Draws `symbol` to fit the square centred in `box`, in `color`.
void paintSymbol(QPainter &painter, Symbol symbol, const QRectF &box, const QColor &color);

}  // namespace chatstyle
