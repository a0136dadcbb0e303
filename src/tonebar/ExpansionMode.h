#pragma once

// Which panel of the tone bar is open: none (the collapsed bar alone), rephrase or translate.
enum class ExpansionMode { none, rephrase, translate };
