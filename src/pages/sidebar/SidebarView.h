#pragma once

#include "pages/sidebar/ReferFriendSheet.h"
#include "pages/sidebar/ReportIssueSheet.h"

#include "pages/NavigationItem.h"
#include "pages/ViewStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AudioRecorder;
class Clipboard;
class NetworkService;
class QLabel;
class SymbolView;
class UrlOpener;
class UserSession;
class WhisperTranscriber;

// One page row: the page's symbol and name, tinted and backed with the accent colour while selected.
class SidebarButton : public ChromelessButton
{
    Q_OBJECT
public:
    SidebarButton(NavigationItem item, bool isSelected, std::function<void()> action, QWidget *parent = nullptr);

    NavigationItem item() const { return m_item; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    QColor tint() const;

private:
    NavigationItem m_item;
    bool m_isSelected = false;
    SymbolView *m_symbol;
    QLabel *m_title;
};

// One link row: a gray symbol and a title; pressing it runs the action when there is one.
class SidebarLinkButton : public ChromelessButton
{
    Q_OBJECT
public:
    SidebarLinkButton(const QString &icon, const QString &title, std::function<void()> action,
                      QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

// The left column of the main window: who is signed in, whether a dictation is being recorded or transcribed,
// the hotkey reminder, the page rows, the link rows and the version. It opens the refer-a-friend and
// report-an-issue sheets. The selected page belongs to the window; the sidebar shows it and changes it when a
// page row is pressed.
class SidebarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinWidth = 220;
    static constexpr int kIdealWidth = 240;
    static constexpr int kMaxWidth = 280;

    // The services are not owned; clipboard and opener serve the refer-a-friend sheet.
    SidebarView(AudioRecorder &recorder, WhisperTranscriber &transcriber, UserSession &session,
                NetworkService &network, Clipboard &clipboard, UrlOpener &opener, QWidget *parent = nullptr);

    NavigationItem selectedItem() const { return m_selectedItem; }
    // Emits selectedItemChanged when the page changes.
    void setSelectedItem(NavigationItem item);

    void showReportIssue();
    void showReferFriend();
    // The open sheets, null while closed.
    ReportIssueSheet *reportIssueSheet() const { return m_reportIssue; }
    ReferFriendSheet *referFriendSheet() const { return m_referFriend; }

    // Parts, for tests.
    SidebarButton *pageButton(NavigationItem item) const;
    SidebarLinkButton *linkButton(const QString &title) const;
    QWidget *statusRow() const { return m_statusRow; }
    QString statusText() const;
    QColor statusColor() const;
    QString avatarText() const;
    QColor avatarColor() const;
    QLabel *nameLabel() const { return m_name; }
    ElidingLabel *emailLabel() const { return m_email; }
    QLabel *userIdLabel() const { return m_userId; }

    QSize sizeHint() const override;

signals:
    void selectedItemChanged(NavigationItem item);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshUser();
    // The name's lines at the sidebar's width are its minimum height: the column never squeezes them under
    // the avatar where the window is low.
    void keepRoomForName();
    void refreshStatus();

    AudioRecorder &m_recorder;
    WhisperTranscriber &m_transcriber;
    UserSession &m_session;
    NetworkService &m_network;
    Clipboard &m_clipboard;
    UrlOpener &m_opener;
    NavigationItem m_selectedItem = NavigationItem::recordings;

    QWidget *m_avatar;
    QLabel *m_name;
    ElidingLabel *m_email;
    QLabel *m_userId;
    QWidget *m_statusRow;
    QWidget *m_statusDot;
    QLabel *m_statusText;
    QList<SidebarButton *> m_pageButtons;
    QList<SidebarLinkButton *> m_linkButtons;
    QPointer<ReportIssueSheet> m_reportIssue;
    QPointer<ReferFriendSheet> m_referFriend;
};
