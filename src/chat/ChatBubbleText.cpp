#include "chat/ChatBubbleText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

// Same length as the text, so offsets in the layout are offsets in the text.
QString layoutTextOf(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == u'\n') {
            out[i] = QChar::LineSeparator;
        } else if (out[i] == u'\r') {
            const bool pair = i + 1 < out.size() && out[i + 1] == u'\n';
            out[i] = pair ? QChar(0x200B) : QChar(QChar::LineSeparator);
        }
    }
    return out;
}

}  // namespace

ChatBubbleText::ChatBubbleText(const QString &text, const QColor &background, const QColor &foreground,
                               QWidget *parent)
    : QWidget(parent), m_text(text), m_layoutText(layoutTextOf(text)), m_background(background),
      m_foreground(foreground)
{
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(text);
}

void ChatBubbleText::invalidateLayout()
{
    m_layout.reset();
    m_layoutWidth = -1;
    m_measured.fill({-1, 0});
    m_naturalWidth = -1;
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
    }
    return *m_layout;
}

void ChatBubbleText::ensureNaturalSize() const
{
    if (m_naturalWidth >= 0)
        return;
    // Laid out without wrapping: the widest line and the height of the paragraphs.
    QTextLayout probe(m_layoutText, font());
    m_naturalHeight = breakLines(probe, 1e7);
    qreal widest = 0;
    for (int i = 0; i < probe.lineCount(); ++i)
        widest = std::max(widest, probe.lineAt(i).naturalTextWidth());
    m_naturalWidth = int(std::ceil(widest)) + 1;
}

int ChatBubbleText::heightForWidth(int width) const
{
    // Asked for many widths whenever the list lays out: answered from what is known where possible, so a long
    // conversation does not lay out every message's text again.
    const int textWidth = textWidthFor(width);
    ensureNaturalSize();
    if (textWidth >= m_naturalWidth)
        return m_naturalHeight + 2 * kPaddingY;
    if (m_layout && m_layoutWidth == textWidth)
        return m_layoutHeight + 2 * kPaddingY;
    for (const auto &[w, h] : m_measured) {
        if (w == textWidth)
            return h + 2 * kPaddingY;
    }
    QTextLayout probe(m_layoutText, font());
    const int height = breakLines(probe, textWidth);
    m_measured[m_nextMeasured] = {textWidth, height};
    m_nextMeasured = (m_nextMeasured + 1) % int(m_measured.size());
    return height + 2 * kPaddingY;
}

QSize ChatBubbleText::sizeHint() const
{
    ensureNaturalSize();
    return QSize(m_naturalWidth + 2 * kPaddingX, m_naturalHeight + 2 * kPaddingY);
}

QSize ChatBubbleText::minimumSizeHint() const
{
    ensureNaturalSize();
    const int width = std::min(m_naturalWidth, 3 * fontMetrics().averageCharWidth()) + 2 * kPaddingX;
    return QSize(width, fontMetrics().height() + 2 * kPaddingY);
}

void ChatBubbleText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, m_background);

    const QTextLayout &layout = layoutFor(textWidthFor(width()));
    QList<QTextLayout::FormatRange> selections;
    if (selectionEnd() > selectionStart()) {
        QTextLayout::FormatRange range;
        range.start = selectionStart();
        range.length = selectionEnd() - selectionStart();
        range.format.setBackground(palette().color(QPalette::Highlight));
        range.format.setForeground(palette().color(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(m_foreground);
    painter.setClipPath(shape);
    layout.draw(&painter, QPointF(kPaddingX, kPaddingY), selections);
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
            return line.xToCursor(p.x());
    }
    return int(m_text.size());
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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text);
    finder.setPosition(at);
    int start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                    ? at
                    : int(finder.toPreviousBoundary());
    finder.setPosition(at);
    int end = int(finder.toNextBoundary());
    if (start < 0)
        start = 0;
    if (end < 0)
        end = int(m_text.size());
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
