#include "tonebar/ToneBarWidgets.h"

#include "tonebar/EditableTextView.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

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
