#include "pages/recordings/TranscriptFlow.h"

WrappingHStack::Arrangement WrappingHStack::arrangeSubviews(double maxWidth, const QList<QSizeF> &sizes) const
{
    Arrangement result;
    result.positions.reserve(sizes.size());
    double x = 0, y = 0, rowHeight = 0, maxX = 0;
    for (const QSizeF &size : sizes) {
        if (x > 0 && x + size.width() > maxWidth) {
            y = y + rowHeight + verticalSpacing;
            x = 0;
            rowHeight = 0;
        }
        result.positions.append(QPointF(x, y));
        rowHeight = qMax(rowHeight, size.height());
        x = x + size.width() + horizontalSpacing;
        maxX = qMax(maxX, x);
    }
    result.size = QSizeF(maxX, y + rowHeight);
    return result;
}

QSizeF WrappingHStack::sizeThatFits(std::optional<double> proposedWidth, const QList<QSizeF> &sizes) const
{
    return arrangeSubviews(proposedWidth.value_or(0), sizes).size;
}

QList<QRectF> WrappingHStack::placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes) const
{
    const Arrangement arrangement = arrangeSubviews(bounds.width(), sizes);
    QList<QRectF> frames;
    frames.reserve(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i)
        frames.append(QRectF(bounds.topLeft() + arrangement.positions.at(i), sizes.at(i)));
    return frames;
}

namespace transcript {

WordTiming wordTiming(const WordSegment &segment, double time)
{
    if (segment.start <= time && time < segment.end)
        return WordTiming::current;
    if (time >= segment.end)
        return WordTiming::spoken;
    return WordTiming::upcoming;
}

std::optional<qsizetype> currentWordIndex(const QList<WordSegment> &segments, double time)
{
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (wordTiming(segments.at(i), time) == WordTiming::current)
            return i;
    return std::nullopt;
}

}  // namespace transcript
