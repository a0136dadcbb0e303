#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// Drawing helpers of the chat page: text styles and colours (its symbols are platform/SymbolImages.h).
namespace chatstyle {

enum class TextStyle { Body, Headline, Subheadline, Caption, Caption2 };
QFont font(TextStyle style, const QFont &base);

// The muted text colour (of labels that are not the main content), solid on the window colour.
QColor secondaryText(const QPalette &palette);
// Behind text-bearing controls and the replies' bubbles.
QColor controlBackground(const QPalette &palette);

}  // namespace chatstyle
