#include "pages/sidebar/SidebarView.h"

#include "dictation/AudioRecorder.h"
#include "dictation/WhisperTranscriber.h"
#include "pages/sidebar/ReferFriendSheet.h"
#include "pages/sidebar/ReferFriendText.h"
#include "pages/sidebar/ReportIssueSheet.h"
#include "pages/sidebar/SidebarText.h"
#include "platform/widgets/SymbolView.h"
#include "platform/widgets/WrappingLabel.h"
#include "platform/AppAccentColor.h"
#include "service/UserSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

namespace {

constexpr int kUserBoxInset = 12;

// A filled circle with centred text.
class Disc : public QWidget
{
public:
    Disc(int side, QWidget *parent) : QWidget(parent) { setFixedSize(side, side); }
    QColor color;
    QString text;
    QFont textFont;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(rect()));
        if (!text.isEmpty()) {
            p.setPen(Qt::white);
            p.setFont(textFont);
            p.drawText(rect(), Qt::AlignCenter, text);
        }
    }
};

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName("divider");
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(style::css(style::withOpacity(style::gray(), 0.3))));
    return line;
}

QHBoxLayout *rowLabel(QWidget *row, const QString &symbol, const QColor &symbolColor, SymbolView **symbolView,
                      QLabel **titleLabel, const QString &title, const QColor &titleColor)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    *symbolView = new SymbolView(symbol, 16, symbolColor, QSize(24, 16), row);
    layout->addWidget(*symbolView);
    *titleLabel = style::label(title, TextStyle::subheadline, titleColor, row);
    (*titleLabel)->setObjectName("title");
    layout->addWidget(*titleLabel, 1);
    return layout;
}

// The rows of one group, 4 apart, inset 12 at top and bottom, each inset 8 at the sides.
QVBoxLayout *group(QVBoxLayout *column)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(4);
    column->addLayout(layout);
    return layout;
}

}  // namespace

SidebarButton::SidebarButton(NavigationItem item, bool isSelected, std::function<void()> action, QWidget *parent)
    : ChromelessButton(parent), m_item(item)
{
    setObjectName("pageButton_" + rawValue(item));
    setAccessibleName(rawValue(item));
    rowLabel(this, navigationSymbol(item), style::primaryLabel(), &m_symbol, &m_title, rawValue(item),
             style::primaryLabel());
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    setSelected(isSelected);
}

void SidebarButton::setSelected(bool selected)
{
    m_isSelected = selected;
    const QColor color = tint();
    m_symbol->setColor(color);
    style::setTextColor(m_title, color);
    setFill(selected ? style::withOpacity(appAccentColor(), 0.1) : QColor(Qt::transparent), 8);
}

QColor SidebarButton::tint() const
{
    return m_isSelected ? appAccentColor() : style::primaryLabel();
}

SidebarLinkButton::SidebarLinkButton(const QString &icon, const QString &title, std::function<void()> action,
                                     QWidget *parent)
    : ChromelessButton(parent), m_title(title)
{
    setObjectName("linkButton_" + title);
    setAccessibleName(title);
    SymbolView *symbol = nullptr;
    QLabel *label = nullptr;
    rowLabel(this, icon, style::gray(), &symbol, &label, title, style::primaryLabel());
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

SidebarView::SidebarView(AudioRecorder &recorder, WhisperTranscriber &transcriber, UserSession &session,
                         NetworkService &network, Clipboard &clipboard, UrlOpener &opener, QWidget *parent)
    : QWidget(parent), m_recorder(recorder), m_transcriber(transcriber), m_session(session), m_network(network),
      m_clipboard(clipboard), m_opener(opener)
{
    setObjectName("sidebar");
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style::controlBackground());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // User box.
    auto *user = new QVBoxLayout;
    user->setContentsMargins(kUserBoxInset, 20, kUserBoxInset, 20);
    user->setSpacing(8);
    auto *avatar = new Disc(70, this);
    avatar->setObjectName("avatar");
    avatar->textFont = style::systemFont(28, QFont::Medium);
    m_avatar = avatar;
    user->addWidget(avatar, 0, Qt::AlignHCenter);
    // Wraps, inside a word too where one is longer than the sidebar is wide; two lines at most, so the
    // pages below keep their places.
    auto *name = new WrappingLabel(this);
    name->setMaximumLineCount(2);
    m_name = name;
    m_name->setFont(style::font(TextStyle::headline));
    style::setTextColor(m_name, style::primaryLabel());
    m_name->setObjectName("displayName");
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    user->addWidget(m_name);
    auto *email = new ElidingLabel(this);
    email->setObjectName("email");
    email->setFont(style::font(TextStyle::caption));
    email->setAlignment(Qt::AlignHCenter);
    style::setTextColor(email, style::secondaryLabel());
    m_email = email;
    user->addWidget(m_email);
    m_userId = style::label(QString(), TextStyle::caption2, style::withOpacity(style::secondaryLabel(), 0.7), this);
    m_userId->setObjectName("userId");
    m_userId->setAlignment(Qt::AlignHCenter);
    user->addWidget(m_userId);
    column->addLayout(user);
    column->addWidget(divider(this));

    // Dictation status.
    m_statusRow = new QFrame(this);
    m_statusRow->setObjectName("statusRow");
    m_statusRow->setStyleSheet(
        QString("QFrame#statusRow { background: %1; }").arg(style::css(style::withOpacity(style::gray(), 0.1))));
    auto *status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 10, 0, 10);
    status->setSpacing(8);
    status->addStretch();
    auto *dot = new Disc(10, m_statusRow);
    m_statusDot = dot;
    status->addWidget(dot);
    m_statusText = style::label(QString(), TextStyle::caption, style::red(), m_statusRow);
    m_statusText->setObjectName("statusText");
    status->addWidget(m_statusText);
    status->addStretch();
    column->addWidget(m_statusRow);

    auto *hint = style::label(QString::fromUtf8(kSidebarHotkeyHint), TextStyle::caption2, style::secondaryLabel(), this);
    hint->setObjectName("hotkeyHint");
    hint->setAlignment(Qt::AlignHCenter);
    hint->setContentsMargins(0, 8, 0, 8);
    column->addWidget(hint);
    column->addWidget(divider(this));

    auto addPages = [this](QVBoxLayout *layout, std::initializer_list<NavigationItem> items) {
        for (NavigationItem item : items) {
            auto *button = new SidebarButton(item, item == m_selectedItem, [this, item] { setSelectedItem(item); }, this);
            layout->addWidget(button);
            m_pageButtons << button;
        }
    };
    addPages(group(column), {NavigationItem::recordings, NavigationItem::chatAI});
    column->addWidget(divider(this));

    QVBoxLayout *links = group(column);
    m_linkButtons << new SidebarLinkButton("gift.fill", "Refer a Friend", [this] { showReferFriend(); }, this);
    m_linkButtons << new SidebarLinkButton("star.fill", "Rate us", nullptr, this);
    m_linkButtons << new SidebarLinkButton("doc.text.fill", "Report an Issue", [this] { showReportIssue(); }, this);
    for (SidebarLinkButton *link : m_linkButtons)
        links->addWidget(link);
    column->addWidget(divider(this));

    addPages(group(column), {NavigationItem::settings, NavigationItem::account});
    column->addStretch(1);

    auto *version = style::label(QString::fromUtf8(kSidebarVersionText), TextStyle::caption2, style::secondaryLabel(), this);
    version->setObjectName("version");
    version->setAlignment(Qt::AlignHCenter);
    version->setContentsMargins(0, 0, 0, 16);
    column->addWidget(version);

    connect(&m_session, &UserSession::isLoggedInChanged, this, &SidebarView::refreshUser);
    connect(&m_session, &UserSession::userNameChanged, this, &SidebarView::refreshUser);
    connect(&m_session, &UserSession::emailChanged, this, &SidebarView::refreshUser);
    connect(&m_session, &UserSession::userIdChanged, this, &SidebarView::refreshUser);
    connect(&m_recorder, &AudioRecorder::isRecordingChanged, this, &SidebarView::refreshStatus);
    connect(&m_transcriber, &WhisperTranscriber::isTranscribingChanged, this, &SidebarView::refreshStatus);
    refreshUser();
    refreshStatus();
}

QSize SidebarView::sizeHint() const
{
    return {kIdealWidth, QWidget::sizeHint().height()};
}

void SidebarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    keepRoomForName();
}

void SidebarView::keepRoomForName()
{
    const int height = m_name->heightForWidth(std::max(1, width() - 2 * kUserBoxInset));
    if (height > 0 && m_name->minimumHeight() != height)
        m_name->setMinimumHeight(height);
}

void SidebarView::setSelectedItem(NavigationItem item)
{
    if (item == m_selectedItem)
        return;
    m_selectedItem = item;
    for (SidebarButton *button : m_pageButtons)
        button->setSelected(rawValue(button->item()) == rawValue(item));
    emit selectedItemChanged(item);
}

void SidebarView::refreshUser()
{
    const bool loggedIn = m_session.isLoggedIn();
    auto *avatar = static_cast<Disc *>(m_avatar);
    avatar->color = loggedIn ? appAccentColor() : style::gray();
    avatar->text = sidebarAvatarInitial(loggedIn, m_session.userName());
    avatar->update();
    m_name->setText(sidebarDisplayName(loggedIn, m_session.userName()));
    keepRoomForName();
    const QString email = m_session.email();
    m_email->setFullText(email);
    m_email->setVisible(loggedIn && !email.isEmpty());
    const QString userId = m_session.userId();
    m_userId->setText("ID: " + userId);
    m_userId->setVisible(!userId.isEmpty());
}

void SidebarView::refreshStatus()
{
    const std::optional<SidebarStatus> status = sidebarStatus(m_recorder.isRecording(), m_transcriber.isTranscribing());
    m_statusRow->setVisible(status.has_value());
    if (!status)
        return;
    const QColor color = status->recording ? style::red() : style::orange();
    auto *dot = static_cast<Disc *>(m_statusDot);
    dot->color = color;
    dot->update();
    m_statusText->setText(status->text);
    style::setTextColor(m_statusText, color);
}

void SidebarView::showReportIssue()
{
    if (m_reportIssue)
        return;
    auto *sheet = new ReportIssueSheet(m_session, m_network, this);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_reportIssue = nullptr;
        sheet->deleteLater();
    });
    m_reportIssue = sheet;
    sheet->open();
}

void SidebarView::showReferFriend()
{
    if (m_referFriend)
        return;
    auto *sheet = new ReferFriendSheet(m_clipboard, m_opener, QString::fromLatin1(kAppStoreURL), referShareMessage(), this);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_referFriend = nullptr;
        sheet->deleteLater();
    });
    m_referFriend = sheet;
    sheet->open();
}

SidebarButton *SidebarView::pageButton(NavigationItem item) const
{
    for (SidebarButton *button : m_pageButtons)
        if (button->item() == item)
            return button;
    return nullptr;
}

SidebarLinkButton *SidebarView::linkButton(const QString &title) const
{
    for (SidebarLinkButton *link : m_linkButtons)
        if (link->title() == title)
            return link;
    return nullptr;
}

QString SidebarView::statusText() const
{
    return m_statusRow->isHidden() ? QString() : m_statusText->text();
}

QColor SidebarView::statusColor() const
{
    return static_cast<Disc *>(m_statusDot)->color;
}

QString SidebarView::avatarText() const
{
    return static_cast<Disc *>(m_avatar)->text;
}

QColor SidebarView::avatarColor() const
{
    return static_cast<Disc *>(m_avatar)->color;
}
