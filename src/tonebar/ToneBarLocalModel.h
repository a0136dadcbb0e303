#pragma once

#include "llm/ToneOption.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The on-device language model as the tone bar uses it. Completions run on the main thread, exactly once;
// when no model is loaded at the moment of the call they run before the call returns, with nothing.
class ToneBarLocalModel
{
public:
    using ToneTexts = QMap<ToneOption, QString>;

    virtual ~ToneBarLocalModel() = default;

    virtual bool isModelLoaded() const = 0;
    // All six rewrites (a tone whose cleaned output was empty is missing), or nothing on failure.
    virtual void rephraseAllTones(const QString &text, std::function<void(std::optional<ToneTexts>)> completion) = 0;
    // The cleaned translation, or nothing on failure or an empty output.
    virtual void translateText(const QString &text, const QString &targetLanguageName,
                               std::function<void(std::optional<QString>)> completion) = 0;
};
