#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

// A target language of translation: `code` goes to the server, `name` is shown and given to the local model.
struct TranslationLanguage
{
    QString id;
    QString code;
    QString name;

    bool operator==(const TranslationLanguage &other) const = default;
};

inline size_t qHash(const TranslationLanguage &language, size_t seed = 0) noexcept
{
    return qHashMulti(seed, language.id, language.code, language.name);
}

namespace parlivo {

// The 70 target languages, sorted by English name; `id` equals `code` in every entry.
const QList<TranslationLanguage> &allLanguages();

// The first entry with code "en", else the first entry.
TranslationLanguage defaultTargetLanguage();

}  // namespace parlivo
