#pragma once

#include "tonebar/ToneBarLocalModel.h"

class LocalLLMService;

// The tone bar's view of the on-device model service.
class LocalLLMToneModel : public ToneBarLocalModel
{
public:
    explicit LocalLLMToneModel(LocalLLMService &service) : m_service(service) {}

    bool isModelLoaded() const override;
    void rephraseAllTones(const QString &text, std::function<void(std::optional<ToneTexts>)> completion) override;
    void translateText(const QString &text, const QString &targetLanguageName,
                       std::function<void(std::optional<QString>)> completion) override;

private:
    LocalLLMService &m_service;
};
