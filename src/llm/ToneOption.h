#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The six tones a dictated text can be rewritten in, in display order.
enum class ToneOption { grammar, formal, social, casual, funny, polite };

namespace parlivo {

// "Grammar", "Formal", "Social", "Casual", "Funny", "Polite": the name shown and logged.
QString rawValue(ToneOption tone);
// The tone with this exact raw value; none for any other text.
std::optional<ToneOption> toneOptionFromRawValue(const QString &raw);
// The six tones in declaration order.
const QList<ToneOption> &allToneOptions();

}  // namespace parlivo

inline size_t qHash(ToneOption tone, size_t seed = 0) noexcept
{
    return qHash(parlivo::rawValue(tone), seed);
}
