#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace parlivo {

// The model's five files, in download order.
const QStringList &modelFileNames();

// The two folders a model can live in. Each is computed anew on every use.
struct ModelLocations
{
    // Inside the application's resources: <resources>/models/qwen3-0.6b. Only ever read.
    std::function<QString()> bundledDirectory;
    // Where downloads go: <user data>/Talvorenne/models/qwen3-0.6b.
    std::function<QString()> downloadDirectory;

    // The real folders (parlivo::resourcesDir(), parlivo::appDataDir()).
    static ModelLocations standard();
    // Fixed folders (tests).
    static ModelLocations fixed(const QString &bundled, const QString &download);
};

}  // namespace parlivo
