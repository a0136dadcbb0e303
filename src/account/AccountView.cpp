#include "account/AccountView.h"

#include "account/AccountLinkButton.h"
#include "account/AccountStyle.h"
#include "account/AuthSheet.h"
#include "account/PlainButton.h"
#include "platform/widgets/SymbolView.h"
#include "platform/widgets/WrappingLabel.h"
#include "dictation/AudioRecorder.h"
#include "platform/AppAccentColor.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace parlivo {

AccountLinks accountLinks(const QString &serviceAddress)
{
    const QString folder = serviceAddress + "/Brindlecove/php/";
    return {folder + "promo/privacy-policy.html", folder + "promo/terms-of-service.html",
            folder + "data_deletion_request.php"};
}

QString avatarInitial(bool isLoggedIn, const QString &userName)
{
    if (!isLoggedIn)
        return "?";
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, userName);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? userName.left(end).toUpper() : QString();
}

void openWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.isRelative())
        return;
    QDesktopServices::openUrl(url);
}

}  // namespace parlivo

namespace {

constexpr int kAvatarSize = 100;
constexpr int kPagePadding = 40;
constexpr int kPageSpacing = 20;
constexpr int kLoginRowWidth = 300;
constexpr int kLinksWidth = 350;
constexpr char kVersion[] = "Version 0.50.1";

QLabel *plainLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

AvatarCircle::AvatarCircle(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kAvatarSize, kAvatarSize);
}

void AvatarCircle::setAvatar(const QString &text, const QColor &fill)
{
    m_text = text;
    m_fill = fill;
    update();
}

void AvatarCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(rect());
    QFont font = this->font();
    font.setPixelSize(40);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

AccountView::AccountView(AudioRecorder &audioRecorder, UserSession &userSession, bool showingAuthSheet,
                         const parlivo::AccountLinks &links, NetworkService *network, QWidget *parent)
    : QWidget(parent), m_audioRecorder(audioRecorder), m_userSession(userSession),
      m_network(network ? *network : NetworkService::shared()), m_links(links)
{
    setObjectName("Account");
    buildUi();
    for (auto signal : {&UserSession::isLoggedInChanged, &UserSession::userNameChanged, &UserSession::emailChanged})
        connect(&m_userSession, signal, this, &AccountView::refresh);
    connect(&m_audioRecorder, &AudioRecorder::totalWordsAllTimeChanged, this, &AccountView::refresh);
    refresh();
    if (showingAuthSheet)
        QTimer::singleShot(0, this, [this] { setShowingAuthSheet(true); });
}

void AccountView::buildUi()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    page->setSpacing(kPageSpacing);

    m_avatar = new AvatarCircle(this);
    m_avatar->setObjectName("avatar");
    page->addWidget(m_avatar, 0, Qt::AlignHCenter);

    // Name and e-mail wrap, inside a word too where one is longer than the page is wide, on a few lines at
    // most.
    auto *name = new WrappingLabel(this);
    name->setMaximumLineCount(3);
    m_name = name;
    m_name->setObjectName("name");
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setFont(accountstyle::title2());
    page->addWidget(m_name);

    auto *email = new WrappingLabel(this);
    email->setMaximumLineCount(2);
    m_email = email;
    m_email->setObjectName("email");
    m_email->setAlignment(Qt::AlignHCenter);
    accountstyle::setTextColor(m_email, accountstyle::secondaryText(this));
    page->addWidget(m_email);

    // "Login / Sign Up": white symbol and text in a row of at most 300, on blue.
    m_loginButton = new PlainButton(this);
    m_loginButton->setObjectName("loginButton");
    m_loginButton->setAccessibleName("Login / Sign Up");
    m_loginButton->setBackground(accountstyle::blue(), 12);
    m_loginButton->row()->setContentsMargins(accountstyle::kDefaultPadding, accountstyle::kDefaultPadding,
                                             accountstyle::kDefaultPadding, accountstyle::kDefaultPadding);
    m_loginButton->row()->addStretch(1);
    const int symbolSize = QFontMetrics(accountstyle::bodyFont()).height() + 2;
    m_loginButton->addToRow(new SymbolView("person.crop.circle.badge.plus", symbolSize, Qt::white, m_loginButton));
    auto *loginText = new QLabel("Login / Sign Up", m_loginButton);
    loginText->setTextFormat(Qt::PlainText);
    accountstyle::setTextColor(loginText, Qt::white);
    m_loginButton->addToRow(loginText);
    m_loginButton->row()->addStretch(1);
    // The page is never narrower than the main window's minimum allows, so the widest row always fits.
    m_loginButton->setFixedWidth(kLoginRowWidth + 2 * accountstyle::kDefaultPadding);
    connect(m_loginButton, &QAbstractButton::clicked, this, [this] { setShowingAuthSheet(true); });
    page->addWidget(m_loginButton, 0, Qt::AlignHCenter);

    m_signOutButton = new PlainButton(this);
    m_signOutButton->setObjectName("signOutButton");
    m_signOutButton->setAccessibleName("Sign Out");
    auto *signOutText = new QLabel("Sign Out", m_signOutButton);
    signOutText->setTextFormat(Qt::PlainText);
    accountstyle::setTextColor(signOutText, accountstyle::red());
    m_signOutButton->addToRow(signOutText);
    connect(m_signOutButton, &QAbstractButton::clicked, this, &AccountView::signOut);
    page->addWidget(m_signOutButton, 0, Qt::AlignHCenter);

    auto *divider = new QFrame(this);
    divider->setObjectName("divider");
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    page->addSpacing(accountstyle::kDefaultPadding);
    page->addWidget(divider);
    page->addSpacing(accountstyle::kDefaultPadding);

    auto *words = new QWidget(this);
    words->setObjectName("totalWordsRow");
    auto *wordsRow = new QHBoxLayout(words);
    wordsRow->setContentsMargins(0, 0, 0, 0);
    const QColor secondary = accountstyle::secondaryText(this);
    wordsRow->addWidget(new SymbolView("text.word.spacing", QFontMetrics(accountstyle::subheadline()).height(),
                                       secondary, words));
    m_totalWords = plainLabel("totalWords", words);
    m_totalWords->setFont(accountstyle::subheadline());
    accountstyle::setTextColor(m_totalWords, secondary);
    wordsRow->addWidget(m_totalWords);
    page->addWidget(words, 0, Qt::AlignHCenter);

    page->addStretch(1);

    auto *links = new QWidget(this);
    links->setObjectName("links");
    links->setFixedWidth(kLinksWidth);
    auto *linkStack = new QVBoxLayout(links);
    linkStack->setContentsMargins(0, 0, 0, 0);
    linkStack->setSpacing(12);
    auto *privacy = new AccountLinkButton("checkmark.shield.fill", "PRIVACY POLICY", false,
                                          [this] { openPrivacyPolicy(); }, links);
    privacy->setObjectName("privacyPolicy");
    auto *terms = new AccountLinkButton("doc.text.fill", "TERMS OF SERVICE", false,
                                        [this] { openTermsOfService(); }, links);
    terms->setObjectName("termsOfService");
    m_deleteAccount = new AccountLinkButton("trash.fill", "DELETE ACCOUNT", true,
                                            [this] { openDeleteAccount(); }, links);
    m_deleteAccount->setObjectName("deleteAccount");
    for (QWidget *row : std::initializer_list<QWidget *>{privacy, terms, m_deleteAccount})
        linkStack->addWidget(row);
    page->addWidget(links, 0, Qt::AlignHCenter);

    auto *version = plainLabel("version", this);
    version->setText(kVersion);
    version->setFont(accountstyle::caption());
    accountstyle::setTextColor(version, secondary);
    page->addSpacing(8);
    page->addWidget(version);
}

QString AccountView::avatarInitial() const
{
    return parlivo::avatarInitial(m_userSession.isLoggedIn(), m_userSession.userName());
}

void AccountView::refresh()
{
    const bool loggedIn = m_userSession.isLoggedIn();
    m_avatar->setAvatar(avatarInitial(), loggedIn ? appAccentColor() : accountstyle::gray());
    m_name->setText(loggedIn ? m_userSession.userName() : QString("Guest"));
    m_email->setText(loggedIn ? m_userSession.email() : QString());
    m_email->setVisible(loggedIn);
    // Login and Sign Out take each other's place, the focus with them.
    QWidget *focused = window()->focusWidget();
    QWidget *shown = loggedIn ? static_cast<QWidget *>(m_signOutButton) : m_loginButton;
    QWidget *hidden = loggedIn ? static_cast<QWidget *>(m_loginButton) : m_signOutButton;
    shown->setVisible(true);
    if (focused == hidden && !hidden->isHidden())
        shown->setFocus(Qt::OtherFocusReason);
    hidden->setVisible(false);
    m_deleteAccount->setVisible(loggedIn);
    m_totalWords->setText("Total words transcribed: " + QString::number(m_audioRecorder.totalWordsAllTime()));
}

void AccountView::setShowingAuthSheet(bool showing)
{
    if (showing == showingAuthSheet())
        return;
    if (!showing) {
        m_authSheet->reject();
        return;
    }
    auto *sheet = new AuthSheet(m_userSession, m_network, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_authSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_authSheet == sheet) {
            m_authSheet = nullptr;
            emit showingAuthSheetChanged();
        }
    });
    sheet->open();
    emit showingAuthSheetChanged();
}

void AccountView::signOut()
{
    m_userSession.logout();
}

void AccountView::openPrivacyPolicy()
{
    parlivo::openWebAddress(m_links.privacyPolicyURL);
}

void AccountView::openTermsOfService()
{
    parlivo::openWebAddress(m_links.termsOfServiceURL);
}

void AccountView::openDeleteAccount()
{
    parlivo::openWebAddress(m_links.deleteAccountURL);
}
