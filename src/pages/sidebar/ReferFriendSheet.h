#pragma once

#include "pages/ViewStyle.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class Clipboard;
class QLabel;
#include <QMenu>
class QPushButton;
class SymbolView;
class UrlOpener;

// A round coloured button with a white symbol and a caption below.
class SocialShareButton : public ChromelessButton
{
    Q_OBJECT
public:
    SocialShareButton(const QString &icon, const QString &label, const QColor &color, std::function<void()> action,
                      QWidget *parent = nullptr);
    QString label() const { return m_label; }

private:
    QString m_label;
};

// The modal sheet that passes the invitation on: copy it, or hand it to the desktop's mail program. The full
// share text is the message immediately followed by the page address.
class ReferFriendSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kCopiedResetMs = 2000;

    // clipboard and opener are not owned.
    ReferFriendSheet(Clipboard &clipboard, UrlOpener &opener, const QString &appStoreURL, const QString &shareMessage,
                     QWidget *parent = nullptr);

    QString shareText() const { return m_shareMessage + m_appStoreURL; }
    bool copied() const { return m_copied; }

    // Puts the full share text on the clipboard; the copy button reads "Copied!" for two seconds after it.
    void copyToClipboard();
    // A menu of what this desktop can share with: copy, e-mail.
    void showSharePicker();
    // Opens a mailto: link carrying the subject and the full share text.
    void shareViaEmail();

    // Tests shorten the two seconds.
    void setCopiedResetDelay(int ms) { m_resetDelayMs = ms; }

    QPushButton *copyButton() const { return m_copy; }
    QPushButton *shareButton() const { return m_share; }
    QString copyButtonSymbol() const;
    QLabel *messageLabel() const { return m_message; }
    QMenu *sharePicker() const { return m_picker; }
    QList<SocialShareButton *> shareTargets() const { return m_targets; }

private:
    void setCopied(bool copied);

    Clipboard &m_clipboard;
    UrlOpener &m_opener;
    QString m_appStoreURL;
    QString m_shareMessage;
    bool m_copied = false;
    int m_resetDelayMs = kCopiedResetMs;

    QLabel *m_message;
    QPushButton *m_copy;
    QString m_copySymbol;
    QPushButton *m_share;
    QPointer<QMenu> m_picker;
    QList<SocialShareButton *> m_targets;
};
