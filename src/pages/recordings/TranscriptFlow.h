#pragma once

#include "pages/recordings/WordSegment.h"

#include <QList>
#include <QPointF>
#include <QStringList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Flow arrangement of children of fixed (ideal) sizes: in reading order, a new row when the next child would
// pass the width. Rows start at the leading edge: the left one, or the right one in a right-to-left
// paragraph. Keeps nothing between calls.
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

    // Rows always start at the leading edge; other alignments are not used.
    Qt::Alignment alignment;
    double horizontalSpacing;
    double verticalSpacing;
    Qt::LayoutDirection direction = Qt::LeftToRight;

    // Positions as measured from the leading edge.
    Arrangement arrangeSubviews(double maxWidth, const QList<QSizeF> &sizes) const;
    // The size needed under a proposed width; no width proposed arranges for width 0 (one child a row).
    QSizeF sizeThatFits(std::optional<double> proposedWidth, const QList<QSizeF> &sizes) const;
    // Each child's frame inside `bounds`, arranged for the width of the bounds. With `bidiLevels` (the levels
    // of the children and of the gaps between them, as transcript::bidiLevels gives them), the children of
    // each row stand in the order the bidirectional algorithm shows a line of them in.
    QList<QRectF> placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes,
                                const QList<int> &bidiLevels = {}) const;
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

// The direction of a paragraph of these words: that of its first strong character, left to right when it
// has none.
Qt::LayoutDirection paragraphDirection(const QStringList &words);

// The embedding levels of words shown one space apart in a paragraph of `direction`, resolved as the Unicode
// bidirectional algorithm resolves characters, each word standing as one character: of its first strong
// direction, else a number when it holds a digit, else a neutral. 2n-1 levels: the words' at even indices,
// those of the spaces between them at odd ones. Empty when every level is the paragraph's.
QList<int> bidiLevels(const QStringList &words, Qt::LayoutDirection direction);

// The order, left to right, in which a line of elements with these levels is shown (indices into `levels`).
QList<int> visualOrder(const QList<int> &levels);

}  // namespace transcript
