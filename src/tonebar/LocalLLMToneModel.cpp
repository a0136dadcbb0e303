#include "tonebar/LocalLLMToneModel.h"

#include "llm/LocalLLMService.h"

bool LocalLLMToneModel::isModelLoaded() const
{
    return m_service.isModelLoaded();
}

void LocalLLMToneModel::rephraseAllTones(const QString &text, std::function<void(std::optional<ToneTexts>)> completion)
{
    m_service.rephraseAllTones(text, [completion = std::move(completion)](
                                         const std::optional<LocalLLMService::ToneResults> &result) {
        completion(result);
    });
}

void LocalLLMToneModel::translateText(const QString &text, const QString &targetLanguageName,
                                      std::function<void(std::optional<QString>)> completion)
{
    m_service.translateText(text, targetLanguageName,
                            [completion = std::move(completion)](const std::optional<QString> &result) {
                                completion(result);
                            });
}
