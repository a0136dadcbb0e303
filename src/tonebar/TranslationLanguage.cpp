#include "tonebar/TranslationLanguage.h"

namespace parlivo {

const QList<TranslationLanguage> &allLanguages()
{
    static const QList<TranslationLanguage> languages = {
        {"af", "af", "Afrikaans"},
        {"sq", "sq", "Albanian"},
        {"am", "am", "Amharic"},
        {"ar", "ar", "Arabic"},
        {"az", "az", "Azerbaijani"},
        {"eu", "eu", "Basque"},
        {"be", "be", "Belarusian"},
        {"bn", "bn", "Bengali"},
        {"bs", "bs", "Bosnian"},
        {"bg", "bg", "Bulgarian"},
        {"my", "my", "Burmese"},
        {"ca", "ca", "Catalan"},
        {"zh", "zh", "Chinese (Simplified)"},
        {"zh-TW", "zh-TW", "Chinese (Traditional)"},
        {"hr", "hr", "Croatian"},
        {"cs", "cs", "Czech"},
        {"da", "da", "Danish"},
        {"nl", "nl", "Dutch"},
        {"en", "en", "English"},
        {"et", "et", "Estonian"},
        {"fi", "fi", "Finnish"},
        {"fr", "fr", "French"},
        {"gl", "gl", "Galician"},
        {"ka", "ka", "Georgian"},
        {"de", "de", "German"},
        {"el", "el", "Greek"},
        {"gu", "gu", "Gujarati"},
        {"he", "he", "Hebrew"},
        {"hi", "hi", "Hindi"},
        {"hu", "hu", "Hungarian"},
        {"is", "is", "Icelandic"},
        {"id", "id", "Indonesian"},
        {"ga", "ga", "Irish"},
        {"it", "it", "Italian"},
        {"ja", "ja", "Japanese"},
        {"kn", "kn", "Kannada"},
        {"km", "km", "Khmer"},
        {"ko", "ko", "Korean"},
        {"lo", "lo", "Lao"},
        {"lv", "lv", "Latvian"},
        {"lt", "lt", "Lithuanian"},
        {"mk", "mk", "Macedonian"},
        {"ms", "ms", "Malay"},
        {"ml", "ml", "Malayalam"},
        {"mt", "mt", "Maltese"},
        {"mr", "mr", "Marathi"},
        {"ne", "ne", "Nepali"},
        {"no", "no", "Norwegian"},
        {"fa", "fa", "Persian"},
        {"pl", "pl", "Polish"},
        {"pt", "pt", "Portuguese"},
        {"pa", "pa", "Punjabi"},
        {"ro", "ro", "Romanian"},
        {"ru", "ru", "Russian"},
        {"sr", "sr", "Serbian"},
        {"si", "si", "Sinhala"},
        {"sk", "sk", "Slovak"},
        {"sl", "sl", "Slovenian"},
        {"es", "es", "Spanish"},
        {"sw", "sw", "Swahili"},
        {"sv", "sv", "Swedish"},
        {"ta", "ta", "Tamil"},
        {"te", "te", "Telugu"},
        {"th", "th", "Thai"},
        {"tr", "tr", "Turkish"},
        {"uk", "uk", "Ukrainian"},
        {"ur", "ur", "Urdu"},
        {"vi", "vi", "Vietnamese"},
        {"cy", "cy", "Welsh"},
        {"zu", "zu", "Zulu"},
    };
    return languages;
}

TranslationLanguage defaultTargetLanguage()
{
    const QList<TranslationLanguage> &languages = allLanguages();
    for (const TranslationLanguage &language : languages)
        if (language.code == QLatin1String("en"))
            return language;
    return languages.value(0);
}

}  // namespace parlivo
