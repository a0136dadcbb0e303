#pragma once

#ifdef PARLIVO_HAVE_MNN

#include "llm/LlmEngine.h"

namespace parlivo {

// An LlmEngine over MNN's LLM runtime (MNN::Transformer::Llm), created from the model's "config.json".
std::unique_ptr<LlmEngine> createMnnLlmEngine(const std::string &configPath);

}  // namespace parlivo

#endif
