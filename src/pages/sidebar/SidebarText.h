#pragma once

// What the sidebar shows about the user and the dictation state, free of widgets.

#include "pages/NavigationItem.h"

#include <QString>

#include <optional>

namespace parlivo {

inline constexpr char kSidebarHotkeyHint[] = "Hold Alt+Super to record";
inline constexpr char kSidebarVersionText[] = "Version 0.50.1";

// The user name when signed in with one, else "Guest".
QString sidebarDisplayName(bool isLoggedIn, const QString &userName);
// The first user-perceived character of the user name in upper case (which may be longer, "ß" gives "SS")
// when signed in with a name, else "?".
QString sidebarAvatarInitial(bool isLoggedIn, const QString &userName);

struct SidebarStatus
{
    QString text;
    bool recording;  // red while recording, orange while only transcribing
};
// Shown while recording or transcribing; recording wins.
std::optional<SidebarStatus> sidebarStatus(bool isRecording, bool isTranscribing);

// The symbol of a page row.
QString navigationSymbol(NavigationItem item);

}  // namespace parlivo
