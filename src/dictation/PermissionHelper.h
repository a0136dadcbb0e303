#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class AccessibilityStatus;
class UrlOpener;

namespace parlivo {

// A settings program of some desktop, with the arguments that open one of its pages.
struct SettingsCommand
{
    QString desktop;  // as in $XDG_CURRENT_DESKTOP ("GNOME", "KDE", ...)
    QString program;
    QStringList arguments;
};

const QList<SettingsCommand> &accessibilitySettingsCommands();
const QList<SettingsCommand> &microphoneSettingsCommands();

// The first installed command, those of the current desktop (a ':'-separated list) first; empty program
// when none is installed.
SettingsCommand pickSettingsCommand(const QList<SettingsCommand> &commands, const QString &currentDesktop,
                                    const std::function<QString(const QString &)> &findProgram);

}  // namespace parlivo

// Answers whether this process can do its job in other applications ("trusted": the accessibility bus
// answers and synthetic key events can be sent) and whether a microphone is there, and opens the desktop's
// settings for them.
class PermissionHelper : public QObject
{
    Q_OBJECT
public:
    static PermissionHelper &shared();

    // status and opener are not owned. Checks the permissions once.
    PermissionHelper(AccessibilityStatus *status, UrlOpener *opener, QObject *parent = nullptr);

    bool isAccessibilityGranted() const { return m_isAccessibilityGranted; }
    bool isMicrophoneGranted() const { return m_isMicrophoneGranted; }

    // Asks the desktop now (never shows anything).
    bool isAccessibilityTrusted();
    // Sets both flags from a fresh check; both publish a change.
    void checkPermissions();
    // Starts the desktop's accessibility / sound settings when one is installed; otherwise does nothing.
    void openAccessibilitySettings();
    void openMicrophoneSettings();

signals:
    void isAccessibilityGrantedChanged();
    void isMicrophoneGrantedChanged();

private:
    void open(const QList<parlivo::SettingsCommand> &commands);

    AccessibilityStatus *m_status;
    UrlOpener *m_opener;
    bool m_isAccessibilityGranted = false;
    bool m_isMicrophoneGranted = false;
};
