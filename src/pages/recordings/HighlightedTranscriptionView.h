#pragma once

#include "pages/recordings/TranscriptFlow.h"
#include "pages/recordings/WordSegment.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QPropertyAnimation;
class QScrollArea;

// A transcript as a flowing paragraph of timed words: the word being spoken is highlighted, words already
// spoken are in the primary colour, words not reached yet are dimmed. Every change of the time scrolls the
// current word to the middle of the enclosing scroll area. A word wider than the view (a line of Chinese,
// Japanese or Korean text is one timed word) is cut between characters over several rows, so nothing is
// cut off. Words read in the paragraph's direction: from the right when the first strong character is right
// to left, words of the other direction ordered within their rows as the bidirectional algorithm shows them.
// Words take no input.
class HighlightedTranscriptionView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kHorizontalSpacing = 4;
    static constexpr double kVerticalSpacing = 6;
    static constexpr int kScrollAnimationMs = 300;

    // `scrollArea` may be null: the view then never scrolls.
    HighlightedTranscriptionView(const QList<WordSegment> &segments, double currentTime, QScrollArea *scrollArea,
                                 QWidget *parent = nullptr);

    const QList<WordSegment> &segments() const { return m_segments; }
    Qt::LayoutDirection paragraphDirection() const { return m_stack.direction; }
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);

    // Each word's frame in this widget's coordinates, for the current width and time (for a word cut over
    // several rows, the frame around all its pieces).
    QList<QRectF> wordFrames() const;

    // What is drawn: a word, or one piece of a word too wide for the view.
    struct WordPiece
    {
        qsizetype segment;
        QString text;
        QRectF frame;
    };
    QList<WordPiece> wordPieces() const;
    // The scroll position of the last scroll request (the animation's end value); -1 before any.
    int lastScrollTarget() const { return m_lastScrollTarget; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QList<QSizeF> wordSizes() const;
    // The words as laid out in `width`: whole, or cut between characters where wider than `width`.
    QList<WordPiece> cutToWidth(double width) const;
    QFont wordFont(bool current) const;
    void measureWords();
    void scrollToCurrentWord(double time);

    QList<WordSegment> m_segments;
    double m_currentTime;
    QPointer<QScrollArea> m_scrollArea;
    QList<QSizeF> m_regularSizes;  // each word measured unhighlighted
    WrappingHStack m_stack{Qt::AlignLeading, kHorizontalSpacing, kVerticalSpacing};
    QList<int> m_bidiLevels;  // of the words and the gaps between them; empty when all read one way
    QPropertyAnimation *m_scrollAnimation = nullptr;
    int m_lastScrollTarget = -1;
};
