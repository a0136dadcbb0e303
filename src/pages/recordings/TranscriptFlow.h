#pragma once

#include "pages/recordings/WordSegment.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Flow arrangement of children of fixed (ideal) sizes: left to right, a new row when the next child would
// pass the width. Keeps nothing between calls.
class WrappingHStack
{
public:
    struct Arrangement
    {
        QList<QPointF> positions;  // top-left corner of each child, in child order
        QSizeF size;               // includes one horizontal spacing after the last child of the widest row
    };

    WrappingHStack(Qt::Alignment alignment, double horizontalSpacing, double verticalSpacing)
        : alignment(alignment), horizontalSpacing(horizontalSpacing), verticalSpacing(verticalSpacing)
    {
    }

    // Rows always start at the left edge; other alignments are not used.
    Qt::Alignment alignment;
    double horizontalSpacing;
    double verticalSpacing;

    Arrangement arrangeSubviews(double maxWidth, const QList<QSizeF> &sizes) const;
    // The size needed under a proposed width; no width proposed arranges for width 0 (one child a row).
    QSizeF sizeThatFits(std::optional<double> proposedWidth, const QList<QSizeF> &sizes) const;
    // Each child's frame inside `bounds`, arranged for the width of the bounds.
    QList<QRectF> placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes) const;
};

namespace transcript {

// Where the playback position stands relative to a word.
enum class WordTiming {
    upcoming,  // not reached yet
    current,   // start <= time < end
    spoken,    // time >= end
};

WordTiming wordTiming(const WordSegment &segment, double time);

// The first segment, in order, that holds `time`.
std::optional<qsizetype> currentWordIndex(const QList<WordSegment> &segments, double time);

}  // namespace transcript
