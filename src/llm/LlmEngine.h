#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace parlivo {

// One language-model engine instance: what the bridge (LLMInferenceEngine) needs of an inference library.
// Any operation may throw; the bridge catches everything at its boundary.
class LlmEngine
{
public:
    virtual ~LlmEngine() = default;

    // A JSON object text with runtime settings (the bridge passes {"tmp_path":"<dir>"}).
    virtual bool setConfig(const std::string &json) = 0;
    // Loads the model's files; true when the model is ready to generate.
    virtual bool load() = 0;
    // Generates the reply to `prompt` (the engine applies the model's chat template), writing the decoded text
    // into `out` piece by piece, and returns when done. endWith is written after the reply; maxNewTokens < 0
    // means the engine's own limit.
    virtual void response(const std::string &prompt, std::ostream &out, const char *endWith, int maxNewTokens) = 0;
    // Forgets the conversation so far.
    virtual void reset() = 0;
};

// Creates an engine for the model whose runtime configuration is at configPath (the model folder's
// "config.json"). May throw or return null.
using LlmEngineFactory = std::function<std::unique_ptr<LlmEngine>(const std::string &configPath)>;

// The backend this build was compiled with: MNN when CMake found it; otherwise a factory that throws
// "No language-model engine is available in this build".
LlmEngineFactory defaultLlmEngineFactory();

// Whether this build was compiled with a language-model engine (MNN).
bool buildHasLlmEngine();

}  // namespace parlivo
