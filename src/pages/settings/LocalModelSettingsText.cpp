/*
 * Maps the download manager's and model service's flags to a single row state, and maps that state
 * or a download fraction to display text, without touching any widgets.
 */
#include "pages/settings/LocalModelSettingsText.h"

#include <cmath>

namespace parlivo {

LocalModelRowState localModelRowState(bool isDownloading, bool isModelReady, bool isModelLoaded, bool isLoading)
{
    // The flags are checked in enum order, so a download wins over everything: (true, true, true,
    // false) gives downloading.
    if (isDownloading)
        return LocalModelRowState::downloading;
    if (!isModelReady)
        return LocalModelRowState::notDownloaded;
    if (isModelLoaded)
        return LocalModelRowState::loaded;
    return isLoading ? LocalModelRowState::loading : LocalModelRowState::downloaded;
}

QString localModelStatusLine(LocalModelRowState state)
{
    switch (state) {
    case LocalModelRowState::downloading:
        return QStringLiteral("Downloading Qwen3-0.6B (~400 MB)...");
    case LocalModelRowState::notDownloaded:
        return QStringLiteral("Download Qwen3-0.6B for offline AI (~400 MB)");
    case LocalModelRowState::loaded:
        return QStringLiteral("Qwen3-0.6B loaded and ready");
    case LocalModelRowState::loading:
        return QStringLiteral("Loading model...");
    case LocalModelRowState::downloaded:
        return QStringLiteral("Qwen3-0.6B downloaded (~400 MB)");
    }
    // Reached only for a value outside the enum, which gives an empty line.
    return {};
}

QString downloadPercentText(double progress)
{
    // NaN or an infinity would make the integer cast undefined, so these show as "0%".
    if (!std::isfinite(progress))
        progress = 0;
    // Truncation means 0.999 shows "99%" until the fraction reaches 1. Nothing clamps the value,
    // so 1.5 gives "150%".
    return QString::number(static_cast<long long>(std::trunc(progress * 100))) + "%";
}

}  // namespace parlivo
