#include "llm/ModelLocations.h"

#include "platform/AppPaths.h"

#include <QDir>

namespace parlivo {

const QStringList &modelFileNames()
{
    static const QStringList names = {"config.json", "llm_config.json", "llm.mnn", "llm.mnn.weight", "tokenizer.txt"};
    return names;
}

ModelLocations ModelLocations::standard()
{
    return {
        [] { return QDir(resourcesDir()).filePath("models/qwen3-0.6b"); },
        [] { return QDir(appDataDir()).filePath("Talvorenne/models/qwen3-0.6b"); },
    };
}

ModelLocations ModelLocations::fixed(const QString &bundled, const QString &download)
{
    return {[bundled] { return bundled; }, [download] { return download; }};
}

}  // namespace parlivo
