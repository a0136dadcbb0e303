#include "llm/LLMInferenceEngine.h"

#include "llm/LlmStreamBuffer.h"
#include "llm/MainThread.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <ostream>

using parlivo::LLMInferenceError;

namespace {

void log(const QString &text)
{
    parlivo::logLine("[LLMInferenceEngine] " + text);
}

void setError(LLMInferenceError *error, int code, const QString &description)
{
    if (error)
        *error = LLMInferenceError{code, description};
}

QString messageOf(const std::exception &e, const char *fallback)
{
    const QString message = QString::fromUtf8(e.what());
    return message.isEmpty() ? QString::fromLatin1(fallback) : message;
}

// {"tmp_path":"<dir>"}, the path escaped as JSON requires.
std::string engineConfig()
{
    const QJsonObject config{{"tmp_path", QDir::tempPath()}};
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

const QStringList &LLMInferenceEngine::requiredFiles()
{
    static const QStringList files = {"config.json", "llm.mnn", "llm.mnn.weight", "llm_config.json",
                                      "tokenizer.txt"};
    return files;
}

LLMInferenceEngine &LLMInferenceEngine::shared()
{
    static LLMInferenceEngine *instance = new LLMInferenceEngine();
    return *instance;
}

LLMInferenceEngine::LLMInferenceEngine(parlivo::LlmEngineFactory factory) : m_factory(std::move(factory)) {}

LLMInferenceEngine::~LLMInferenceEngine()
{
    std::lock_guard lock(m_mutex);
    m_llm.reset();
}

std::shared_ptr<parlivo::LlmEngine> LLMInferenceEngine::currentEngine() const
{
    std::lock_guard lock(m_mutex);
    return m_llm;
}

bool LLMInferenceEngine::isModelLoaded() const
{
    return currentEngine() != nullptr;
}

QString LLMInferenceEngine::modelDirectory() const
{
    std::lock_guard lock(m_mutex);
    return m_modelDir;
}

bool LLMInferenceEngine::loadModelFromDirectory(const QString &directory, LLMInferenceError *error)
{
    const QDir dir(directory);
    const QString configPath = dir.filePath("config.json");
    if (!QFileInfo::exists(configPath)) {
        setError(error, LLMInferenceError::MissingModelFile, "config.json not found in model directory");
        return false;
    }
    for (const QString &file : requiredFiles()) {
        if (!QFileInfo::exists(dir.filePath(file))) {
            log("Missing required file: " + file);
            setError(error, LLMInferenceError::MissingModelFile, "Missing required model file: " + file);
            return false;
        }
    }

    log("Loading model from config: " + configPath);
    {
        // The previous engine goes first, so two models are never in memory at once.
        std::lock_guard lock(m_mutex);
        m_llm.reset();
        m_modelDir.clear();
    }
    try {
        std::shared_ptr<parlivo::LlmEngine> llm = m_factory ? m_factory(configPath.toStdString()) : nullptr;
        if (!llm) {
            log("Failed to load model: no engine was created");
            setError(error, LLMInferenceError::LoadFailed, "Failed to load model");
            return false;
        }
        llm->setConfig(engineConfig());
        if (!llm->load()) {
            log("load() returned false");
            setError(error, LLMInferenceError::LoadFailed, "Model load returned failure");
            return false;
        }
        std::lock_guard lock(m_mutex);
        m_llm = std::move(llm);
        m_modelDir = directory;
    } catch (const std::exception &e) {
        log("Failed to load model: " + QString::fromUtf8(e.what()));
        setError(error, LLMInferenceError::LoadFailed, messageOf(e, "Failed to load model"));
        return false;
    } catch (...) {
        log("Failed to load model: unknown error");
        setError(error, LLMInferenceError::LoadFailed, "Failed to load model");
        return false;
    }
    log("Model loaded successfully from: " + directory);
    return true;
}

void LLMInferenceEngine::unloadModel()
{
    std::shared_ptr<parlivo::LlmEngine> released;
    {
        std::lock_guard lock(m_mutex);
        released.swap(m_llm);
        m_modelDir.clear();
    }
    released.reset();  // freed here unless a generation still holds it
    log("Model unloaded");
}

std::optional<QString> LLMInferenceEngine::generateWithPrompt(const QString &prompt, int maxTokens,
                                                              const TokenCallback &tokenCallback,
                                                              LLMInferenceError *error)
{
    const std::shared_ptr<parlivo::LlmEngine> llm = currentEngine();
    if (!llm) {
        setError(error, LLMInferenceError::ModelNotLoaded, "Model not loaded");
        return std::nullopt;
    }

    const std::string promptUtf8 = prompt.toStdString();
    QString reply;
    parlivo::Utf8PieceDecoder decoder;
    parlivo::LlmStreamBuffer buffer([&](const char *data, std::size_t length) {
        const std::optional<QString> piece = decoder.decode(data, length);
        if (!piece || piece->isEmpty())
            return;
        reply += *piece;
        if (tokenCallback)
            parlivo::postToMainThread([tokenCallback, text = *piece] { tokenCallback(text); });
    });
    std::ostream out(&buffer);
    const int limit = maxTokens >= 1 ? maxTokens : -1;

    try {
        llm->response(promptUtf8, out, "", limit);
    } catch (const std::exception &e) {
        log("Generation failed: " + QString::fromUtf8(e.what()));
        setError(error, LLMInferenceError::GenerationFailed, messageOf(e, "Generation failed"));
        return std::nullopt;
    } catch (...) {
        log("Generation failed: unknown error");
        setError(error, LLMInferenceError::GenerationFailed, "Generation failed");
        return std::nullopt;
    }
    return reply;
}

void LLMInferenceEngine::resetConversation()
{
    const std::shared_ptr<parlivo::LlmEngine> llm = currentEngine();
    if (!llm)
        return;
    try {
        llm->reset();
    } catch (const std::exception &e) {
        log("Conversation reset failed: " + QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        log("Conversation reset failed: unknown error");
        return;
    }
    log("Conversation reset");
}
