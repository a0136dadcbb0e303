/*
 * Paints the recording list. Day headers are drawn by DateHeaderView::paintHeader, which both the
 * delegate's header rows and the pinned header widget use. Entry rows are drawn as cards holding a
 * title line, a date line and icon buttons. The delegate works out button places with rowGeometry,
 * the same function for painting, clicks and tooltips, so each hit area is the painted button for
 * the hovered row the view has set. Clicks become the delegate's request signals. EditTitleSheet
 * is the dialog for renaming; its field keeps titles on one line through a validator.
 */
#include "pages/recordings/RecordingRowView.h"

#include "dictation/AudioRecorder.h"
#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingsStyle.h"
#include "platform/AppAccentColor.h"
#include "platform/SymbolImages.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QValidator>
#include <QVBoxLayout>

#include <limits>

using namespace recordings;
using style::TextStyle;

namespace {

constexpr int kHeaderPadX = 16;
constexpr int kHeaderPadY = 10;
constexpr int kHeaderSpacing = 8;
constexpr int kRowPadding = 12;
constexpr int kRowSpacing = 12;
constexpr int kLineSpacing = 4;
constexpr int kButtonSpacing = 8;

// A button is one body text line tall plus 2 px.
int buttonSize()
{
    return QFontMetrics(style::font(TextStyle::body)).height() + 2;
}

// Icons are as tall as the text style's ascent, so they line up with the text beside them.
int symbolSize(TextStyle textStyle)
{
    return QFontMetrics(style::font(textStyle)).ascent();
}

QFont headerTitleFont() { return style::font(TextStyle::subheadline, QFont::Medium); }
QFont badgeFont() { return style::font(TextStyle::caption); }
QFont rowTitleFont() { return style::font(TextStyle::subheadline, QFont::Medium); }
QFont detailFont() { return style::font(TextStyle::caption); }
QFont languageFont() { return style::font(TextStyle::caption2, QFont::Medium); }

QString rowDateText(const QDateTime &date)
{
    // Local time, using the locale's month names within a fixed pattern.
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d, yyyy HH:mm"));
}

// One line of the user's text in its own direction (that of its first strong character): at the leading
// edge of `area`, right for Hebrew or Arabic, and cut with an ellipsis at its logical end.
struct TextLine
{
    QString text;
    Qt::LayoutDirection direction;
    QRect rect;  // as wide as the text
};

// For example, an area with left 10 and width 100 and a right-to-left text 60 px wide gives a rect
// from 50 to 109, set flush against the right edge.
TextLine textLine(const QString &text, const QFontMetrics &metrics, const QRect &area)
{
    TextLine line;
    line.direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    line.text = metrics.elidedText(text, Qt::ElideRight, qMax(0, area.width()));
    const int width = metrics.horizontalAdvance(line.text);
    // Right-to-left text is set against the right edge of the area, and other text against the
    // left edge.
    const int left = line.direction == Qt::RightToLeft ? area.right() + 1 - width : area.left();
    line.rect = QRect(left, area.top(), width, area.height());
    return line;
}

void drawTextLine(QPainter &painter, const TextLine &line)
{
    const Qt::LayoutDirection direction = painter.layoutDirection();
    // The painter's direction sets how the mixed-direction text is ordered. It is restored
    // afterwards, so later text on the same painter is not affected.
    painter.setLayoutDirection(line.direction);
    painter.drawText(line.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, line.text);
    painter.setLayoutDirection(direction);
}

}  // namespace

// --- Day header

DateHeaderView::DateHeaderView(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void DateHeaderView::setHeader(const QString &dateString, qint64 count, bool isExpanded)
{
    m_dateString = dateString;
    m_count = count;
    m_isExpanded = isExpanded;
    // Assistive technologies read the date as the header's name.
    setAccessibleName(dateString);
    update();
}

int DateHeaderView::itemHeight()
{
    // The taller of the title line and the badge, whose text gets 4 px of padding. Padding and a
    // gap above and below are added. The delegate and the pinned header both use this height, so
    // the copy covers its row exactly.
    const int text = QFontMetrics(headerTitleFont()).height();
    const int badge = QFontMetrics(badgeFont()).height() + 4;
    return qMax(text, badge) + 2 * kHeaderPadY + 2 * kGap;
}

QRect DateHeaderView::barRect(const QRect &itemRect)
{
    // The painted bar sits inside the item, inset by the side margin and the gap. Hit tests use
    // the same rect, so the space between rows does nothing.
    return itemRect.adjusted(kSideMargin, kGap, -kSideMargin, -kGap);
}

void DateHeaderView::paintHeader(QPainter &painter, const QRect &itemRect, const QString &dateString, qint64 count,
                                 bool isExpanded)
{
    const QRect bar = barRect(itemRect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = appAccentColor();
    // The accent color at 80% opacity.
    background.setAlphaF(0.8f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(bar), 8, 8);
    painter.fillPath(shape, background);

    const QRect content = bar.adjusted(kHeaderPadX, kHeaderPadY, -kHeaderPadX, -kHeaderPadY);
    const int chevron = symbolSize(TextStyle::caption);
    int x = content.left();
    // Down means the day is unfolded, right means it is folded. The half-pixel shift centers the
    // symbol on the content line.
    parlivo::paintSymbol(painter, isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                         QRectF(x, content.center().y() - chevron / 2.0 + 0.5, chevron, chevron), Qt::white);
    x += chevron + kHeaderSpacing;

    // From the right: the pencil mark, then the count badge.
    const int pencil = symbolSize(TextStyle::caption);
    int right = content.right() + 1 - pencil;
    parlivo::paintSymbol(painter, QStringLiteral("pencil"),
                         QRectF(right, content.center().y() - pencil / 2.0 + 0.5, pencil, pencil), Qt::white);
    right -= kHeaderSpacing;
    const QString countText = QString::number(count);
    const QFontMetrics badgeMetrics(badgeFont());
    // The badge is as wide as the count text plus 16 px and as tall as the text plus 4. For
    // example, a count 14 px wide gives a badge 30 px wide, placed just left of the pencil.
    const QRect badge(right - (badgeMetrics.horizontalAdvance(countText) + 16),
                      content.center().y() - (badgeMetrics.height() + 4) / 2, badgeMetrics.horizontalAdvance(countText) + 16,
                      badgeMetrics.height() + 4);
    QColor badgeBackground = style::gray();
    badgeBackground.setAlphaF(0.5f);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(QRectF(badge), 10, 10);
    painter.fillPath(badgeShape, badgeBackground);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(badge, Qt::AlignCenter, countText);
    right = badge.left() - kHeaderSpacing;

    painter.setFont(headerTitleFont());
    const QFontMetrics titleMetrics(headerTitleFont());
    // The title gets what is left between the chevron and the badge, and is elided to fit; it is
    // never negative.
    const QRect title(x, content.top(), qMax(0, right - x), content.height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     titleMetrics.elidedText(dateString, Qt::ElideRight, title.width()));
    painter.restore();
}

QSize DateHeaderView::sizeHint() const
{
    return QSize(200, itemHeight());
}

void DateHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Pinned over the list, the header hides the rows scrolling beneath it.
    painter.fillRect(rect(), recordings::windowBackground());
    paintHeader(painter, rect(), m_dateString, m_count, m_isExpanded);
}

bool DateHeaderView::hitButton(const QPoint &pos) const
{
    // Only presses on the bar count, not on the background margin around it.
    return barRect(rect()).contains(pos);
}

// --- Rows

RecordingRowDelegate::RecordingRowDelegate(AudioRecorder *recorder, QObject *parent)
    : QStyledItemDelegate(parent), m_recorder(recorder)
{
}

int RecordingRowDelegate::entryItemHeight()
{
    // The title and detail lines stacked, or a button, whichever is taller, plus the card's
    // padding and the same gaps as a header.
    const int first = QFontMetrics(rowTitleFont()).height();
    const int second = QFontMetrics(detailFont()).height();
    const int content = qMax(first + kLineSpacing + second, buttonSize());
    return content + 2 * kRowPadding + 2 * DateHeaderView::kGap;
}

RecordingRowDelegate::RowGeometry RecordingRowDelegate::rowGeometry(const QRect &itemRect,
                                                                    const EnhancedRecording &entry, bool hovering)
{
    RowGeometry geometry;
    geometry.card = DateHeaderView::barRect(itemRect);
    geometry.content = geometry.card.adjusted(kRowPadding, kRowPadding, -kRowPadding, -kRowPadding);
    const int size = buttonSize();
    // The + 1 nudges the buttons down a pixel from exact centering.
    const int top = geometry.content.center().y() - size / 2 + 1;
    // The delete button's place is kept while it is hidden, so that nothing moves when it appears.
    int right = geometry.content.right() + 1 - size;
    // The remove rect is set only while hovering, so a click there on an unhovered row selects the
    // entry instead.
    if (hovering)
        geometry.remove = QRect(right, top, size, size);
    right -= kButtonSpacing + size;
    geometry.share = QRect(right, top, size, size);
    // Cloud entries get no edit button, and the text area then runs up to the share button.
    if (!entry.isCloud) {
        right -= kButtonSpacing + size;
        geometry.edit = QRect(right, top, size, size);
    }
    return geometry;
}

QSize RecordingRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Asked for every row at every layout: the two heights are measured once.
    if (m_headerHeight < 0) {
        m_headerHeight = DateHeaderView::itemHeight();
        m_entryHeight = entryItemHeight();
    }
    const auto *model = qobject_cast<const RecordingListModel *>(index.model());
    const bool header = model ? model->kind(index.row()) == RecordingListModel::RowKind::header
                              : index.data(RecordingListModel::KindRole).toInt() == int(RecordingListModel::RowKind::header);
    return QSize(option.rect.width(), header ? m_headerHeight : m_entryHeight);
}

void RecordingRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RecordingListModel *>(index.model());
    // Rows of any other model are left blank.
    if (!model)
        return;
    const int row = index.row();
    if (model->kind(row) == RecordingListModel::RowKind::header) {
        const RecordingGroup &group = model->group(row);
        DateHeaderView::paintHeader(*painter, option.rect, group.dateString(), group.recordings.size(),
                                    model->isExpanded(row));
        return;
    }
    paintEntry(*painter, option, *model->entry(row), row == m_hoveredRow);
}

void RecordingRowDelegate::paintEntry(QPainter &painter, const QStyleOptionViewItem &option,
                                      const EnhancedRecording &entry, bool hovering) const
{
    const RowGeometry geometry = rowGeometry(option.rect, entry, hovering);
    // A null selected id selects nothing.
    const bool selected = !m_selectedId.isNull() && entry.id == m_selectedId;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(geometry.card), 10, 10);
    QColor background = style::controlBackground();
    if (selected) {
        background = appAccentColor();
        background.setAlphaF(0.2f);
    }
    painter.fillPath(card, background);
    if (selected) {
        QPen outline(appAccentColor(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.strokePath(card, outline);
    }

    // Icon buttons.
    const QColor accent = appAccentColor();
    const auto drawButton = [&](const QRect &rect, const QString &s, const QColor &color) {
        parlivo::paintSymbol(painter, s, QRectF(rect).adjusted(2, 2, -2, -2), color);
    };
    if (geometry.edit)
        drawButton(*geometry.edit, QStringLiteral("pencil"), style::gray());
    drawButton(geometry.share, QStringLiteral("square.and.arrow.up"), accent);
    if (geometry.remove)
        drawButton(*geometry.remove, QStringLiteral("trash"), style::red());

    const int leftEdge = geometry.content.left();
    // The hidden remove slot lies right of the share button, so the text width never changes with
    // hover.
    const int buttonsLeft = geometry.edit ? geometry.edit->left() : geometry.share.left();
    const int textRight = buttonsLeft - kRowSpacing;
    const QFontMetrics titleMetrics(rowTitleFont());
    const QFontMetrics detailMetrics(detailFont());
    // Centers the two text lines together inside the card.
    const int firstTop = geometry.content.center().y() - (titleMetrics.height() + kLineSpacing + detailMetrics.height()) / 2;

    // First line: title, cloud mark, language badge.
    int markers = 0;
    const int cloudSize = symbolSize(TextStyle::caption2);
    QString language;
    if (entry.detectedLanguage && !entry.detectedLanguage->isEmpty())
        language = languageBadgeText(*entry.detectedLanguage);
    const QFontMetrics languageMetrics(languageFont());
    // The badge adds 12 px of padding around the language text.
    const int languageWidth = language.isEmpty() ? 0 : languageMetrics.horizontalAdvance(language) + 12;
    if (entry.isCloud)
        markers += 6 + cloudSize;
    if (!language.isEmpty())
        markers += 6 + languageWidth;
    const QString title = m_recorder ? rowTitle(entry, *m_recorder) : entry.displayTitle();
    QString titleLine = title;
    // Line breaks would break the single line, so they are drawn as spaces.
    titleLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Room is set aside for the cloud mark and the badge, each with a 6 px gap, so they still fit
    // after a title elided to the limit.
    const int titleSpace = qMax(0, textRight - leftEdge - markers);
    const TextLine titleText = textLine(titleLine, titleMetrics, QRect(leftEdge, firstTop, titleSpace, titleMetrics.height()));
    painter.setFont(rowTitleFont());
    painter.setPen(style::primaryLabel());
    drawTextLine(painter, titleText);
    const QRect &titleRect = titleText.rect;
    // Markers follow the title's drawn width, so a short title keeps them right beside it.
    int x = titleRect.right() + 1;
    const int firstMid = titleRect.center().y();
    if (entry.isCloud) {
        x += 6;
        parlivo::paintSymbol(painter, QStringLiteral("cloud.fill"), QRectF(x, firstMid - cloudSize / 2.0, cloudSize, cloudSize),
                             accent);
        x += cloudSize;
    }
    if (!language.isEmpty()) {
        x += 6;
        const QRect badge(x, firstMid - (languageMetrics.height() + 4) / 2, languageWidth, languageMetrics.height() + 4);
        QColor gray = style::gray();
        gray.setAlphaF(0.2f);
        QPainterPath badgeShape;
        badgeShape.addRoundedRect(QRectF(badge), 4, 4);
        painter.fillPath(badgeShape, gray);
        painter.setFont(languageFont());
        painter.setPen(style::secondaryLabel());
        painter.drawText(badge, Qt::AlignCenter, language);
    }

    // Second line: date and, for a store entry, the length.
    const QColor secondary = style::secondaryLabel();
    const int secondTop = firstTop + titleMetrics.height() + kLineSpacing;
    const int detailSymbol = symbolSize(TextStyle::caption2);
    const int secondMid = secondTop + detailMetrics.height() / 2;
    painter.setFont(detailFont());
    painter.setPen(secondary);
    x = leftEdge;
    parlivo::paintSymbol(painter, QStringLiteral("calendar"), QRectF(x, secondMid - detailSymbol / 2.0, detailSymbol, detailSymbol),
                         secondary);
    x += detailSymbol + 4;
    const QString date = rowDateText(entry.date);
    painter.drawText(QRect(x, secondTop, qMax(0, textRight - x), detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, date);
    x += detailMetrics.horizontalAdvance(date) + 8;
    // The clock and length are drawn only if the clock symbol fits before the buttons.
    if (!entry.isCloud && x + detailSymbol < textRight) {
        parlivo::paintSymbol(painter, QStringLiteral("clock"), QRectF(x, secondMid - detailSymbol / 2.0, detailSymbol, detailSymbol),
                             secondary);
        x += detailSymbol + 4;
        painter.drawText(QRect(x, secondTop, qMax(0, textRight - x), detailMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, entry.formattedDuration());
    }
    painter.restore();
}

bool RecordingRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *abstractModel,
                                       const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Presses and double clicks are consumed, so the view neither selects nor edits. Actions
    // happen on release only.
    if (event->type() != QEvent::MouseButtonRelease)
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const auto *model = qobject_cast<const RecordingListModel *>(abstractModel);
    // Other buttons, and other models, are left to the view.
    if (!model || mouse->button() != Qt::LeftButton)
        return false;
    const QPoint pos = mouse->position().toPoint();
    const int row = index.row();
    if (model->kind(row) == RecordingListModel::RowKind::header) {
        if (DateHeaderView::barRect(option.rect).contains(pos))
            emit toggleRequested(model->group(row).date);
        return true;
    }
    // A copy, since the emitted request may rebuild the model and free the entry.
    const EnhancedRecording entry = *model->entry(row);
    // Uses the same hovered row as the painting, so the trash button can only be hit while it is
    // shown.
    const RowGeometry geometry = rowGeometry(option.rect, entry, row == m_hoveredRow);
    // A release in the gap around the card is consumed without any action.
    if (!geometry.card.contains(pos))
        return true;
    // Tried in order: edit, share, remove. Anywhere else on the card selects the entry.
    if (geometry.edit && geometry.edit->contains(pos))
        emit editTitleRequested(entry);
    else if (geometry.share.contains(pos))
        emit shareRequested(entry);
    else if (geometry.remove && geometry.remove->contains(pos))
        emit deleteRequested(entry);
    else
        emit selectRequested(entry);
    return true;
}

bool RecordingRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const auto *model = qobject_cast<const RecordingListModel *>(index.model());
    // Only the edit button of an entry has a tooltip. Anywhere else on an entry hides any shown
    // tooltip and consumes the event.
    if (event->type() == QEvent::ToolTip && model && model->kind(index.row()) == RecordingListModel::RowKind::entry) {
        const RowGeometry geometry = rowGeometry(option.rect, *model->entry(index.row()), index.row() == m_hoveredRow);
        if (geometry.edit && geometry.edit->contains(event->pos())) {
            // Passing the button's rect hides the tip once the pointer leaves that rect.
            QToolTip::showText(event->globalPos(), QStringLiteral("Edit title"), view, *geometry.edit);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- Title sheet

namespace {

// Turns the line breaks of what is typed or pasted into spaces; accepts everything.
class SingleLineValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        // The whole input is converted, and then the text before the cursor is converted the same
        // way. Its length becomes the new cursor position, so the cursor stays after the same
        // character even if the conversion changes lengths.
        const QString line = singleLineTitle(input);
        if (line != input) {
            pos = int(singleLineTitle(input.left(pos)).size());
            input = line;
        }
        return Acceptable;
    }
};

}  // namespace

EditTitleSheet::EditTitleSheet(const QString &title, std::function<void(const QString &)> onSave,
                               std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("editTitleSheet"));
    setWindowTitle(QStringLiteral("Edit Title"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(20);
    // The dialog takes its layout's size and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *heading = new QLabel(QStringLiteral("Edit Title"), this);
    heading->setFont(style::font(TextStyle::headline));
    column->addWidget(heading, 0, Qt::AlignHCenter);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("titleField"));
    m_field->setAccessibleName(QStringLiteral("Title"));
    m_field->setPlaceholderText(QStringLiteral("Enter a title for this recording"));
    // A title is one line however it is typed or pasted, and is never cut to a length.
    m_field->setValidator(new SingleLineValidator(m_field));
    m_field->setMaxLength(std::numeric_limits<int>::max());
    m_field->setText(singleLineTitle(title));
    m_field->setFixedWidth(300);
    column->addWidget(m_field, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // The save button takes the accent color, and a darker shade (115%) while pressed.
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 5px 16px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(appAccentColor().name(), appAccentColor().darker(115).name()));
    // Return in the field must not press a button.
    for (QPushButton *button : {m_cancel, m_save}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The callbacks are copied into the connections, and a missing one is skipped. Clicking only
    // calls the callback; closing the dialog is left to the caller.
    connect(m_cancel, &QPushButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    connect(m_save, &QPushButton::clicked, this, [this, onSave] {
        if (onSave)
            onSave(m_field->text());
    });
}

QString EditTitleSheet::title() const
{
    // The field's current text, already on one line because of the validator.
    return m_field->text();
}
