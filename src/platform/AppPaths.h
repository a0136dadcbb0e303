#pragma once

#include <QString>

namespace parlivo {

// Where the app keeps its files.
// Documents: the user's Documents folder (recordings, metadata, usage statistics live under "Parlivo/").
QString documentsDir();
// Application data: per-user app data folder (the downloaded language model).
QString appDataDir();
// Bundled resources: $PARLIVO_RESOURCES, else <executable dir>/../share/parlivo. Holds bin/whisper-cli,
// models/ggml-small.bin and models/qwen3-0.6b/.
QString resourcesDir();

}  // namespace parlivo
