/*
 * Pure geometry for the tone bar's panel, with no state of its own. It gives the panel's height
 * for each open state, the top-left corner of a new collapsed panel, the frame after a height
 * change kept on a screen, and the screen a point belongs to. The functions share only the width
 * and collapsed-height constants from the header.
 */
#include "tonebar/ToneBarPanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace parlivo {

int toneBarPanelHeight(bool expanded, bool translateMode, bool rephraseMode, bool dropdownOpen, bool toneExpanded)
{
    if (!expanded)
        return kToneBarCollapsedHeight;
    // Translate is tested before rephrase, so when both flags are set the translate heights win:
    // (true, true, true, false, true) gives 280, not 360.
    if (translateMode)
        return dropdownOpen ? 400 : 280;
    if (rephraseMode)
        return toneExpanded ? 360 : 220;
    return 140;
}

QPoint toneBarPanelOrigin(const QPointF &position, const QRect &screen)
{
    const int x = int(std::lround(position.x()));
    // The max is applied last, so on a narrow screen the left margin wins. On a screen at x 0,
    // 1920 wide, a position at x 1000 gives min(1000 - 240, 1920 - 490) = 760, then max(10, 760) =
    // 760. That value is relative to the screen and is added back at the return.
    const int left = std::max(10, std::min(x - screen.x() - kToneBarPanelWidth / 2,
                                           screen.width() - kToneBarPanelWidth - 10));
    // Distances from the screen's bottom edge, as the bounds are stated.
    const int screenBottom = screen.y() + screen.height();
    const int above = screenBottom - int(std::lround(position.y()));
    // On a screen at y 0, 1080 high, a position at y 1050 gives above = 30, which is raised to 60.
    // The bottom edge is then 1020 and the top is 960.
    const int bottomAbove = std::max(60, std::min(above, screen.height() - 80));
    return {screen.x() + left, screenBottom - bottomAbove - kToneBarCollapsedHeight};
}

QRect resizedToneBarFrame(const QRect &frame, int height, const std::optional<QRect> &screen)
{
    int top = frame.y();
    if (screen) {
        const int screenBottom = screen->y() + screen->height();
        // Frame top 900 and height 360 on a screen ending at 1080: 1260 > 1080, so the top becomes
        // 720.
        if (top + height > screenBottom)
            top = screenBottom - height;
        // Taller than the screen: the top, with the panel's controls, stays on it.
        top = std::max(top, screen->y());
    }
    return {frame.x(), top, frame.width(), height};
}

int screenIndexFor(const QPoint &point, const QList<QRect> &screens)
{
    int nearest = -1;
    qint64 nearestDistance = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect &screen = screens.at(i);
        if (screen.contains(point))
            return i;
        // dx and dy are zero inside the screen's span. QRect's right and bottom are its last
        // pixels. The squares are taken in qint64 so that far-off points don't overflow int.
        // Because of the strict comparison below, a tie keeps the earlier screen.
        const qint64 dx = std::max({screen.left() - point.x(), 0, point.x() - screen.right()});
        const qint64 dy = std::max({screen.top() - point.y(), 0, point.y() - screen.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace parlivo
