#include "platform/widgets/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

struct WrappingLabel::Laid
{
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    qreal width = 0;  // of the widest line
    qreal height = 0;
    QList<int> lineStarts;  // where each line starts in the text
};

namespace {

// Preferred and smallest widths, in average characters, for a text longer than that.
constexpr int kPreferredChars = 60;
constexpr int kMinimumChars = 8;

}  // namespace

WrappingLabel::WrappingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

WrappingLabel::~WrappingLabel() = default;

QMargins WrappingLabel::textMargins() const
{
    const int m = margin();
    return contentsMargins() + QMargins(m, m, m, m);
}

void WrappingLabel::setMaximumLineCount(int lines)
{
    if (lines == m_maximumLines)
        return;
    m_maximumLines = qMax(0, lines);
    updateGeometry();
    update();
}

WrappingLabel::Laid WrappingLabel::layOut(qreal width) const
{
    const QString full = text();
    Laid laid = layOutText(full, width);
    if (m_maximumLines > 0 && laid.lineStarts.size() > m_maximumLines) {
        // The lines before the last one allowed as they are; all the rest on that line, elided.
        const int start = laid.lineStarts.at(m_maximumLines - 1);
        QString rest = full.mid(start);
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString elided = QFontMetricsF(font(), this).elidedText(rest, Qt::ElideRight, qMax<qreal>(width, 1));
        laid = layOutText(full.left(start) + elided, width);
    }
    return laid;
}

WrappingLabel::Laid WrappingLabel::layOutText(const QString &text, qreal width) const
{
    Laid laid;
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    qreal y = 0;
    int offset = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font(), this);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(qMax<qreal>(width, 1));
            line.setPosition(QPointF(0, y));
            y += line.height();
            laid.width = qMax(laid.width, line.naturalTextWidth());
            laid.lineStarts.append(offset + line.textStart());
        }
        layout->endLayout();
        laid.paragraphs.push_back(std::move(layout));
        offset += paragraph.size() + 1;
    }
    laid.height = y;
    return laid;
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins m = textMargins();
    return qCeil(layOut(width - m.left() - m.right()).height) + m.top() + m.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    const QMargins m = textMargins();
    const qreal natural = layOut(1e6).width;
    const int width = qCeil(qMin(natural, qreal(fontMetrics().averageCharWidth() * kPreferredChars)));
    const int outer = width + m.left() + m.right();
    return {outer, heightForWidth(outer)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // Narrow when it must be: the height its lines need at the width it gets comes from heightForWidth.
    const QMargins m = textMargins();
    const qreal natural = layOut(1e6).width;
    const int width = qCeil(qMin(natural, qreal(fontMetrics().averageCharWidth() * kMinimumChars)));
    return {width + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const Laid laid = layOut(area.width());
    qreal top = area.top();
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    if (vertical & Qt::AlignBottom)
        top = area.bottom() + 1 - laid.height;
    else if (vertical & Qt::AlignVCenter)
        top = area.top() + (area.height() - laid.height) / 2;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    for (const auto &paragraph : laid.paragraphs)
        paragraph->draw(&painter, QPointF(area.left(), top));
}
