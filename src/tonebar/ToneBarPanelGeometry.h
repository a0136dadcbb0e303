#pragma once

#include <QPoint>
#include <QPointF>
#include <QList>
#include <QRect>

#include <optional>

namespace parlivo {

inline constexpr int kToneBarPanelWidth = 480;
inline constexpr int kToneBarCollapsedHeight = 60;

// The panel's height for the open panel: 60 collapsed; translate 280 (400 with the language grid open);
// rephrase 220 (360 with a tone's text expanded); 140 for an expanded panel of neither kind.
int toneBarPanelHeight(bool expanded, bool translateMode, bool rephraseMode, bool dropdownOpen, bool toneExpanded);

// Where a new (collapsed) panel goes: centred horizontally on `position` with 10 px to spare at the left and
// right edges of `screen`, its bottom edge at the position's height but at least 60 px above the screen's
// bottom and at most 80 px below its top (the bottom margin wins on a screen too small for both; so does
// the left one). Global coordinates, y growing downwards. Returns the top-left corner.
QPoint toneBarPanelOrigin(const QPointF &position, const QRect &screen);

// The frame after a resize to `height`: the top edge stays, the bottom moves; when `screen` is given and the
// bottom would pass its bottom edge, the panel moves up until it rests on it, but never past the screen's top
// (a panel taller than the screen, as at a large scale factor, keeps its top edge on the screen).
QRect resizedToneBarFrame(const QRect &frame, int height, const std::optional<QRect> &screen);

// The screen a panel for `point` goes on: the index of the first of `screens` that holds it, else of the
// nearest one; -1 when there is no screen.
int screenIndexFor(const QPoint &point, const QList<QRect> &screens);

}  // namespace parlivo
