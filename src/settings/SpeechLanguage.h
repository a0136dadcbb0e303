#pragma once

#include <QList>
#include <QString>

// One entry of the speech-language table: the language handed to the transcriber.
struct SpeechLanguage
{
    QString id;           // equal to code
    QString code;         // "auto", a two-letter code, or "zh-TW"
    QString name;         // English name
    QString nativeName;   // name in the language itself
    QString countryCode;  // lower-case ISO 3166-1 alpha-2 region for a flag; "auto" for auto-detect

    bool operator==(const SpeechLanguage &) const = default;
};

size_t qHash(const SpeechLanguage &language, size_t seed = 0);

// The fixed table of 68 languages, "auto" first.
const QList<SpeechLanguage> &supportedLanguages();
