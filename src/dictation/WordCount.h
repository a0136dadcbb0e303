#pragma once

#include <QString>

namespace parlivo {

// Number of words in `text`, split at Unicode word boundaries; spaces, punctuation and symbols are no
// words. Scripts written without spaces count by the boundaries Qt finds (one per ideograph for Han).
int countWords(const QString &text);

}  // namespace parlivo
