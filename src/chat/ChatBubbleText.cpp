#include "chat/ChatBubbleText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A run longer than this without white space gets a break opportunity every kRunPiece characters. Shorter
// words wrap as words; without the added breaks, wrapping a long run costs the square of its length.
constexpr qsizetype kLongRun = 64;
constexpr qsizetype kRunPiece = 8;
constexpr QChar kZeroWidthSpace(0x200B);

// How much of `text` is shown: at most the cap, never ending inside a surrogate pair or before a mark.
qsizetype shownLengthOf(const QString &text)
{
    qsizetype n = std::min(text.size(), ChatBubbleText::kMaxShownCharacters);
    while (n > 0 && n < text.size() && (text.at(n).isLowSurrogate() || text.at(n).isMark()))
        --n;
    return n;
}

QChar layoutChar(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == u'\n')
        return QChar::LineSeparator;
    if (c == u'\r')
        return i + 1 < text.size() && text.at(i + 1) == u'\n' ? kZeroWidthSpace : QChar(QChar::LineSeparator);
    return c;
}

// Whether a break may go before text[i] without splitting what is drawn as one character (a surrogate
// pair, a base and its marks, joined emoji, a flag, a Hangul syllable in jamo).
bool mayBreakBefore(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isLowSurrogate() || (i > 0 && text.at(i - 1).unicode() == 0x200D))
        return false;
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(c, text.at(i + 1));
    if (QChar::isMark(code) || code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F) ||
        (code >= 0x1160 && code <= 0x11FF) || (code >= 0xD7B0 && code <= 0xD7FF) ||
        (code >= 0x1F1E6 && code <= 0x1F1FF) || (code >= 0x1F3FB && code <= 0x1F3FF) ||
        (code >= 0xE0000 && code <= 0xE01EF))
        return false;
    return true;
}

}  // namespace

// Runs the measurements of long bubbles one per turn of the event loop, so that input and painting get
// their turn between them.
class BubbleMeasureQueue : public QObject
{
public:
    static BubbleMeasureQueue &instance()
    {
        static QPointer<BubbleMeasureQueue> queue;
        if (!queue)
            queue = new BubbleMeasureQueue(QCoreApplication::instance());
        return *queue;
    }
    void add(ChatBubbleText *bubble)
    {
        m_waiting.append(bubble);
        arm();
    }

private:
    using QObject::QObject;
    void arm()
    {
        if (m_armed || m_waiting.isEmpty())
            return;
        m_armed = true;
        // A timer rather than a posted call, so that other timers get their turn between measurements.
        QTimer::singleShot(1, this, [this] {
            m_armed = false;
            while (!m_waiting.isEmpty()) {
                const QPointer<ChatBubbleText> bubble = m_waiting.takeFirst();
                if (!bubble)
                    continue;
                bubble->m_queued = false;
                if (bubble->measurePending())
                    break;
            }
            arm();
        });
    }

    QList<QPointer<ChatBubbleText>> m_waiting;
    bool m_armed = false;
};

ChatBubbleText::ChatBubbleText(const QString &text, const QColor &background, const QColor &foreground,
                               QWidget *parent)
    : QWidget(parent), m_text(text), m_shownLength(shownLengthOf(text)), m_background(background),
      m_foreground(foreground)
{
    // Offsets in the layout are offsets in the shown text plus the breaks added before them. A run of
    // characters without white space longer than kLongRun gets a break every kRunPiece characters: found
    // with a plain scan, since the full line-break analysis costs more than the rest of the bubble.
    const qsizetype shown = m_shownLength;
    bool longRuns = false;
    for (qsizetype i = 0, run = 0; i < shown && !longRuns; ++i) {
        run = text.at(i).isSpace() ? 0 : run + 1;
        longRuns = run > kLongRun;
    }
    if (!longRuns) {
        m_layoutText = text.left(shown);
        for (qsizetype i = 0; i < shown; ++i) {
            const QChar c = m_layoutText.at(i);
            if (c == u'\n' || c == u'\r')
                m_layoutText[i] = layoutChar(text, i);
        }
    } else {
        m_layoutText.reserve(shown + shown / kRunPiece + 1);
        qsizetype from = 0;
        while (from < shown) {
            qsizetype to = from;
            while (to < shown && !text.at(to).isSpace())
                ++to;
            const bool longRun = to - from > kLongRun;
            qsizetype sinceBreak = 0;
            for (qsizetype i = from; i < to; ++i) {
                if (longRun && sinceBreak >= kRunPiece && mayBreakBefore(text, i)) {
                    m_breaks.append(int(m_layoutText.size()));
                    m_layoutText.append(kZeroWidthSpace);
                    sinceBreak = 0;
                }
                m_layoutText.append(layoutChar(text, i));
                ++sinceBreak;
            }
            // The white space after the run.
            for (from = to; from < shown && text.at(from).isSpace(); ++from)
                m_layoutText.append(layoutChar(text, from));
        }
    }
    qsizetype paragraphStart = 0;
    for (qsizetype i = 0; i < m_layoutText.size(); ++i) {
        if (m_layoutText.at(i) == QChar::LineSeparator) {
            m_paragraphLengths.append(int(i - paragraphStart));
            paragraphStart = i + 1;
        }
    }
    m_paragraphLengths.append(int(m_layoutText.size() - paragraphStart));

    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(text.left(m_shownLength));
}

void ChatBubbleText::invalidateLayout()
{
    m_layout.reset();
    m_layoutWidth = -1;
    m_measured.fill({0, 0});
    m_naturalWidth = -1;
    m_paragraphWidths.clear();
    m_pending.clear();
}

int ChatBubbleText::toLayout(int textOffset) const
{
    textOffset = std::clamp(textOffset, 0, int(m_shownLength));
    // The k-th added break sits before text offset m_breaks[k] - k.
    int lo = 0, hi = int(m_breaks.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_breaks[mid] - mid < textOffset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return textOffset + lo;
}

int ChatBubbleText::toText(int layoutOffset) const
{
    const auto before = std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), layoutOffset) - m_breaks.cbegin();
    return std::clamp(layoutOffset - int(before), 0, int(m_shownLength));
}

// Breaks `layout` into lines of `textWidth` pixels, one under the other; returns the height used.
static int breakLines(QTextLayout &layout, qreal textWidth)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = std::max<qreal>(0, QFontMetricsF(layout.font()).leading());
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth);
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    return int(std::ceil(y));
}

const QTextLayout &ChatBubbleText::layoutFor(int textWidth) const
{
    if (!m_layout || m_layoutWidth != textWidth) {
        m_layout = std::make_unique<QTextLayout>(m_layoutText, font());
        m_layout->setCacheEnabled(true);
        m_layoutHeight = breakLines(*m_layout, textWidth);
        m_layoutWidth = textWidth;
        remember(textWidth, m_layoutHeight);
    }
    return *m_layout;
}

int ChatBubbleText::measuredHeight(int textWidth) const
{
    if (m_layout && m_layoutWidth == textWidth)
        return m_layoutHeight;
    for (const auto &[w, h] : m_measured) {
        if (w == textWidth)
            return h;
    }
    return -1;
}

void ChatBubbleText::remember(int textWidth, int height) const
{
    for (auto &entry : m_measured) {
        if (entry.first == textWidth) {
            entry.second = height;
            return;
        }
    }
    m_measured[m_nextMeasured] = {textWidth, height};
    m_nextMeasured = (m_nextMeasured + 1) % int(m_measured.size());
}

void ChatBubbleText::ensureNaturalSize() const
{
    if (m_naturalWidth >= 0)
        return;
    // Laid out without wrapping: the widest line and the height of the paragraphs.
    QTextLayout probe(m_layoutText, font());
    m_naturalHeight = breakLines(probe, 1e7);
    qreal widest = 0;
    m_paragraphWidths.clear();
    for (int i = 0; i < probe.lineCount(); ++i) {
        const qreal width = probe.lineAt(i).naturalTextWidth();
        m_paragraphWidths.append(width);
        widest = std::max(widest, width);
    }
    m_naturalWidth = int(std::ceil(widest)) + 1;
}

int ChatBubbleText::estimatedHeight(int textWidth) const
{
    // Each paragraph's width on one line (measured, or from the average character width) spread over lines
    // of the width, with some room lost at each line's end.
    const qreal charWidth = QFontMetricsF(font()).averageCharWidth();
    int lines = 0;
    for (qsizetype i = 0; i < m_paragraphLengths.size(); ++i) {
        const qreal width = m_paragraphWidths.size() == m_paragraphLengths.size() ? m_paragraphWidths[i]
                                                                                  : m_paragraphLengths[i] * charWidth;
        lines += std::max(1, int(std::ceil(width * 1.05 / textWidth)));
    }
    return lines * QFontMetrics(font()).lineSpacing();
}

bool ChatBubbleText::isMeasured() const
{
    return m_pending.isEmpty() && (!isLong() || m_naturalWidth >= 0);
}

void ChatBubbleText::requestMeasure(int textWidth) const
{
    m_pending.removeAll(textWidth);
    m_pending.append(textWidth);
    while (m_pending.size() > 3)
        m_pending.removeFirst();
    refineLater();
}

void ChatBubbleText::refineLater() const
{
    if (m_queued)
        return;
    m_queued = true;
    BubbleMeasureQueue::instance().add(const_cast<ChatBubbleText *>(this));
}

bool ChatBubbleText::measurePending()
{
    bool measured = false;
    if (m_naturalWidth < 0) {
        ensureNaturalSize();
        measured = true;
    } else {
        while (!m_pending.isEmpty() && !measured) {
            const int textWidth = m_pending.takeLast();
            if (measuredHeight(textWidth) >= 0 || textWidth >= m_naturalWidth)
                continue;
            QTextLayout probe(m_layoutText, font());
            remember(textWidth, breakLines(probe, textWidth));
            measured = true;
        }
    }
    if (!m_pending.isEmpty())
        refineLater();
    if (measured && m_answeredEstimate) {
        m_answeredEstimate = !m_pending.isEmpty();
        updateGeometry();
        emit const_cast<ChatBubbleText *>(this)->heightRefined();
    }
    return measured;
}

int ChatBubbleText::heightForWidth(int width) const
{
    // Asked for several widths whenever the list lays out: answered from what is known where possible, so a
    // long conversation does not lay out every message's text again.
    const int textWidth = textWidthFor(width);
    if (!isLong())
        ensureNaturalSize();
    if (m_naturalWidth >= 0 && textWidth >= m_naturalWidth)
        return m_naturalHeight + 2 * kPaddingY;
    if (const int known = measuredHeight(textWidth); known >= 0)
        return known + 2 * kPaddingY;
    if (!isLong()) {
        QTextLayout probe(m_layoutText, font());
        const int height = breakLines(probe, textWidth);
        remember(textWidth, height);
        return height + 2 * kPaddingY;
    }
    // A long text: an estimate now, the real height once measured.
    requestMeasure(textWidth);
    m_answeredEstimate = true;
    return estimatedHeight(textWidth) + 2 * kPaddingY;
}

QSize ChatBubbleText::sizeHint() const
{
    if (!isLong())
        ensureNaturalSize();
    if (m_naturalWidth < 0) {
        refineLater();
        m_answeredEstimate = true;
        const qreal charWidth = QFontMetricsF(font()).averageCharWidth();
        const int longest = *std::max_element(m_paragraphLengths.cbegin(), m_paragraphLengths.cend());
        const int width = int(std::min<qreal>(longest * charWidth, 1e6));
        return QSize(width + 2 * kPaddingX, estimatedHeight(std::max(1, width)) + 2 * kPaddingY);
    }
    return QSize(m_naturalWidth + 2 * kPaddingX, m_naturalHeight + 2 * kPaddingY);
}

QSize ChatBubbleText::minimumSizeHint() const
{
    const int narrow = 3 * fontMetrics().averageCharWidth();
    int width = narrow;
    if (!isLong()) {
        ensureNaturalSize();
        width = std::min(m_naturalWidth, narrow);
    }
    return QSize(width + 2 * kPaddingX, fontMetrics().height() + 2 * kPaddingY);
}

void ChatBubbleText::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, m_background);

    const int textWidth = textWidthFor(width());
    const bool wasKnown = measuredHeight(textWidth) >= 0;
    const QTextLayout &layout = layoutFor(textWidth);
    if (!wasKnown && m_answeredEstimate && m_layoutHeight + 2 * kPaddingY != height()) {
        // Laid out at a width it had only estimated: take the real height.
        QMetaObject::invokeMethod(this, [this] {
            updateGeometry();
            emit heightRefined();
        }, Qt::QueuedConnection);
    }
    QList<QTextLayout::FormatRange> selections;
    if (selectionEnd() > selectionStart() && selectionStart() < m_shownLength) {
        QTextLayout::FormatRange range;
        range.start = toLayout(selectionStart());
        range.length = toLayout(selectionEnd()) - range.start;
        range.format.setBackground(palette().color(QPalette::Highlight));
        range.format.setForeground(palette().color(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(m_foreground);
    painter.setClipPath(shape);
    // Only the lines in the exposed part are drawn.
    layout.draw(&painter, QPointF(kPaddingX, kPaddingY), selections, QRectF(event->rect()));
}

int ChatBubbleText::offsetAt(const QPoint &pos) const
{
    const QTextLayout &layout = layoutFor(textWidthFor(width()));
    const QPointF p = QPointF(pos) - QPointF(kPaddingX, kPaddingY);
    if (layout.lineCount() == 0)
        return 0;
    if (p.y() < 0)
        return 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (p.y() < line.y() + line.height())
            return toText(line.xToCursor(p.x()));
    }
    return int(m_shownLength);
}

void ChatBubbleText::setSelection(int anchor, int cursor)
{
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    update();
}

QString ChatBubbleText::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void ChatBubbleText::selectAll()
{
    setSelection(0, int(m_text.size()));
}

void ChatBubbleText::copySelection() const
{
    if (selectionEnd() > selectionStart())
        QApplication::clipboard()->setText(selectedText());
}

void ChatBubbleText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = offsetAt(event->position().toPoint());
    m_selecting = true;
    if (event->modifiers() & Qt::ShiftModifier)
        setSelection(m_anchor, at);
    else
        setSelection(at, at);
}

void ChatBubbleText::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton))
        setSelection(m_anchor, offsetAt(event->position().toPoint()));
}

void ChatBubbleText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    // X11's primary selection gets what was selected with the mouse.
    QClipboard *clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection() && selectionEnd() > selectionStart())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ChatBubbleText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = offsetAt(event->position().toPoint());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text.constData(), m_shownLength);
    finder.setPosition(at);
    int start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                    ? at
                    : int(finder.toPreviousBoundary());
    finder.setPosition(at);
    int end = int(finder.toNextBoundary());
    if (start < 0)
        start = 0;
    if (end < 0)
        end = int(m_shownLength);
    setSelection(start, end);
    m_selecting = false;
}

void ChatBubbleText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatBubbleText::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Copy"), this, &ChatBubbleText::copySelection);
    copy->setEnabled(selectionEnd() > selectionStart());
    menu.addAction(tr("Select All"), this, &ChatBubbleText::selectAll);
    menu.exec(event->globalPos());
}

void ChatBubbleText::focusOutEvent(QFocusEvent *event)
{
    // Keep the selection for the context menu and while another window is in front.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        setSelection(m_cursor, m_cursor);
    QWidget::focusOutEvent(event);
}

void ChatBubbleText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        invalidateLayout();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
