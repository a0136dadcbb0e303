#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The six tones a dictated text can be rewritten in.
enum class ToneOption { grammar, formal, social, casual, funny, polite };

namespace parlivo {

// The six tones in declaration order.
inline const QList<ToneOption> &allToneOptions()
{
    static const QList<ToneOption> all = {ToneOption::grammar, ToneOption::formal, ToneOption::social,
                                          ToneOption::casual,  ToneOption::funny,  ToneOption::polite};
    return all;
}

// The tone's name, shown to the user and written in log lines (never translated).
inline QString rawValue(ToneOption tone)
{
    switch (tone) {
    case ToneOption::grammar: return QStringLiteral("Grammar");
    case ToneOption::formal: return QStringLiteral("Formal");
    case ToneOption::social: return QStringLiteral("Social");
    case ToneOption::casual: return QStringLiteral("Casual");
    case ToneOption::funny: return QStringLiteral("Funny");
    case ToneOption::polite: return QStringLiteral("Polite");
    }
    return {};
}

// The tone whose name is exactly `name` (case-sensitive, untrimmed).
inline std::optional<ToneOption> toneOptionFromRawValue(const QString &name)
{
    for (ToneOption tone : allToneOptions())
        if (rawValue(tone) == name)
            return tone;
    return std::nullopt;
}

}  // namespace parlivo

// Tones hash by their name.
inline size_t qHash(ToneOption tone, size_t seed = 0) noexcept
{
    return qHash(parlivo::rawValue(tone), seed);
}
