#include "settings/SpeechLanguage.h"

#include <QHashFunctions>

size_t qHash(const SpeechLanguage &l, size_t seed)
{
    return qHashMulti(seed, l.id, l.code, l.name, l.nativeName, l.countryCode);
}

const QList<SpeechLanguage> &supportedLanguages()
{
    struct Row
    {
        const char *id, *code, *name, *nativeName, *countryCode;
    };
    static const Row rows[] = {
        {"auto", "auto", "Auto-detect", "Auto-detect", "auto"},
        {"af", "af", "Afrikaans", "Afrikaans", "za"},
        {"sq", "sq", "Albanian", "Shqip", "al"},
        {"am", "am", "Amharic", "አማርኛ", "et"},
        {"ar", "ar", "Arabic", "العربية", "sa"},
        {"az", "az", "Azerbaijani", "Azərbaycan", "az"},
        {"eu", "eu", "Basque", "Euskera", "es"},
        {"be", "be", "Belarusian", "Беларуская", "by"},
        {"bn", "bn", "Bengali", "বাংলা", "bd"},
        {"bs", "bs", "Bosnian", "Bosanski", "ba"},
        {"bg", "bg", "Bulgarian", "Български", "bg"},
        {"my", "my", "Burmese", "မြန်မာ", "mm"},
        {"ca", "ca", "Catalan", "Català", "es"},
        {"zh", "zh", "Chinese (Simplified)", "中文 (简体)", "cn"},
        {"zh-TW", "zh-TW", "Chinese (Traditional)", "中文 (繁體)", "tw"},
        {"hr", "hr", "Croatian", "Hrvatski", "hr"},
        {"cs", "cs", "Czech", "Čeština", "cz"},
        {"da", "da", "Danish", "Dansk", "dk"},
        {"nl", "nl", "Dutch", "Nederlands", "nl"},
        {"en", "en", "English", "English", "us"},
        {"et", "et", "Estonian", "Eesti", "ee"},
        {"fa", "fa", "Persian", "فارسی", "ir"},
        {"fi", "fi", "Finnish", "Suomi", "fi"},
        {"fr", "fr", "French", "Français", "fr"},
        {"gl", "gl", "Galician", "Galego", "es"},
        {"ka", "ka", "Georgian", "ქართული", "ge"},
        {"de", "de", "German", "Deutsch", "de"},
        {"el", "el", "Greek", "Ελληνικά", "gr"},
        {"gu", "gu", "Gujarati", "ગુજરાતી", "in"},
        {"he", "he", "Hebrew", "עברית", "il"},
        {"hi", "hi", "Hindi", "हिन्दी", "in"},
        {"hu", "hu", "Hungarian", "Magyar", "hu"},
        {"is", "is", "Icelandic", "Íslenska", "is"},
        {"ga", "ga", "Irish", "Gaeilge", "ie"},
        {"it", "it", "Italian", "Italiano", "it"},
        {"ja", "ja", "Japanese", "日本語", "jp"},
        {"kn", "kn", "Kannada", "ಕನ್ನಡ", "in"},
        {"km", "km", "Khmer", "ខ្មែរ", "kh"},
        {"ko", "ko", "Korean", "한국어", "kr"},
        {"lo", "lo", "Lao", "ລາວ", "la"},
        {"lv", "lv", "Latvian", "Latviešu", "lv"},
        {"lt", "lt", "Lithuanian", "Lietuvių", "lt"},
        {"mk", "mk", "Macedonian", "Македонски", "mk"},
        {"ml", "ml", "Malayalam", "മലയാളം", "in"},
        {"mt", "mt", "Maltese", "Malti", "mt"},
        {"mr", "mr", "Marathi", "मराठी", "in"},
        {"ne", "ne", "Nepali", "नेपाली", "np"},
        {"no", "no", "Norwegian", "Norsk", "no"},
        {"pa", "pa", "Punjabi", "ਪੰਜਾਬੀ", "in"},
        {"pl", "pl", "Polish", "Polski", "pl"},
        {"pt", "pt", "Portuguese", "Português", "pt"},
        {"ro", "ro", "Romanian", "Română", "ro"},
        {"ru", "ru", "Russian", "Русский", "ru"},
        {"si", "si", "Sinhala", "සිංහල", "lk"},
        {"sk", "sk", "Slovak", "Slovenčina", "sk"},
        {"sl", "sl", "Slovenian", "Slovenščina", "si"},
        {"es", "es", "Spanish", "Español", "es"},
        {"sw", "sw", "Swahili", "Kiswahili", "ke"},
        {"sv", "sv", "Swedish", "Svenska", "se"},
        {"ta", "ta", "Tamil", "தமிழ்", "in"},
        {"te", "te", "Telugu", "తెలుగు", "in"},
        {"th", "th", "Thai", "ไทย", "th"},
        {"tr", "tr", "Turkish", "Türkçe", "tr"},
        {"uk", "uk", "Ukrainian", "Українська", "ua"},
        {"ur", "ur", "Urdu", "اردو", "pk"},
        {"vi", "vi", "Vietnamese", "Tiếng Việt", "vn"},
        {"cy", "cy", "Welsh", "Cymraeg", "gb"},
        {"zu", "zu", "Zulu", "IsiZulu", "za"},    };
    static const QList<SpeechLanguage> table = [] {
        QList<SpeechLanguage> list;
        for (const Row &r : rows)
            list.append({QString::fromUtf8(r.id), QString::fromUtf8(r.code), QString::fromUtf8(r.name),
                         QString::fromUtf8(r.nativeName), QString::fromUtf8(r.countryCode)});
        return list;
    }();
    return table;
}
