// Built only when CMake finds MNN (headers with llm/llm.hpp and the library); see CMakeLists.txt.
#ifdef PARLIVO_HAVE_MNN

#include "llm/MnnLlmEngine.h"

#include <llm/llm.hpp>

#include <stdexcept>

namespace parlivo {

namespace {

class MnnLlmEngine final : public LlmEngine
{
public:
    explicit MnnLlmEngine(MNN::Transformer::Llm *llm) : m_llm(llm) {}

    bool setConfig(const std::string &json) override { return m_llm->set_config(json); }
    bool load() override { return m_llm->load(); }
    void response(const std::string &prompt, std::ostream &out, const char *endWith, int maxNewTokens) override
    {
        m_llm->response(prompt, &out, endWith, maxNewTokens);
    }
    void reset() override { m_llm->reset(); }

private:
    std::unique_ptr<MNN::Transformer::Llm> m_llm;
};

}  // namespace

std::unique_ptr<LlmEngine> createMnnLlmEngine(const std::string &configPath)
{
    MNN::Transformer::Llm *llm = MNN::Transformer::Llm::createLLM(configPath);
    if (!llm)
        throw std::runtime_error("MNN could not create an engine for " + configPath);
    return std::make_unique<MnnLlmEngine>(llm);
}

}  // namespace parlivo

#endif
