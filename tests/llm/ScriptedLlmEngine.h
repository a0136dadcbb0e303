#pragma once

// A stand-in for the language-model engine: replies come from a script the test writes, piece by piece, and
// every call is recorded. One Script is shared by the factory and every engine it creates.

#include "llm/LlmEngine.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace scripted {

// Thrown by a script step that fails with something other than a std::exception.
struct NotAStdException
{
};

struct Reply
{
    enum class Ending { Normal, ThrowStd, ThrowOther };
    std::vector<std::string> pieces;  // written to the stream one by one, as bytes
    Ending ending = Ending::Normal;
    std::string message;  // what() of a ThrowStd ending

    static Reply text(std::vector<std::string> pieces) { return {std::move(pieces), Ending::Normal, {}}; }
    static Reply throwing(std::string message, std::vector<std::string> piecesBefore = {})
    {
        return {std::move(piecesBefore), Ending::ThrowStd, std::move(message)};
    }
    static Reply throwingOther() { return {{}, Ending::ThrowOther, {}}; }
};

struct Call
{
    std::string prompt;
    int maxNewTokens = 0;
    std::string endWith;
    QThread *thread = nullptr;
};

class Script
{
public:
    // What the factory and the engines do.
    enum class Failure { None, ThrowStd, ThrowOther, ReturnFalse, ReturnNull };
    Failure createFailure = Failure::None;     // in the factory
    Failure setConfigFailure = Failure::None;  // ThrowStd / ThrowOther only
    Failure loadFailure = Failure::None;       // ThrowStd / ThrowOther / ReturnFalse
    std::string failureMessage = "engine failure";
    std::chrono::milliseconds loadDelay{0};

    void queue(Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(reply));
    }
    // While held, a response() waits before writing (to queue work behind it, or to release under it).
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_wake.notify_all();
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> prompts() const
    {
        std::vector<std::string> out;
        for (const Call &c : calls())
            out.push_back(c.prompt);
        return out;
    }
    std::vector<std::string> configPaths() const
    {
        std::lock_guard lock(m_mutex);
        return m_configPaths;
    }
    std::vector<std::string> configs() const
    {
        std::lock_guard lock(m_mutex);
        return m_configs;
    }
    int resets() const { return m_resets; }
    int liveEngines() const { return m_live; }
    int responsesRunning() const { return m_running; }

    // Engine side.
    void recordCreate(const std::string &configPath)
    {
        std::lock_guard lock(m_mutex);
        m_configPaths.push_back(configPath);
    }
    void recordConfig(const std::string &json)
    {
        std::lock_guard lock(m_mutex);
        m_configs.push_back(json);
    }
    void fail(Failure failure)
    {
        if (failure == Failure::ThrowStd)
            throw std::runtime_error(failureMessage);
        if (failure == Failure::ThrowOther)
            throw NotAStdException{};
    }
    void respond(const std::string &prompt, std::ostream &out, const char *endWith, int maxNewTokens)
    {
        Reply reply = Reply::text({"ok"});
        {
            std::unique_lock lock(m_mutex);
            m_calls.push_back({prompt, maxNewTokens, endWith ? endWith : "<null>", QThread::currentThread()});
            ++m_running;
            m_wake.wait(lock, [this] { return !m_held; });
            if (!m_replies.empty()) {
                reply = std::move(m_replies.front());
                m_replies.pop_front();
            }
        }
        struct Done
        {
            std::atomic<int> &running;
            ~Done() { --running; }
        } done{m_running};
        for (const std::string &piece : reply.pieces)
            out.write(piece.data(), std::streamsize(piece.size()));
        if (reply.ending == Reply::Ending::ThrowStd)
            throw std::runtime_error(reply.message);
        if (reply.ending == Reply::Ending::ThrowOther)
            throw NotAStdException{};
    }
    void recordReset() { ++m_resets; }
    void engineCreated() { ++m_live; }
    void engineDestroyed() { --m_live; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false;
    std::deque<Reply> m_replies;
    std::vector<Call> m_calls;
    std::vector<std::string> m_configPaths;
    std::vector<std::string> m_configs;
    std::atomic<int> m_resets{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_live{0};
};

class Engine : public parlivo::LlmEngine
{
public:
    explicit Engine(std::shared_ptr<Script> script) : m_script(std::move(script)) { m_script->engineCreated(); }
    ~Engine() override { m_script->engineDestroyed(); }

    bool setConfig(const std::string &json) override
    {
        m_script->recordConfig(json);
        m_script->fail(m_script->setConfigFailure);
        return true;
    }
    bool load() override
    {
        std::this_thread::sleep_for(m_script->loadDelay);
        m_script->fail(m_script->loadFailure);
        return m_script->loadFailure != Script::Failure::ReturnFalse;
    }
    void response(const std::string &prompt, std::ostream &out, const char *endWith, int maxNewTokens) override
    {
        m_script->respond(prompt, out, endWith, maxNewTokens);
    }
    void reset() override { m_script->recordReset(); }

private:
    std::shared_ptr<Script> m_script;
};

// Creates scripted engines following `script`.
inline parlivo::LlmEngineFactory factory(std::shared_ptr<Script> script)
{
    return [script](const std::string &configPath) -> std::unique_ptr<parlivo::LlmEngine> {
        script->recordCreate(configPath);
        script->fail(script->createFailure);
        if (script->createFailure == Script::Failure::ReturnNull)
            return nullptr;
        return std::make_unique<Engine>(script);
    };
}

// A folder holding the model's five files (empty files: the scripted engine reads none of them).
inline void writeModelFiles(const QString &dir, const QStringList &names = {"config.json", "llm_config.json", "llm.mnn",
                                                                             "llm.mnn.weight", "tokenizer.txt"})
{
    QDir().mkpath(dir);
    for (const QString &name : names) {
        QFile f(QDir(dir).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
}

}  // namespace scripted
