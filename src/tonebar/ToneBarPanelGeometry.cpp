#include "tonebar/ToneBarPanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace parlivo {

int toneBarPanelHeight(bool expanded, bool translateMode, bool rephraseMode, bool dropdownOpen, bool toneExpanded)
{
    if (!expanded)
        return kToneBarCollapsedHeight;
    if (translateMode)
        return dropdownOpen ? 400 : 280;
    if (rephraseMode)
        return toneExpanded ? 360 : 220;
    return 140;
}

QPoint toneBarPanelOrigin(const QPointF &position, const QRect &screen)
{
    const int x = int(std::lround(position.x()));
    const int left = std::max(10, std::min(x - screen.x() - kToneBarPanelWidth / 2,
                                           screen.width() - kToneBarPanelWidth - 10));
    // Distances from the screen's bottom edge, as the bounds are stated.
    const int screenBottom = screen.y() + screen.height();
    const int above = screenBottom - int(std::lround(position.y()));
    const int bottomAbove = std::max(60, std::min(above, screen.height() - 80));
    return {screen.x() + left, screenBottom - bottomAbove - kToneBarCollapsedHeight};
}

QRect resizedToneBarFrame(const QRect &frame, int height, const std::optional<QRect> &screen)
{
    int top = frame.y();
    if (screen) {
        const int screenBottom = screen->y() + screen->height();
        if (top + height > screenBottom)
            top = screenBottom - height;
    }
    return {frame.x(), top, frame.width(), height};
}

}  // namespace parlivo
