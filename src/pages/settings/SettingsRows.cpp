/*
 * Builds the reusable settings widgets: sections that stack rows in a rounded body, and rows that
 * pair an icon badge and a title/subtitle stack with a chevron, a switch or a permission control.
 * All three row types lay out through the same rowLayout helper and makeIconBadge, so their
 * padding and badges match. Each row takes its current value and a callback in its constructor. A
 * user click goes to the callback, while setters such as setOn and setGranted only change what is
 * shown. A null callback is accepted, and the click then does nothing.
 */
#include "pages/settings/SettingsRows.h"

#include "platform/widgets/AccessibleCheckable.h"
#include "platform/widgets/SymbolView.h"
#include "platform/AppAccentColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

namespace {

// The badge paints its own translucent tile. The SymbolView child fills the whole 32 by 32 area
// and draws the icon in the full, opaque colour.
class IconBadge : public QWidget
{
public:
    IconBadge(const QString &icon, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setObjectName("iconBadge");
        setFixedSize(32, 32);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *symbol = new SymbolView(icon, 18, color, QSize(32, 32), this);
        symbol->setObjectName("badgeSymbol");
        layout->addWidget(symbol);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Only the tile is painted at 15 % opacity; the symbol on top keeps the colour passed in.
        p.setBrush(style::withOpacity(m_color, 0.15));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor m_color;
};

// All three row types share this helper, so their 12 px padding and spacing stay identical.
QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    return layout;
}

}  // namespace

QWidget *makeIconBadge(const QString &icon, const QColor &color, QWidget *parent)
{
    return new IconBadge(icon, color, parent);
}

SettingsTextStack::SettingsTextStack(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_title = style::label(title, TextStyle::body, style::primaryLabel(), this);
    m_title->setObjectName("rowTitle");
    m_subtitle = style::label(subtitle, TextStyle::caption, style::secondaryLabel(), this);
    m_subtitle->setObjectName("rowSubtitle");
    // Only the subtitle wraps, so a long explanation grows the row's height while the title stays
    // on one line.
    m_subtitle->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
}

QString SettingsTextStack::title() const
{
    return m_title->text();
}

QString SettingsTextStack::subtitle() const
{
    return m_subtitle->text();
}

void SettingsTextStack::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

SettingsSection::SettingsSection(const QString &title, const QString &icon, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setObjectName("settingsSection");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(4, 0, 0, 0);
    heading->setSpacing(8);
    auto *symbol = new SymbolView(icon, 14, style::secondaryLabel(), this);
    symbol->setObjectName("sectionSymbol");
    auto *titleLabel = style::label(title, TextStyle::headline, style::secondaryLabel(), this);
    titleLabel->setObjectName("sectionTitle");
    heading->addWidget(symbol);
    heading->addWidget(titleLabel);
    heading->addStretch();
    layout->addLayout(heading);

    m_body = new QFrame(this);
    m_body->setObjectName("sectionBody");
    // The selector uses the object name, so the background and radius apply only to this frame and
    // not to frames nested inside the rows.
    m_body->setStyleSheet(
        QString("QFrame#sectionBody { background: %1; border-radius: 12px; }").arg(style::css(style::controlBackground())));
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(m_body);
}

void SettingsSection::addRow(QWidget *row)
{
    m_rows->addWidget(row);
}

void SettingsSection::addSeparator(int indent)
{
    // The holder's left margin makes the indent. The default 44 equals a row's 12 px left margin
    // plus the 32 px badge, so a default line starts at the badge's right edge.
    auto *holder = new QWidget(m_body);
    holder->setObjectName("rowSeparator");
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    auto *line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(style::css(style::withOpacity(style::gray(), 0.3))));
    layout->addWidget(line);
    m_rows->addWidget(holder);
}

SettingsRow::SettingsRow(const QString &icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                         bool showChevron, std::function<void()> action, QWidget *parent)
    : ChromelessButton(parent)
{
    setObjectName("settingsRow");
    setAccessibleName(title);
    auto *layout = rowLayout(this);
    layout->addWidget(makeIconBadge(icon, iconColor, this));
    m_texts = new SettingsTextStack(title, subtitle, this);
    layout->addWidget(m_texts, 1);
    if (showChevron) {
        m_chevron = new SymbolView("chevron.right", 10, style::secondaryLabel(), this);
        m_chevron->setObjectName("chevron");
        layout->addWidget(m_chevron);
    }
    setFill(Qt::transparent, 12);
    // The action is moved into the lambda. An empty std::function is checked, so a row without an
    // action can still be clicked but does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

SwitchToggle::SwitchToggle(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Fixing the size to the 38 by 22 hint stops layouts from stretching the switch, because
    // paintEvent draws relative to the whole rect.
    setFixedSize(sizeHint());
    // A screen reader's Toggle flips the switch as a click does, so the row stores the new value.
    parlivo::clickOnAccessibleToggle(this, staticMetaObject, QAccessible::CheckBox);
}

void SwitchToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 38 by 22, the track is 36 by 20 starting at (1, 1), and the radius of 10 makes its ends
    // semicircles. The knob is 16 across. It sits at x 3 when off and at 37 - 2 - 16 = 19 when on,
    // leaving 2 px inside the track on each side.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? appAccentColor() : style::withOpacity(style::gray(), 0.45));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

SettingsToggleRow::SettingsToggleRow(const QString &icon, const QColor &iconColor, const QString &title,
                                     const QString &subtitle, bool isOn, std::function<void(bool)> setIsOn,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName("settingsToggleRow");
    auto *layout = rowLayout(this);
    layout->addWidget(makeIconBadge(icon, iconColor, this));
    m_texts = new SettingsTextStack(title, subtitle, this);
    layout->addWidget(m_texts, 1);
    m_switch = new SwitchToggle(this);
    m_switch->setObjectName("switch");
    m_switch->setAccessibleName(title);
    // This runs before the click connection exists, and setChecked never emits clicked, so the
    // initial value is not written back through setIsOn.
    m_switch->setChecked(isOn);
    layout->addWidget(m_switch);
    // clicked fires only when the user or a screen reader activates the switch, never from setOn,
    // so only those changes reach setIsOn. checked is the state after the flip.
    connect(m_switch, &QAbstractButton::clicked, this, [setIsOn = std::move(setIsOn)](bool checked) {
        if (setIsOn)
            setIsOn(checked);
    });
}

bool SettingsToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void SettingsToggleRow::setOn(bool on)
{
    m_switch->setChecked(on);
}

PermissionRow::PermissionRow(const QString &icon, const QColor &iconColor, const QString &title,
                             const QString &subtitle, bool isGranted, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("permissionRow");
    auto *layout = rowLayout(this);
    layout->addWidget(makeIconBadge(icon, iconColor, this));
    m_texts = new SettingsTextStack(title, subtitle, this);
    layout->addWidget(m_texts, 1);

    m_granted = new QWidget(this);
    m_granted->setObjectName("grantedMark");
    auto *mark = new QHBoxLayout(m_granted);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(4);
    mark->addWidget(new SymbolView("checkmark.circle.fill", 13, style::green(), m_granted));
    mark->addWidget(style::label("Granted", TextStyle::caption, style::green(), m_granted));
    layout->addWidget(m_granted);

    m_grant = new QPushButton("Grant Access", this);
    m_grant->setObjectName("grantButton");
    m_grant->setAutoDefault(false);
    m_grant->setCursor(Qt::PointingHandCursor);
    m_grant->setFont(style::font(TextStyle::caption, QFont::Medium));
    m_grant->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                   " padding: 6px 12px; }"
                                   "QPushButton:pressed { background: %2; }")
                               .arg(style::css(iconColor), style::css(iconColor.darker(120))));
    layout->addWidget(m_grant);
    connect(m_grant, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // This is called last so that exactly one of the mark and the button is visible from the
    // start.
    setGranted(isGranted);
}

void PermissionRow::setGranted(bool granted)
{
    // The flag is stored separately so that isGranted() does not depend on widget visibility,
    // which is false while the row is not shown.
    m_isGranted = granted;
    m_granted->setVisible(granted);
    m_grant->setVisible(!granted);
}
