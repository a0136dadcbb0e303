/*
 * Shows a transcript in a read-only QTextEdit as wrapped, selectable plain text, with no scroll
 * bars of its own and a height that fits all its lines, so the scroll area around it does the
 * scrolling. The constructor sets the text and its line spacing once. heightForWidth lays out a
 * private clone of the document at the width asked for and caches the result for that width.
 * resizeEvent calls updateGeometry when the width changes, so the layout asks for the height
 * again.
 */
#include "pages/recordings/PlainTranscriptView.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

PlainTranscriptView::PlainTranscriptView(const QString &text, const QFont &font, const QColor &color,
                                         qreal lineSpacing, QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFont(font);
    document()->setDocumentMargin(0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);

    // The spacing is merged after the text is set, because a format merged over a document
    // selection reaches only blocks that already exist; LineDistanceHeight adds `lineSpacing`
    // pixels between lines.
    setPlainText(text);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
    // Drops the undo history, so the text and spacing set here are not an undoable step.
    document()->clearUndoRedoStacks();
}

PlainTranscriptView::~PlainTranscriptView() = default;

int PlainTranscriptView::heightForWidth(int width) const
{
    // Cached per width: a repeat call at the same width returns the stored height without laying
    // out again, and m_measuredWidth starts at -1, so the first call always measures.
    if (width != m_measuredWidth) {
        // The clone is taken on the first call, so it carries the text and line spacing set in the
        // constructor.
        if (!m_measure)
            m_measure.reset(document()->clone());
        const QMargins margins = contentsMargins() + viewportMargins();
        // Margins come off the width, and qMax keeps the text width at least 1 for very narrow
        // widths; with no margins, a width of 400 lays out at 400.
        m_measure->setTextWidth(qMax(1, width - margins.left() - margins.right()));
        m_measuredWidth = width;
        // Rounded up, so a layout height of 120.4 gives 121 and the last line is never cut off.
        m_measuredHeight = int(std::ceil(m_measure->size().height())) + margins.top() + margins.bottom();
    }
    return m_measuredHeight;
}

QSize PlainTranscriptView::sizeHint() const
{
    // The width is left to the layout; the height is the one for the width the view has now.
    return {0, heightForWidth(width())};
}

QSize PlainTranscriptView::minimumSizeHint() const
{
    return {0, heightForWidth(width())};
}

void PlainTranscriptView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Another width makes another number of lines: the height follows.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void PlainTranscriptView::wheelEvent(QWheelEvent *event)
{
    // Ignoring the event lets Qt pass it on to the parent widgets.
    event->ignore();
}
