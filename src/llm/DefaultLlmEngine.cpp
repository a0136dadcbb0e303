#include "llm/LlmEngine.h"

#include <stdexcept>

#ifdef PARLIVO_HAVE_MNN
#include "llm/MnnLlmEngine.h"
#endif

namespace parlivo {

LlmEngineFactory defaultLlmEngineFactory()
{
#ifdef PARLIVO_HAVE_MNN
    return [](const std::string &configPath) { return createMnnLlmEngine(configPath); };
#else
    return [](const std::string &) -> std::unique_ptr<LlmEngine> {
        throw std::runtime_error("No language-model engine is available in this build");
    };
#endif
}

bool buildHasLlmEngine()
{
#ifdef PARLIVO_HAVE_MNN
    return true;
#else
    return false;
#endif
}

}  // namespace parlivo
