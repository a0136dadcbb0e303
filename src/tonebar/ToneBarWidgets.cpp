#include "tonebar/ToneBarWidgets.h"

#include "tonebar/EditableTextView.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace style = tonebarstyle;

RoundedBox::RoundedBox(const QColor &fill, int radius, const QColor &stroke, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius), m_stroke(stroke)
{
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    style::fillRounded(p, rect(), m_radius, m_fill, m_stroke);
}

WrappingTextView::WrappingTextView(int pixelSize, bool selectable, QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFont(style::font(pixelSize));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    document()->setDocumentMargin(0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, style::primaryText(this));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    if (!selectable)
        viewport()->setCursor(Qt::ArrowCursor);
}

void WrappingTextView::setDisplayText(const QString &text)
{
    if (toPlainText() == text)
        return;
    setPlainText(text);
    updateGeometry();
    fitWholeLines();
}

void WrappingTextView::fitWholeLines()
{
    // Given less height than its lines need, the text shows as many whole lines as fit; the rest of the
    // height stays empty below them, and scrolling moves a line at a time.
    const int available = contentsRect().height();
    int shown = available;
    int step = fontMetrics().lineSpacing();
    if (contentHeight() > available) {
        QTextDocument *doc = document();
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        int lastBottom = 0;
        bool full = false;
        for (QTextBlock block = doc->begin(); block.isValid() && !full; block = block.next()) {
            const QTextLayout *lines = block.layout();
            if (!lines)
                continue;
            const qreal top = layout->blockBoundingRect(block).top();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int bottom = int(std::ceil(top + line.y() + line.height()));
                if (bottom > available) {
                    full = true;
                    break;
                }
                lastBottom = bottom;
            }
        }
        const QTextBlock first = doc->begin();
        if (first.layout() && first.layout()->lineCount() > 0)
            step = qMax(1, int(std::ceil(first.layout()->lineAt(0).height())));
        if (lastBottom > 0)
            shown = lastBottom;
    }
    const int bottomMargin = qMax(0, available - shown);
    if (viewportMargins().bottom() != bottomMargin)
        setViewportMargins(0, 0, 0, bottomMargin);
    verticalScrollBar()->setSingleStep(step);
}

int WrappingTextView::contentHeight() const
{
    QTextDocument *doc = document();
    const int width = std::max(1, viewport()->width());
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    return int(std::ceil(doc->size().height())) + 2;
}

QSize WrappingTextView::sizeHint() const
{
    m_hintHeight = contentHeight();
    return QSize(QTextEdit::sizeHint().width(), m_hintHeight);
}

QSize WrappingTextView::minimumSizeHint() const
{
    return QSize(40, std::min(contentHeight(), fontMetrics().lineSpacing() + 2));
}

void WrappingTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitWholeLines();
    // The width decides the number of lines: ask again for the height when it changed.
    if (contentHeight() != m_hintHeight)
        updateGeometry();
}

SourceTextBlock::SourceTextBlock(std::function<void(const QString &)> onTextChange, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(tonebarwidgets::plainLabel(tr("Source Text (click to edit)"), 10, QFont::Medium,
                                                 style::secondaryText(this), this));
    auto *frame = new RoundedBox(palette().color(QPalette::Base), 6, style::withAlpha(style::blue(), 0.5), this);
    frame->setFixedHeight(60);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(4, 2, 2, 2);
    m_editor = new EditableTextView(std::move(onTextChange), frame);
    m_editor->setAccessibleName(tr("Source Text"));
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(editorPalette);
    frameLayout->addWidget(m_editor);
    layout->addWidget(frame);
}

namespace tonebarwidgets {

QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(style::font(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}


QVBoxLayout *expandedPanelLayout(ToneBarManager &manager, QWidget *panel, SourceTextBlock **source)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    *source = new SourceTextBlock([&manager](const QString &text) { manager.setEditableSourceText(text); }, panel);
    (*source)->editor()->setText(manager.editableSourceText());
    layout->addWidget(*source);
    return layout;
}

}  // namespace tonebarwidgets
