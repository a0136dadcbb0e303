#pragma once

#include "llm/LLMInferenceEngine.h"
#include "llm/ModelLocations.h"
#include "llm/ModelOutputCleaning.h"
#include "llm/ToneOption.h"
#include "service/ServerModels.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace parlivo {
class SerialQueue;
}

// The gateway to the on-device language model: picks the model folder, loads the model in the background,
// releases it, and rewrites a text in six tones, translates it, or answers a chat prompt. Every load and
// generation runs on one serial worker thread ("com.talvorenne.llm.inference"), one request at a time, in the
// order asked; every completion is called on the main thread. Rewrites and translations are cleaned
// (cleanModelOutput); chat replies come as the model wrote them.
//
// Lives on the main thread: call its operations there.
class LocalLLMService : public QObject
{
    Q_OBJECT
public:
    using ToneResults = QMap<ToneOption, QString>;
    using TonesCompletion = std::function<void(const std::optional<ToneResults> &)>;
    using TextCompletion = std::function<void(const std::optional<QString> &)>;
    using PieceCallback = std::function<void(const QString &piece)>;
    using ChatCompletion = std::function<void(const parlivo::ChatResponse &)>;

    static constexpr char kQueueLabel[] = "com.talvorenne.llm.inference";
    static constexpr int kToneMaxTokens = 512;
    static constexpr int kTranslationMaxTokens = 512;
    static constexpr int kChatMaxTokens = 2048;

    // The process-wide service over LLMInferenceEngine::shared() and the standard model folders.
    static LocalLLMService &shared();

    LocalLLMService(LLMInferenceEngine &engine, parlivo::ModelLocations locations, QObject *parent = nullptr);
    // Waits for the request running on the worker; requests still queued complete with an empty result.
    ~LocalLLMService() override;

    // A model is loaded and ready.
    bool isModelLoaded() const { return m_isModelLoaded; }
    // A load is running.
    bool isLoading() const { return m_isLoading; }

    // The bundled model folder when it holds "config.json", else the download folder when it does, else none.
    std::optional<QString> resolveModelPath() const;

    // Loads the model from resolveModelPath() on the worker, unless one is loaded or loading.
    void loadModelIfNeeded();
    // Unloads the model (an engine still generating is freed when its generation returns) and marks it not
    // loaded; a load still in flight is undone once it ends.
    void releaseModel();

    // The six rewrites, each cleaned; tones whose cleaned text is empty are left out. None when no model is
    // loaded (called back before this returns), when any generation fails, or when every rewrite is empty.
    void rephraseAllTones(const QString &text, TonesCompletion completion);
    // The cleaned translation into the language with this English name; none on failure or empty output.
    void translateText(const QString &text, const QString &targetLanguage, TextCompletion completion);
    // A reply to the prompt, continuing the engine's conversation. onPiece (optional) gets each decoded piece
    // on the main thread, all of them before the completion. success false with error when it fails.
    void generateChatReply(const QString &prompt, PieceCallback onPiece, ChatCompletion completion);
    // Forgets the engine's conversation before the next request runs (a chat for someone else).
    void resetChatConversation();

    // The tone prompts in the order they run: grammar, funny, formal, casual, social, polite.
    static QList<QPair<ToneOption, QString>> buildTonePrompts(const QString &text);
    static QString translationPrompt(const QString &text, const QString &targetLanguage);
    static QString cleanModelOutput(const QString &reply) { return parlivo::cleanModelOutput(reply); }

signals:
    void isModelLoadedChanged();
    void isLoadingChanged();

private:
    struct Core;

    void setIsModelLoaded(bool loaded);
    void setIsLoading(bool loading);
    void queueUnload();

    LLMInferenceEngine &m_engine;
    parlivo::ModelLocations m_locations;
    std::shared_ptr<Core> m_core;
    std::unique_ptr<parlivo::SerialQueue> m_queue;
    std::atomic<bool> m_isModelLoaded{false};
    std::atomic<bool> m_isLoading{false};
    // Counts releases, so a load that ends after one does not publish its model.
    std::atomic<quint64> m_releases{0};
};
