#include "pages/sidebar/SidebarText.h"

#include <QTextBoundaryFinder>

namespace parlivo {

QString sidebarDisplayName(bool isLoggedIn, const QString &userName)
{
    return isLoggedIn && !userName.isEmpty() ? userName : QStringLiteral("Guest");
}

QString sidebarAvatarInitial(bool isLoggedIn, const QString &userName)
{
    if (!isLoggedIn || userName.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, userName);
    const qsizetype end = graphemes.toNextBoundary();
    return userName.left(end > 0 ? end : userName.size()).toUpper();
}

std::optional<SidebarStatus> sidebarStatus(bool isRecording, bool isTranscribing)
{
    if (isRecording)
        return SidebarStatus{QStringLiteral("Recording..."), true};
    if (isTranscribing)
        return SidebarStatus{QStringLiteral("Transcribing..."), false};
    return std::nullopt;
}

QString navigationSymbol(NavigationItem item)
{
    switch (item) {
    case NavigationItem::recordings:
        return QStringLiteral("waveform");
    case NavigationItem::chatAI:
        return QStringLiteral("message.fill");
    case NavigationItem::settings:
        return QStringLiteral("gearshape.fill");
    case NavigationItem::account:
        return QStringLiteral("person.circle.fill");
    }
    return {};
}

}  // namespace parlivo
