#include "pages/recordings/HighlightedTranscriptionView.h"

#include "pages/recordings/RecordingsStyle.h"
#include "platform/AppAccentColor.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>
#include <cmath>

using namespace recordings;
using transcript::WordTiming;

namespace {

constexpr double kPadX = 4;
constexpr double kPadY = 2;
constexpr double kHighlightRadius = 3;

// The words are painted, so Qt's own interface for the view has no text. This one reads as the plain
// transcript's view does: read-only text named "Transcription", the words one space apart.
class TranscriptAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TranscriptAccessible(HighlightedTranscriptionView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
        for (const WordSegment &segment : view->segments()) {
            if (!m_text.isEmpty())
                m_text += QLatin1Char(' ');
            m_wordStarts.append(int(m_text.size()));
            m_text += segment.text;
        }
    }

    HighlightedTranscriptionView *view() const { return static_cast<HighlightedTranscriptionView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return m_text;
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("Transcription");
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = false;
        return s;
    }

    // Nothing can be selected, and there is no caret.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}

    QString text(int startOffset, int endOffset) const override
    {
        startOffset = qBound(0, startOffset, int(m_text.size()));
        endOffset = endOffset < 0 ? int(m_text.size()) : qBound(startOffset, endOffset, int(m_text.size()));
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(m_text.size()); }

    // The frame of the word the character belongs to (the space after a word goes with it).
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= m_text.size())
            return {};
        const auto after = std::upper_bound(m_wordStarts.cbegin(), m_wordStarts.cend(), offset);
        const qsizetype word = (after - m_wordStarts.cbegin()) - 1;
        const QList<QRectF> frames = view()->wordFrames();
        if (word < 0 || word >= frames.size())
            return {};
        return QRect(view()->mapToGlobal(frames.at(word).topLeft().toPoint()), frames.at(word).size().toSize());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPointF local = view()->mapFromGlobal(point);
        const QList<QRectF> frames = view()->wordFrames();
        for (qsizetype i = 0; i < frames.size() && i < m_wordStarts.size(); ++i)
            if (frames.at(i).contains(local))
                return m_wordStarts.at(i);
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = offset < 0 ? 0 : int(m_text.size());
        return {};
    }

private:
    QString m_text;
    QList<int> m_wordStarts;
};

QAccessibleInterface *transcriptFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(HighlightedTranscriptionView::staticMetaObject.className()))
        return nullptr;
    auto *view = qobject_cast<HighlightedTranscriptionView *>(object);
    return view ? new TranscriptAccessible(view) : nullptr;
}

}  // namespace

HighlightedTranscriptionView::HighlightedTranscriptionView(const QList<WordSegment> &segments, double currentTime,
                                                           QScrollArea *scrollArea, QWidget *parent)
    : QWidget(parent), m_segments(segments), m_currentTime(currentTime), m_scrollArea(scrollArea)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    static const bool accessible = [] {
        QAccessible::installFactory(transcriptFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    QStringList words;
    words.reserve(m_segments.size());
    for (const WordSegment &segment : std::as_const(m_segments))
        words.append(segment.text);
    m_stack.direction = transcript::paragraphDirection(words);
    m_bidiLevels = transcript::bidiLevels(words, m_stack.direction);
    measureWords();
}

QFont HighlightedTranscriptionView::wordFont(bool current) const
{
    return style::font(style::TextStyle::body, current ? QFont::DemiBold : QFont::Normal);
}

void HighlightedTranscriptionView::measureWords()
{
    const QFontMetricsF metrics(wordFont(false));
    m_regularSizes.clear();
    m_regularSizes.reserve(m_segments.size());
    for (const WordSegment &segment : std::as_const(m_segments))
        m_regularSizes.append(QSizeF(std::ceil(metrics.horizontalAdvance(segment.text)), std::ceil(metrics.height())));
}

QList<QSizeF> HighlightedTranscriptionView::wordSizes() const
{
    QList<QSizeF> sizes = m_regularSizes;
    const QFontMetricsF bold(wordFont(true));
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (transcript::wordTiming(m_segments.at(i), m_currentTime) == WordTiming::current)
            sizes[i] = QSizeF(std::ceil(bold.horizontalAdvance(m_segments.at(i).text)) + 2 * kPadX,
                              std::ceil(bold.height()) + 2 * kPadY);
    }
    return sizes;
}

QList<HighlightedTranscriptionView::WordPiece> HighlightedTranscriptionView::cutToWidth(double width) const
{
    const QList<QSizeF> sizes = wordSizes();
    QList<WordPiece> pieces;
    pieces.reserve(sizes.size());
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const QString &text = m_segments.at(i).text;
        if (width <= 0 || sizes.at(i).width() <= width) {
            pieces.append({i, text, QRectF(QPointF(), sizes.at(i))});
            continue;
        }
        const bool current = transcript::wordTiming(m_segments.at(i), m_currentTime) == WordTiming::current;
        const QFontMetricsF metrics(wordFont(current));
        const double padding = current ? 2 * kPadX : 0;
        const auto pieceWidth = [&](qsizetype from, qsizetype to) {
            return std::ceil(metrics.horizontalAdvance(text.mid(from, to - from))) + padding;
        };
        const auto addPiece = [&](qsizetype from, qsizetype to) {
            pieces.append({i, text.mid(from, to - from), QRectF(0, 0, pieceWidth(from, to), sizes.at(i).height())});
        };
        // As many whole characters a piece as fit; a character wider than the view is a piece alone.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        qsizetype fit = 0;
        for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
            if (fit > start && pieceWidth(start, next) > width) {
                addPiece(start, fit);
                start = fit;
            }
            fit = next;
        }
        if (fit > start)
            addPiece(start, fit);
    }
    return pieces;
}

QList<HighlightedTranscriptionView::WordPiece> HighlightedTranscriptionView::wordPieces() const
{
    QList<WordPiece> pieces = cutToWidth(width());
    QList<QSizeF> sizes;
    sizes.reserve(pieces.size());
    for (const WordPiece &piece : std::as_const(pieces))
        sizes.append(piece.frame.size());
    // The pieces of a word share its level, and so does the gap between two of them.
    QList<int> levels;
    if (!m_bidiLevels.isEmpty()) {
        levels.reserve(2 * pieces.size());
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const qsizetype word = pieces.at(i).segment;
            if (i > 0)
                levels.append(m_bidiLevels.at(word == pieces.at(i - 1).segment ? 2 * word : 2 * word - 1));
            levels.append(m_bidiLevels.at(2 * word));
        }
    }
    const QList<QRectF> frames = m_stack.placeSubviews(QRectF(rect()), sizes, levels);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        pieces[i].frame = frames.at(i);
    return pieces;
}

QList<QRectF> HighlightedTranscriptionView::wordFrames() const
{
    QList<QRectF> frames(m_segments.size());
    for (const WordPiece &piece : wordPieces())
        frames[piece.segment] = frames.at(piece.segment).isNull() ? piece.frame : frames.at(piece.segment).united(piece.frame);
    return frames;
}

int HighlightedTranscriptionView::heightForWidth(int width) const
{
    QList<QSizeF> sizes;
    for (const WordPiece &piece : cutToWidth(width))
        sizes.append(piece.frame.size());
    return int(std::ceil(m_stack.sizeThatFits(double(width), sizes).height()));
}

QSize HighlightedTranscriptionView::sizeHint() const
{
    // Laid out in whatever width it gets; the height follows from the width.
    const int width = qMax(200, this->width());
    return QSize(width, heightForWidth(width));
}

QSize HighlightedTranscriptionView::minimumSizeHint() const
{
    return QSize(0, 0);
}

void HighlightedTranscriptionView::setCurrentTime(double seconds)
{
    if (seconds == m_currentTime)
        return;
    const auto before = transcript::currentWordIndex(m_segments, m_currentTime);
    m_currentTime = seconds;
    // A highlighted word is bigger, so rows reflow when the highlight moves.
    if (before || transcript::currentWordIndex(m_segments, m_currentTime))
        updateGeometry();
    update();
    scrollToCurrentWord(seconds);
}

void HighlightedTranscriptionView::scrollToCurrentWord(double time)
{
    const auto index = transcript::currentWordIndex(m_segments, time);
    if (!index || !m_scrollArea || !m_scrollArea->widget())
        return;
    // Sizes may have changed with the highlight: arrange for the new time before measuring.
    if (QWidget *content = m_scrollArea->widget(); content->layout())
        content->layout()->activate();
    const QRectF frame = wordFrames().value(*index);
    const QPoint centre = mapTo(m_scrollArea->widget(), frame.center().toPoint());
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    const int target = qBound(bar->minimum(), centre.y() - m_scrollArea->viewport()->height() / 2, bar->maximum());
    m_lastScrollTarget = target;
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
        m_scrollAnimation->setDuration(kScrollAnimationMs);
        m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    }
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void HighlightedTranscriptionView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measureWords();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void HighlightedTranscriptionView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<WordPiece> pieces = wordPieces();
    const QColor spoken = style::primaryLabel();
    QColor upcoming = style::secondaryLabel();
    upcoming.setAlphaF(upcoming.alphaF() * 0.5f);
    const QFont regular = wordFont(false);
    const QFont current = wordFont(true);
    const QRectF exposed = QRectF(event->rect());
    // Each word's own characters (a comma after it, say) in the paragraph's order too.
    QTextOption centred(Qt::AlignCenter);
    QTextOption leading(Qt::AlignAbsolute | Qt::AlignTop |
                        (paragraphDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    for (QTextOption *option : {&centred, &leading}) {
        option->setTextDirection(paragraphDirection());
        option->setWrapMode(QTextOption::NoWrap);
    }
    for (const WordPiece &piece : pieces) {
        const QRectF frame = piece.frame;
        if (!frame.intersects(exposed))
            continue;
        const WordSegment &segment = m_segments.at(piece.segment);
        switch (transcript::wordTiming(segment, m_currentTime)) {
        case WordTiming::current: {
            QPainterPath background;
            background.addRoundedRect(frame, kHighlightRadius, kHighlightRadius);
            painter.fillPath(background, appAccentColor());
            painter.setFont(current);
            painter.setPen(Qt::white);
            painter.drawText(frame, piece.text, centred);
            break;
        }
        case WordTiming::spoken:
            painter.setFont(regular);
            painter.setPen(spoken);
            painter.drawText(frame, piece.text, leading);
            break;
        case WordTiming::upcoming:
            painter.setFont(regular);
            painter.setPen(upcoming);
            painter.drawText(frame, piece.text, leading);
            break;
        }
    }
}
