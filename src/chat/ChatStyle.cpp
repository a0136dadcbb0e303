#include "chat/ChatStyle.h"

#include <cmath>

namespace chatstyle {

QFont font(TextStyle style, const QFont &base)
{
    QFont f = base;
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::Body:
        break;
    case TextStyle::Headline:
        f.setBold(true);
        break;
    case TextStyle::Subheadline:
        f.setPointSizeF(size * 0.85);
        break;
    case TextStyle::Caption:
    case TextStyle::Caption2:
        f.setPointSizeF(size * 0.78);
        break;
    }
    return f;
}

static QColor blend(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

QColor secondaryText(const QPalette &palette)
{
    return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.55);
}

QColor controlBackground(const QPalette &palette)
{
    // The base colour is the window's own in some themes; keep the bubbles visible on the page.
    const QColor base = palette.color(QPalette::Base);
    const QColor window = palette.color(QPalette::Window);
    if (std::abs(base.lightnessF() - window.lightnessF()) < 0.03)
        return blend(window, palette.color(QPalette::WindowText), 0.07);
    return base;
}

QString clipped(const QString &text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    qsizetype n = maxCharacters;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n) + QChar(0x2026);
}

}  // namespace chatstyle
