#include "llm/LocalLLMService.h"

#include "llm/MainThread.h"
#include "llm/SerialQueue.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

using parlivo::ChatResponse;
using parlivo::LLMInferenceError;
using parlivo::logLine;
using parlivo::postToMainThread;

// What a work item needs; work items hold it weakly, so they can tell that the service is gone.
struct LocalLLMService::Core
{
    LLMInferenceEngine &engine;
};

LocalLLMService &LocalLLMService::shared()
{
    static LocalLLMService *instance = [] {
        auto *service = new LocalLLMService(LLMInferenceEngine::shared(), parlivo::ModelLocations::standard());
        if (QCoreApplication::instance() && service->thread() != QCoreApplication::instance()->thread())
            service->moveToThread(QCoreApplication::instance()->thread());
        return service;
    }();
    return *instance;
}

LocalLLMService::LocalLLMService(LLMInferenceEngine &engine, parlivo::ModelLocations locations, QObject *parent)
    : QObject(parent), m_engine(engine), m_locations(std::move(locations)),
      m_core(std::make_shared<Core>(Core{engine})), m_queue(std::make_unique<parlivo::SerialQueue>(kQueueLabel))
{
}

LocalLLMService::~LocalLLMService()
{
    m_core.reset();
    m_queue.reset();
}

void LocalLLMService::setIsModelLoaded(bool loaded)
{
    if (m_isModelLoaded.exchange(loaded) != loaded)
        emit isModelLoadedChanged();
}

void LocalLLMService::setIsLoading(bool loading)
{
    if (m_isLoading.exchange(loading) != loading)
        emit isLoadingChanged();
}

std::optional<QString> LocalLLMService::resolveModelPath() const
{
    for (const auto &folder : {m_locations.bundledDirectory, m_locations.downloadDirectory}) {
        if (!folder)
            continue;
        const QString dir = folder();
        if (!dir.isEmpty() && QFileInfo::exists(QDir(dir).filePath("config.json")))
            return dir;
    }
    return std::nullopt;
}

void LocalLLMService::loadModelIfNeeded()
{
    if (m_isModelLoaded || m_isLoading)
        return;
    const std::optional<QString> folder = resolveModelPath();
    if (!folder) {
        logLine("⚠️ LLM model not available for loading");
        return;
    }
    setIsLoading(true);
    const quint64 releases = m_releases;
    m_queue->async([core = std::weak_ptr<Core>(m_core), self = QPointer<LocalLLMService>(this), dir = *folder,
                    releases] {
        const std::shared_ptr<Core> c = core.lock();
        if (!c)
            return;
        LLMInferenceError error;
        const bool loaded = c->engine.loadModelFromDirectory(dir, &error);
        postToMainThread([self, loaded, dir, error, releases] {
            if (!self)
                return;
            self->setIsLoading(false);
            if (self->m_releases != releases)
                return;  // released while loading: the unload queued behind this load frees it
            self->setIsModelLoaded(loaded);
            if (loaded)
                logLine("✅ Local LLM model loaded successfully from: " + dir);
            else
                logLine("❌ Failed to load LLM model: " + error.localizedDescription);
        });
    });
}

void LocalLLMService::releaseModel()
{
    ++m_releases;
    const bool loadInFlight = m_isLoading;
    m_engine.unloadModel();
    if (loadInFlight)
        queueUnload();
    if (QThread::currentThread() == thread())
        setIsModelLoaded(false);
    else
        postToMainThread([self = QPointer<LocalLLMService>(this)] {
            if (self)
                self->setIsModelLoaded(false);
        });
}

// Unloads again once the work queued so far (a load in flight) is done.
void LocalLLMService::queueUnload()
{
    m_queue->async([core = std::weak_ptr<Core>(m_core), self = QPointer<LocalLLMService>(this)] {
        const std::shared_ptr<Core> c = core.lock();
        if (!c)
            return;
        c->engine.unloadModel();
        postToMainThread([self] {
            if (self)
                self->setIsModelLoaded(false);
        });
    });
}

QList<QPair<ToneOption, QString>> LocalLLMService::buildTonePrompts(const QString &text)
{
    const QString keep = QStringLiteral(" Keep the same language. Output ONLY the rewritten text, nothing else.\nText: ");
    const QString rewritten = QStringLiteral("\nRewritten:");
    return {
        {ToneOption::grammar,
         "Fix all grammar, spelling, and punctuation errors in the text below. Keep the same language. Output ONLY "
         "the corrected text, nothing else.\nText: " +
             text + "\nCorrected:"},
        {ToneOption::funny, "Rewrite the text below in a humorous and witty way." + keep + text + rewritten},
        {ToneOption::formal, "Rewrite the text below in a professional and formal tone." + keep + text + rewritten},
        {ToneOption::casual, "Rewrite the text below in a relaxed and friendly casual tone." + keep + text + rewritten},
        {ToneOption::social,
         "Rewrite the text below as an engaging social media post with emojis." + keep + text + rewritten},
        {ToneOption::polite, "Rewrite the text below in a very polite and courteous tone." + keep + text + rewritten},
    };
}

QString LocalLLMService::translationPrompt(const QString &text, const QString &targetLanguage)
{
    return "Translate the text below to " + targetLanguage +
           ". Output ONLY the translated text, nothing else.\nText: " + text + "\nTranslation:";
}

void LocalLLMService::rephraseAllTones(const QString &text, TonesCompletion completion)
{
    auto deliver = [completion](std::optional<ToneResults> result) {
        postToMainThread([completion, result = std::move(result)] {
            if (completion)
                completion(result);
        });
    };
    if (!m_isModelLoaded) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    m_queue->async([core = std::weak_ptr<Core>(m_core), text, deliver] {
        const std::shared_ptr<Core> c = core.lock();
        if (!c) {
            deliver(std::nullopt);
            return;
        }
        ToneResults results;
        bool failed = false;
        for (const auto &[tone, prompt] : buildTonePrompts(text)) {
            c->engine.resetConversation();
            LLMInferenceError error;
            const std::optional<QString> reply = c->engine.generateWithPrompt(prompt, kToneMaxTokens, {}, &error);
            if (!reply) {
                logLine("❌ Tone rephrase failed for " + parlivo::rawValue(tone) + ": " + error.localizedDescription);
                failed = true;
                break;
            }
            const QString cleaned = cleanModelOutput(*reply);
            if (!cleaned.isEmpty())
                results.insert(tone, cleaned);
        }
        deliver(!failed && !results.isEmpty() ? std::optional<ToneResults>(results) : std::nullopt);
    });
}

void LocalLLMService::translateText(const QString &text, const QString &targetLanguage, TextCompletion completion)
{
    if (!m_isModelLoaded) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    auto deliver = [completion](std::optional<QString> result) {
        postToMainThread([completion, result = std::move(result)] {
            if (completion)
                completion(result);
        });
    };
    m_queue->async([core = std::weak_ptr<Core>(m_core), prompt = translationPrompt(text, targetLanguage), deliver] {
        const std::shared_ptr<Core> c = core.lock();
        if (!c) {
            deliver(std::nullopt);
            return;
        }
        c->engine.resetConversation();
        LLMInferenceError error;
        const std::optional<QString> reply = c->engine.generateWithPrompt(prompt, kTranslationMaxTokens, {}, &error);
        if (!reply) {
            logLine("❌ Translation failed: " + error.localizedDescription);
            deliver(std::nullopt);
            return;
        }
        if (reply->isEmpty()) {
            logLine("❌ Translation returned empty result");
            deliver(std::nullopt);
            return;
        }
        const QString cleaned = cleanModelOutput(*reply);
        deliver(cleaned.isEmpty() ? std::nullopt : std::optional<QString>(cleaned));
    });
}

void LocalLLMService::resetChatConversation()
{
    // An engine loaded later starts with no conversation.
    if (!m_isModelLoaded)
        return;
    m_queue->async([core = std::weak_ptr<Core>(m_core)] {
        if (const std::shared_ptr<Core> c = core.lock())
            c->engine.resetConversation();
    });
}

void LocalLLMService::generateChatReply(const QString &prompt, PieceCallback onPiece, ChatCompletion completion)
{
    auto failure = [](const QString &error) {
        ChatResponse response;
        response.success = false;
        response.error = error;
        return response;
    };
    if (!m_isModelLoaded) {
        if (completion)
            completion(failure("Model not loaded"));
        return;
    }
    auto deliver = [completion](ChatResponse response) {
        postToMainThread([completion, response = std::move(response)] {
            if (completion)
                completion(response);
        });
    };
    m_queue->async([core = std::weak_ptr<Core>(m_core), prompt, onPiece, deliver, failure] {
        const std::shared_ptr<Core> c = core.lock();
        if (!c) {
            deliver(failure("Service unavailable"));
            return;
        }
        LLMInferenceError error;
        const std::optional<QString> reply = c->engine.generateWithPrompt(prompt, kChatMaxTokens, onPiece, &error);
        if (!reply) {
            deliver(failure(error.localizedDescription));
            return;
        }
        if (reply->isEmpty()) {
            deliver(failure("Empty response"));
            return;
        }
        ChatResponse response;
        response.success = true;
        response.reply = *reply;
        deliver(response);
    });
}
