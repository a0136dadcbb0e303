#pragma once

#include "llm/LlmEngine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace parlivo {

// A failure of the bridge: domain "LLMInferenceEngine", a code from 1 to 4 and a description.
struct LLMInferenceError
{
    enum Code {
        MissingModelFile = 1,  // the model folder lacks one of the required files
        LoadFailed = 2,        // the engine could not be created, configured or loaded
        ModelNotLoaded = 3,    // generation asked for with no engine loaded
        GenerationFailed = 4,  // the engine threw while generating
    };
    static constexpr char kDomain[] = "LLMInferenceEngine";

    int code = 0;
    QString localizedDescription;

    QString domain() const { return QString::fromLatin1(kDomain); }
};

}  // namespace parlivo

// The only place that talks to the language-model engine. Holds at most one engine: loads it from a model
// folder after checking the model's files, generates replies (streaming each decoded piece to an optional
// callback on the main thread), resets the conversation and unloads it. Every failure, including every
// exception thrown by the engine, becomes an LLMInferenceError; no exception leaves this class.
//
// Callers make load, reset and generation calls one at a time (LocalLLMService runs them on its serial
// queue). unloadModel may come from another thread: an engine in use is freed only when the call using it
// returns.
class LLMInferenceEngine
{
public:
    using TokenCallback = std::function<void(const QString &piece)>;

    // The files a model folder must hold, in the order they are checked.
    static const QStringList &requiredFiles();

    // The process-wide bridge with the build's default engine factory; created once, never released.
    static LLMInferenceEngine &shared();

    explicit LLMInferenceEngine(parlivo::LlmEngineFactory factory = parlivo::defaultLlmEngineFactory());
    ~LLMInferenceEngine();
    LLMInferenceEngine(const LLMInferenceEngine &) = delete;
    LLMInferenceEngine &operator=(const LLMInferenceEngine &) = delete;

    bool isModelLoaded() const;
    // The folder of the model loaded last; empty when none is loaded.
    QString modelDirectory() const;

    // Checks the folder's files, then creates, configures and loads an engine for its "config.json". A failed
    // file check keeps the engine already loaded; a failure after it leaves none.
    bool loadModelFromDirectory(const QString &directory, parlivo::LLMInferenceError *error = nullptr);
    void unloadModel();
    // The whole reply, or none on failure. Blocks the calling thread until the engine is done. Each decoded
    // piece is posted to the main thread for tokenCallback before this returns. maxTokens < 1: no limit of ours.
    std::optional<QString> generateWithPrompt(const QString &prompt, int maxTokens, const TokenCallback &tokenCallback = {},
                                              parlivo::LLMInferenceError *error = nullptr);
    void resetConversation();

private:
    std::shared_ptr<parlivo::LlmEngine> currentEngine() const;

    parlivo::LlmEngineFactory m_factory;
    mutable std::mutex m_mutex;  // guards the two fields below, not the engine's own work
    std::shared_ptr<parlivo::LlmEngine> m_llm;
    QString m_modelDir;
};
