#include "dictation/PermissionHelper.h"

#include "platform/AccessibilityStatus.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/SystemAccessibilityStatus.h"
#include "platform/UrlOpener.h"

namespace parlivo {

const QList<SettingsCommand> &accessibilitySettingsCommands()
{
    static const QList<SettingsCommand> commands{
        {"GNOME", "gnome-control-center", {"universal-access"}},
        {"KDE", "systemsettings", {"kcm_access"}},
        {"KDE", "systemsettings5", {"kcm_access"}},
        {"X-Cinnamon", "cinnamon-settings", {"universal-access"}},
        {"Budgie", "budgie-control-center", {"universal-access"}},
        {"XFCE", "xfce4-accessibility-settings", {}},
        {"MATE", "mate-at-properties", {}},
    };
    return commands;
}

const QList<SettingsCommand> &microphoneSettingsCommands()
{
    static const QList<SettingsCommand> commands{
        {"GNOME", "gnome-control-center", {"sound"}},
        {"KDE", "systemsettings", {"kcm_pulseaudio"}},
        {"KDE", "systemsettings5", {"kcm_pulseaudio"}},
        {"X-Cinnamon", "cinnamon-settings", {"sound"}},
        {"Budgie", "budgie-control-center", {"sound"}},
        {"MATE", "mate-volume-control", {"--page=input"}},
        {"", "pavucontrol", {"--tab=4"}},
    };
    return commands;
}

SettingsCommand pickSettingsCommand(const QList<SettingsCommand> &commands, const QString &currentDesktop,
                                    const std::function<QString(const QString &)> &findProgram)
{
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    auto firstInstalled = [&](auto matches) -> std::optional<SettingsCommand> {
        for (const SettingsCommand &c : commands) {
            if (!matches(c))
                continue;
            const QString path = findProgram(c.program);
            if (!path.isEmpty())
                return SettingsCommand{c.desktop, path, c.arguments};
        }
        return std::nullopt;
    };
    if (auto own = firstInstalled([&](const SettingsCommand &c) {
            return !c.desktop.isEmpty() && desktops.contains(c.desktop, Qt::CaseInsensitive);
        }))
        return *own;
    if (auto any = firstInstalled([](const SettingsCommand &) { return true; }))
        return *any;
    return {};
}

}  // namespace parlivo

PermissionHelper &PermissionHelper::shared()
{
    static SystemAccessibilityStatus status;
    static DesktopUrlOpener opener;
    static PermissionHelper *helper = new PermissionHelper(&status, &opener);
    return *helper;
}

PermissionHelper::PermissionHelper(AccessibilityStatus *status, UrlOpener *opener, QObject *parent)
    : QObject(parent), m_status(status), m_opener(opener)
{
    checkPermissions();
}

bool PermissionHelper::isAccessibilityTrusted()
{
    return m_status->isAccessibilityBusAvailable() && m_status->isSyntheticInputAvailable();
}

void PermissionHelper::checkPermissions()
{
    m_isAccessibilityGranted = isAccessibilityTrusted();
    emit isAccessibilityGrantedChanged();
    m_isMicrophoneGranted = m_status->isMicrophoneAvailable();
    emit isMicrophoneGrantedChanged();
}

void PermissionHelper::openAccessibilitySettings()
{
    open(parlivo::accessibilitySettingsCommands());
}

void PermissionHelper::openMicrophoneSettings()
{
    open(parlivo::microphoneSettingsCommands());
}

void PermissionHelper::open(const QList<parlivo::SettingsCommand> &commands)
{
    const parlivo::SettingsCommand command = parlivo::pickSettingsCommand(
        commands, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        [this](const QString &name) { return m_opener->findProgram(name); });
    if (!command.program.isEmpty())
        m_opener->startProgram(command.program, command.arguments);
}
