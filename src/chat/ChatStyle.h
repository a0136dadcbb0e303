#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

// Drawing helpers of the chat page: text styles and colours (its symbols are platform/SymbolImages.h).
namespace chatstyle {

enum class TextStyle { Body, Headline, Subheadline, Caption, Caption2 };
QFont font(TextStyle style, const QFont &base);

// The muted text colour (of labels that are not the main content), solid on the window colour.
QColor secondaryText(const QPalette &palette);
// Behind text-bearing controls and the replies' bubbles.
QColor controlBackground(const QPalette &palette);

// A one-line text from the server (a time, an error) cut to `maxCharacters` with "…", so that a label's
// cost stays small whatever the server sends.
QString clipped(const QString &text, qsizetype maxCharacters = 200);

}  // namespace chatstyle
