#include "dictation/ForeignCaptions.h"

#include "dictation/Lexicon.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace transcription {

namespace {

// How a caption word serves in a caption.
enum class Role {
    sound,   // a sound by itself: "música", "risas", "tose", "hablando"
    filler,  // what makes it, how it sounds or what it does: "perro", "suave", "fondo", "läuft"
    joiner,  // joins two of the others, never at an end: "de", "y", "che"
};

// The caption words of one language: whisper's most frequent captions (music, laughter, applause, silence,
// noise, speech, the body's sounds, animals, the weather, the phone) in their usual forms.
struct Language
{
    const char *code;
    std::initializer_list<const char *> sounds;
    std::initializer_list<const char *> fillers;
    std::initializer_list<const char *> joiners;
    bool compounds = false;  // a word ending in a sound word is one ("hundegebell", "hintergrundmusik")
};

const Language kLanguages[] = {
    {"es",
     {"música", "musica", "risa", "risas", "risitas", "carcajadas", "aplauso", "aplausos", "silencio", "ruido",
      "ruidos", "sonido", "sonidos", "tos", "tose", "toses", "tosiendo", "suspiro", "suspiros", "suspira",
      "suspirando", "llanto", "llora", "llorando", "ladrido", "ladridos", "ladra", "ladrando", "trueno", "truenos",
      "lluvia", "timbre", "hablando", "grito", "gritos", "gritando", "aplaudiendo", "riendo", "ríe", "canto",
      "cantando", "silbido", "silbidos", "silba", "silbando", "bocina", "sirena", "sirenas", "estornudo",
      "estornuda", "jadeo", "gemido", "gemidos", "murmullo", "murmullos", "susurro", "susurros", "susurrando",
      "ovación", "vítores", "golpe", "golpes", "zumbido", "pitido", "pitidos", "campanas", "disparo", "disparos",
      "explosión", "pasos", "maullido", "maullidos", "viento", "balbuceo", "aclara", "carraspeo", "inaudible"},
     {"perro", "perros", "bebé", "niño", "niños", "gente", "público", "multitud", "teléfono", "puerta", "coche",
      "gato", "pájaros", "fondo", "suave", "animada", "alegre", "triste", "fuerte", "lejano", "lejana", "dramática",
      "tranquila", "instrumental", "intensa", "épica", "clásica", "inglés", "idioma", "extranjero", "otro",
      "garganta", "suena", "sonando"},
     {"de", "del", "en", "y", "la", "el", "los", "las"}},
    {"fr",
     {"musique", "rire", "rires", "rit", "applaudissements", "applaudit", "silence", "bruit", "bruits", "toux",
      "tousse", "soupir", "soupirs", "soupire", "pleurs", "pleure", "aboiement", "aboiements", "aboie", "tonnerre",
      "pluie", "sonnerie", "sonne", "parle", "cris", "crie", "chant", "chante", "sifflement", "sifflements",
      "siffle", "sifflets", "klaxon", "sirène", "sirènes", "éternuement", "éternue", "halètement", "gémissement",
      "gémissements", "murmure", "murmures", "chuchotement", "chuchotements", "chuchote", "acclamations",
      "ovation", "bourdonnement", "bip", "bips", "cloches", "vent", "explosion", "pas", "reniflement", "renifle",
      "miaulement", "ricanement", "gloussement", "inaudible"},
     {"chien", "chiens", "bébé", "enfant", "enfants", "foule", "public", "téléphone", "porte", "voiture", "chat",
      "oiseaux", "douce", "doux", "joyeuse", "triste", "forte", "fort", "lointain", "lointaine", "dramatique",
      "calme", "instrumentale", "fond", "entraînante", "légère", "inquiétante", "anglais", "langue", "étrangère",
      "gorge"},
     {"de", "du", "des", "d", "la", "le", "les", "et", "en"}},
    {"de",
     {"musik", "gelächter", "lachen", "lacht", "applaus", "beifall", "stille", "schweigen", "geräusch",
      "geräusche", "lärm", "husten", "hustet", "seufzen", "seufzt", "seufzer", "weinen", "weint", "gebell",
      "bellen", "bellt", "donner", "regen", "klingeln", "klingelt", "läuten", "läutet", "sprechen", "spricht",
      "schreie", "schreit", "schreien", "gesang", "singt", "pfeifen", "pfeift", "hupe", "hupen", "sirene",
      "sirenen", "niesen", "niest", "keuchen", "stöhnen", "stöhnt", "murmeln", "gemurmel", "flüstern", "flüstert",
      "jubel", "jubeln", "klopfen", "klopft", "summen", "piepen", "piept", "glocken", "wind", "schuss", "schüsse",
      "explosion", "schritte", "kichern", "kichert", "räuspern", "räuspert", "unverständlich"},
     {"hund", "hunde", "baby", "kind", "kinder", "menge", "publikum", "telefon", "tür", "auto", "katze", "vögel",
      "leise", "laute", "lauter", "laut", "fröhliche", "traurige", "ruhige", "dramatische", "sanfte", "spannende",
      "hintergrund", "entfernt", "entfernte", "läuft", "spielt", "englisch", "sprache", "fremde", "fremder", "sich"},
     {"im", "der", "die", "das", "des", "und", "in", "von"},
     true},
    {"pt",
     {"música", "musica", "risos", "riso", "risada", "risadas", "aplausos", "aplauso", "silêncio", "ruído",
      "ruídos", "barulho", "tosse", "tossindo", "suspiro", "suspiros", "suspira", "choro", "chorando", "latido",
      "latidos", "latindo", "late", "trovão", "trovões", "trovoada", "chuva", "toque", "campainha", "som",
      "falando", "grito", "gritos", "gritando", "canto", "cantando", "assobio", "assobios", "buzina", "sirene",
      "sirenes", "espirro", "gemido", "gemidos", "murmúrio", "murmúrios", "sussurro", "sussurros", "aplaudindo",
      "rindo", "passos", "vento", "tiro", "tiros", "explosão", "miado", "inaudível"},
     {"cachorro", "cão", "bebê", "bebé", "criança", "crianças", "pessoas", "multidão", "público", "telefone",
      "porta", "carro", "gato", "pássaros", "suave", "animada", "alegre", "triste", "alta", "distante",
      "dramática", "calma", "tensa", "instrumental", "fundo", "inglês", "língua", "estrangeira", "tocando"},
     {"de", "do", "da", "e", "ao", "em", "no", "na"}},
    {"it",
     {"musica", "risate", "risata", "ride", "ridono", "applausi", "applauso", "silenzio", "rumore", "rumori",
      "tosse", "tossisce", "sospiro", "sospiri", "sospira", "pianto", "piange", "abbaio", "abbaia", "abbaiare",
      "tuono", "tuoni", "pioggia", "squillo", "suono", "parla", "parlando", "grida", "urla", "canto", "canta",
      "fischio", "fischi", "clacson", "sirena", "sirene", "starnuto", "gemito", "gemiti", "mormorio", "sussurro",
      "sussurri", "applaudono", "passi", "vento", "spari", "sparo", "esplosione", "inudibile"},
     {"cane", "cani", "bambino", "bambini", "folla", "pubblico", "telefono", "porta", "macchina", "gatto",
      "uccelli", "dolce", "allegra", "triste", "forte", "lontano", "lontana", "drammatica", "calma", "sottofondo",
      "inglese", "lingua", "straniera", "suona"},
     {"di", "del", "che", "e", "in"}},
    {"ru",
     {"музыка", "музыки", "смех", "смеётся", "смеется", "аплодисменты", "тишина", "шум", "кашель", "кашляет",
      "вздох", "вздыхает", "плач", "плачет", "лай", "лает", "гром", "дождь", "звонок", "звонит", "говорит",
      "крики", "кричит", "пение", "поёт", "свист", "гудок", "сирена", "чихание", "чихает", "стон", "шёпот",
      "шепот", "шепчет", "овации", "стук", "стучит", "жужжание", "шаги", "ветер", "выстрел", "выстрелы", "взрыв",
      "неразборчиво"},
     {"собаки", "собака", "ребёнка", "ребенка", "ребенок", "детей", "люди", "толпа", "телефона", "телефон",
      "дверь", "машина", "кошка", "птицы", "тихая", "тихий", "весёлая", "веселая", "грустная", "громкая",
      "громкий", "спокойная", "фоновая", "драматичная", "напряжённая", "играет", "английском", "языке"},
     {"и", "в", "на"}},
    {"zh",
     {"音乐", "音樂", "笑声", "笑聲", "笑", "掌声", "掌聲", "鼓掌", "安静", "沉默", "寂静", "噪音", "噪声",
      "咳嗽", "叹气", "嘆氣", "叹息", "哭声", "哭聲", "哭", "狗叫", "叫声", "吠叫", "雷声", "雷聲", "雨声",
      "铃声", "鈴聲", "声音", "聲音", "说话", "說話", "尖叫", "喊叫", "歌声", "唱歌", "口哨", "喇叭", "警笛",
      "喷嚏", "打喷嚏", "呻吟", "低语", "欢呼", "歡呼", "敲门", "脚步声", "腳步聲", "风声", "枪声", "爆炸",
      "爆炸声"},
     {"狗", "婴儿", "嬰兒", "孩子", "人群", "观众", "觀眾", "电话", "電話", "门", "車", "车", "猫", "鸟",
      "背景", "轻柔", "轻松", "欢快", "悲伤", "紧张", "柔和", "激昂"},
     {"的"}},
    {"ja",
     {"音楽", "笑い", "笑い声", "笑", "拍手", "沈黙", "静寂", "無音", "雑音", "ノイズ", "咳", "咳払い", "せき",
      "ため息", "泣き声", "鳴き声", "吠える", "雷", "雷鳴", "雨音", "着信音", "ベル", "音", "話し声", "叫び声",
      "悲鳴", "歌声", "口笛", "クラクション", "サイレン", "くしゃみ", "うめき声", "ささやき", "歓声", "ノック",
      "足音", "銃声", "爆発音", "効果音", "いびき"},
     {"犬", "赤ちゃん", "子供", "群衆", "観客", "猫", "鳥", "ドア", "電話", "静かな", "明るい", "悲しい",
      "穏やかな", "激しい", "背景", "軽快な", "雨", "風"},
     {"の", "と"}},
    {"ar",
     {"موسيقى", "موسيقي", "ضحك", "تصفيق", "صمت", "ضجيج", "سعال", "تنهد", "بكاء", "نباح", "رعد", "مطر"},
     {"هادئة", "خلفية", "صاخبة"},
     {}},
};

struct Vocabulary
{
    QHash<QString, Role> roles;
    QList<QString> compoundEnds;  // sound words a compound may end in, longest first
    qsizetype longest = 0;        // characters of the longest word, for text written without spaces
};

void add(Vocabulary &vocabulary, const Language &language)
{
    const auto put = [&](std::initializer_list<const char *> words, Role role) {
        for (const char *word : words) {
            const QString text = QString::fromUtf8(word);
            // A word that is a sound in one language stays one where it is also a filler in another.
            if (!vocabulary.roles.contains(text) || role == Role::sound)
                vocabulary.roles.insert(text, role);
            vocabulary.longest = std::max(vocabulary.longest, text.size());
            if (language.compounds && role == Role::sound && text.size() >= 4)
                vocabulary.compoundEnds << text;
        }
    };
    put(language.joiners, Role::joiner);
    put(language.fillers, Role::filler);
    put(language.sounds, Role::sound);
}

// The caption words of `code`, or of every language for "auto" or an empty code.
const Vocabulary *vocabularyOf(QStringView code)
{
    static const QHash<QString, Vocabulary> byLanguage = [] {
        QHash<QString, Vocabulary> map;
        Vocabulary all;
        for (const Language &language : kLanguages) {
            add(map[QString::fromLatin1(language.code)], language);
            add(all, language);
        }
        map.insert(QString(), all);
        for (Vocabulary &vocabulary : map) {
            std::sort(vocabulary.compoundEnds.begin(), vocabulary.compoundEnds.end(),
                      [](const QString &a, const QString &b) { return a.size() > b.size(); });
        }
        return map;
    }();
    QString key = code.toString().toLower();
    if (const qsizetype dash = key.indexOf(u'-'); dash >= 0)
        key.truncate(dash);
    if (key == QLatin1String("auto"))
        key.clear();
    const auto found = byLanguage.constFind(key);
    return found == byLanguage.cend() ? nullptr : &*found;
}

std::optional<Role> roleOf(const Vocabulary &vocabulary, const QString &word)
{
    if (const auto found = vocabulary.roles.constFind(word); found != vocabulary.roles.cend())
        return *found;
    for (const QString &end : vocabulary.compoundEnds) {
        if (word.size() > end.size() + 2 && word.endsWith(end))
            return Role::sound;  // "hundegebell", "hintergrundmusik"
    }
    return std::nullopt;
}

bool isWrittenWithoutSpaces(QChar c)
{
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return true;
    default:
        return false;
    }
}

// The words of a text written without spaces, read as the longest caption words from its start; nothing when
// some part of it is no caption word.
QStringList wordsWithoutSpaces(const QString &text, const Vocabulary &vocabulary)
{
    QStringList words;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype length = std::min(vocabulary.longest, text.size() - at);
        while (length > 0 && !vocabulary.roles.contains(text.mid(at, length)))
            --length;
        if (length == 0)
            return {};
        words << text.mid(at, length);
        at += length;
    }
    return words;
}

constexpr int kMaxCaptionWords = 6;

}  // namespace

bool isForeignCaption(const QString &words, QStringView language, const Lexicon *english)
{
    const Vocabulary *vocabulary = vocabularyOf(language);
    if (!vocabulary)
        return false;
    QString text = words.trimmed().toLower();
    while (text.endsWith(u'.') || text.endsWith(u'\u3002'))
        text.chop(1);
    static const QRegularExpression separators(QStringLiteral("[\\s\\-'\u2019]+"));
    QStringList list;
    for (const QString &token : text.split(separators, Qt::SkipEmptyParts)) {
        if (std::any_of(token.cbegin(), token.cend(), isWrittenWithoutSpaces)) {
            const QStringList parts = wordsWithoutSpaces(token, *vocabulary);
            if (parts.isEmpty())
                return false;
            list << parts;
        } else {
            list << token;
        }
    }
    const bool anyLanguage = vocabularyOf({}) == vocabulary;
    if (list.isEmpty() || list.size() > kMaxCaptionWords)
        return false;
    bool sound = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::optional<Role> role = roleOf(*vocabulary, list.at(i));
        if (!role || (*role == Role::joiner && (i == 0 || i + 1 == list.size())))
            return false;
        // For any language, an English word ("late", "ride") is that word; without the English lexicon to tell,
        // only a word English doesn't spell so ("música", "смех") counts.
        const bool maybeEnglish = anyLanguage
                              && (english ? english->facts(list.at(i)).known
                                          : std::all_of(list.at(i).cbegin(), list.at(i).cend(),
                                                        [](QChar c) { return c.unicode() < 0x80; }));
        if (*role == Role::sound && !maybeEnglish)
            sound = true;
    }
    return sound;
}

}  // namespace transcription
