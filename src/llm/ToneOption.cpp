#include "llm/ToneOption.h"

namespace parlivo {

QString rawValue(ToneOption tone)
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

std::optional<ToneOption> toneOptionFromRawValue(const QString &raw)
{
    for (ToneOption tone : allToneOptions())
        if (rawValue(tone) == raw)
            return tone;
    return std::nullopt;
}

const QList<ToneOption> &allToneOptions()
{
    static const QList<ToneOption> all = {ToneOption::grammar, ToneOption::formal, ToneOption::social,
                                          ToneOption::casual,  ToneOption::funny,  ToneOption::polite};
    return all;
}

}  // namespace parlivo
