#pragma once

// What the local model row shows for the download manager's and the model service's state, free of widgets.

#include <QString>

namespace parlivo {

// In order of precedence: a running download wins over everything.
enum class LocalModelRowState { downloading, notDownloaded, loaded, loading, downloaded };

LocalModelRowState localModelRowState(bool isDownloading, bool isModelReady, bool isModelLoaded, bool isLoading);
QString localModelStatusLine(LocalModelRowState state);
// progress (0 to 1) times 100, truncated toward zero, then "%".
QString downloadPercentText(double progress);

}  // namespace parlivo
