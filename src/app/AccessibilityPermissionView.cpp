#include "app/AccessibilityPermissionView.h"

#include "dictation/PermissionHelper.h"
#include "platform/AppAccentColor.h"
#include "platform/widgets/SheetSize.h"
#include "platform/widgets/WindowFrame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An orange disc with a raised hand, painted at the surface's own pixel ratio so it stays sharp at any scale.
class RaisedHandView : public QWidget
{
public:
    RaisedHandView(int size, QWidget *parent) : QWidget(parent) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = qMin(width(), height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 149, 0));
        p.drawEllipse(QRectF(0, 0, s, s));
        p.setBrush(Qt::white);
        const qreal finger = s * 0.085;
        const qreal xs[] = {0.33, 0.43, 0.53, 0.63};
        const qreal tops[] = {0.28, 0.22, 0.24, 0.30};
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(s * xs[i] - finger / 2, s * tops[i], finger, s * 0.34), finger / 2, finger / 2);
        p.drawRoundedRect(QRectF(s * 0.29, s * 0.46, s * 0.39, s * 0.30), s * 0.1, s * 0.1);
        QPainterPath thumb;
        thumb.moveTo(s * 0.66, s * 0.62);
        thumb.lineTo(s * 0.76, s * 0.47);
        p.setPen(QPen(Qt::white, finger, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(thumb);
    }
};

QLabel *badge(int number, QWidget *parent)
{
    auto *label = new QLabel(QString::number(number), parent);
    label->setFixedSize(20, 20);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString("QLabel { background: %1; color: white; border-radius: 10px; font-weight: bold;"
                                 " font-size: 10px; }")
                             .arg(appAccentColor().name()));
    return label;
}

QString filledButtonStyle(const QColor &background)
{
    return QString("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                   " padding: 12px; }"
                   "QPushButton:pressed { background: %2; }")
        .arg(background.name(), background.darker(120).name());
}

}  // namespace

AccessibilityPermissionView::AccessibilityPermissionView(PermissionHelper &helper, QWidget *parent)
    : QDialog(parent), m_helper(helper)
{
    setObjectName("accessibilityPermissionView");
    setWindowTitle("Accessibility Permission Required");
    setWindowModality(Qt::WindowModal);
    followSheetFrame(this, [this](const QMargins &) { fitToContent(); });

    // The sheet is as large as its text needs (at least kWidth by kHeight) and scrolls where the screen is
    // smaller than that.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("sheetScroll");
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto *content = new QWidget;
    content->setObjectName("sheetContent");
    m_scroll->setWidget(content);

    // The stack, centred vertically in whatever height the sheet has beyond its needs.
    auto *centre = new QVBoxLayout(content);
    centre->setContentsMargins(32, 32, 32, 32);
    centre->setSpacing(0);
    auto *layout = new QVBoxLayout;
    layout->setSpacing(24);
    centre->addStretch(1);
    centre->addLayout(layout);
    centre->addStretch(1);

    auto *icon = new RaisedHandView(60, content);
    icon->setObjectName("raisedHand");
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel("Accessibility Permission Required", content);
    title->setObjectName("title");
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    // Lines centred, at most 350 wide; the row around it lets the layout ask its height at its own width.
    auto *explanationRow = new QHBoxLayout;
    auto *explanation = new QLabel(
        "Talvorenne needs Accessibility permission to:\n\n• Detect keyboard shortcuts (Alt+Super)\n"
        "• Type transcribed text into other apps",
        content);
    explanation->setObjectName("explanation");
    explanation->setTextFormat(Qt::PlainText);
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setWordWrap(true);
    explanation->setMaximumWidth(350);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    explanationRow->addStretch(1);
    explanationRow->addWidget(explanation, 100);
    explanationRow->addStretch(1);
    layout->addLayout(explanationRow);

    auto *steps = new QFrame(content);
    steps->setObjectName("steps");
    steps->setStyleSheet(QString("QFrame#steps { background: %1; border-radius: 12px; }")
                             .arg(palette().color(QPalette::Base).name()));
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setSpacing(12);
    auto *heading = new QLabel("How to enable:", steps);
    heading->setObjectName("stepsHeading");
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    stepsLayout->addWidget(heading);
    // What the check asks for here: the accessibility bus answers, which the desktop's assistive
    // technologies switch (and the at-spi2-core package behind it) provides; applications join it when
    // they start.
    const QStringList stepTexts{"Click \"Open Accessibility Settings\" below",
                                "Turn on \"Enable assistive technologies\"",
                                "No such switch? Install at-spi2-core, the accessibility bus",
                                "Log out and back in, then start Talvorenne again"};
    for (int i = 0; i < stepTexts.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(badge(i + 1, steps), 0, Qt::AlignTop);
        auto *text = new QLabel(stepTexts.at(i), steps);
        text->setObjectName(QString("step%1").arg(i + 1));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        stepsLayout->addLayout(row);
    }
    layout->addWidget(steps);

    auto *buttons = new QWidget(content);
    auto *buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setSpacing(12);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);

    auto *open = new QPushButton(QIcon::fromTheme("preferences-system"), "Open Accessibility Settings", buttons);
    open->setObjectName("openSettingsButton");
    open->setStyleSheet(filledButtonStyle(appAccentColor()));
    connect(open, &QPushButton::clicked, this, [this] { m_helper.openAccessibilitySettings(); });
    buttonsLayout->addWidget(open);

    m_continue = new QPushButton(QIcon::fromTheme("emblem-ok"), "Continue to App", buttons);
    m_continue->setObjectName("continueButton");
    m_continue->setStyleSheet(filledButtonStyle(QColor(52, 199, 89)));
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
    buttonsLayout->addWidget(m_continue);

    m_check = new QPushButton("Check Permission", buttons);
    m_check->setObjectName("checkPermissionButton");
    m_check->setStyleSheet("QPushButton { padding: 12px; }");
    connect(m_check, &QPushButton::clicked, this, [this] { setHasPermission(m_helper.isAccessibilityTrusted()); });
    buttonsLayout->addWidget(m_check);
    // At most 300 wide, unless a button's text needs more.
    int buttonsWidth = 300;
    for (QPushButton *button : {open, m_continue, m_check})
        buttonsWidth = qMax(buttonsWidth, button->sizeHint().width());
    buttons->setMaximumWidth(buttonsWidth);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);

    auto *statusRow = new QHBoxLayout;
    statusRow->setAlignment(Qt::AlignHCenter);
    m_dot = new QWidget(content);
    m_dot->setObjectName("statusDot");
    m_dot->setFixedSize(10, 10);
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = new QLabel(content);
    m_status->setObjectName("statusLabel");
    QFont caption = m_status->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_status->setFont(caption);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    statusRow->addWidget(m_status, 0, Qt::AlignVCenter);
    layout->addLayout(statusRow);

    auto *skip = new QPushButton("Skip for now", content);
    skip->setObjectName("skipButton");
    skip->setFlat(true);
    skip->setFont(caption);
    skip->setForegroundRole(QPalette::PlaceholderText);
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(skip, 0, Qt::AlignHCenter);

    // Return in the sheet must not press a button by itself.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_timer = new QTimer(this);
    m_timer->setInterval(kPollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &AccessibilityPermissionView::poll);
    refresh();
    fitToContent();
}

void AccessibilityPermissionView::fitToContent()
{
    QWidget *content = m_scroll->widget();
    QLayout *layout = content->layout();
    layout->activate();
    int width = qMax(kWidth, layout->totalMinimumSize().width());
    QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isValid())
        width = qMin(width, available.width());
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    height = qMax(kHeight, height);
    const QMargins margins = expectedSheetFrame(this);
    const int frame = margins.top() + margins.bottom();
    if (available.isValid() && height + frame > available.height()) {
        // Scrolls: the scroll bar takes its width from the text.
        height = available.height() - frame;
        width = qMin(qMax(width, kWidth + m_scroll->verticalScrollBar()->sizeHint().width()), available.width());
    }
    setFixedSize(width, height);
}

bool AccessibilityPermissionView::isPolling() const
{
    return m_timer->isActive();
}

void AccessibilityPermissionView::showEvent(QShowEvent *event)
{
    // The screen is known now; the frame where the window manager framed the sheet before, else once it has
    // (followSheetFrame).
    fitToContent();
    keepSheetOnScreen(this);
    QDialog::showEvent(event);
    if (m_timer->isActive())
        return;
    setHasPermission(m_helper.isAccessibilityTrusted());
    m_timer->start();
}

void AccessibilityPermissionView::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QDialog::hideEvent(event);
}

void AccessibilityPermissionView::poll()
{
    const bool granted = m_helper.isAccessibilityTrusted();
    if (granted != m_hasPermission)
        setHasPermission(granted);
}

void AccessibilityPermissionView::setHasPermission(bool granted)
{
    const bool changed = granted != m_hasPermission;
    m_hasPermission = granted;
    refresh();
    if (changed)
        emit hasPermissionChanged();
}

void AccessibilityPermissionView::refresh()
{
    m_continue->setVisible(m_hasPermission);
    m_check->setVisible(!m_hasPermission);
    m_dot->setStyleSheet(QString("background: %1; border-radius: 5px;")
                             .arg(m_hasPermission ? QColor(52, 199, 89).name() : QColor(255, 59, 48).name()));
    m_status->setText(m_hasPermission ? "Permission granted" : "Permission not granted");
}
