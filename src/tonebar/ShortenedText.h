#pragma once

#include <QString>

namespace parlivo {

// A reply shown in the tone bar: its first `maxCharacters` user-perceived characters followed by "..." when
// there is more, else the whole text. Only the start of the text is looked at, so neither the cost nor the
// shown text grows with the reply.
QString shortenedText(const QString &text, int maxCharacters);

}  // namespace parlivo
