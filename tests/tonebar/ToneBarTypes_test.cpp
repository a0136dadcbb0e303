// Tones, their names, and the table of translation languages.
#include "llm/ToneOption.h"
#include "tonebar/TranslationLanguage.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace parlivo;

TEST(ToneOption, NamesInDeclarationOrderAndExactParsing)
{
    QStringList names;
    for (ToneOption tone : allToneOptions())
        names << rawValue(tone);
    EXPECT_EQ(names, QStringList({"Grammar", "Formal", "Social", "Casual", "Funny", "Polite"}));

    for (ToneOption tone : allToneOptions())
        EXPECT_EQ(toneOptionFromRawValue(rawValue(tone)), tone);
    for (const char *bad : {"grammar", "GRAMMAR", " Grammar", "Grammar ", "Social post", ""})
        EXPECT_FALSE(toneOptionFromRawValue(bad).has_value()) << bad;
}

TEST(TranslationLanguage, TableShape)
{
    const QList<TranslationLanguage> &languages = allLanguages();
    ASSERT_EQ(languages.size(), 70);
    EXPECT_EQ(languages.first(), (TranslationLanguage{"af", "af", "Afrikaans"}));
    EXPECT_EQ(languages.last(), (TranslationLanguage{"zu", "zu", "Zulu"}));
    EXPECT_EQ(languages.at(13), (TranslationLanguage{"zh-TW", "zh-TW", "Chinese (Traditional)"}));

    QSet<QString> codes;
    const QRegularExpression twoLetters("^[a-z]{2}$");
    for (qsizetype i = 0; i < languages.size(); ++i) {
        const TranslationLanguage &l = languages.at(i);
        EXPECT_EQ(l.id, l.code);
        EXPECT_TRUE(l.code == "zh-TW" || twoLetters.match(l.code).hasMatch()) << l.code.toStdString();
        EXPECT_NE(l.code, "auto");
        codes.insert(l.code);
        if (i > 0) {
            EXPECT_LT(languages.at(i - 1).name, l.name) << "sorted by English name";
        }
    }
    EXPECT_EQ(codes.size(), 70) << "codes are unique";
    for (const char *code : {"he", "no", "fa", "zh"})
        EXPECT_TRUE(codes.contains(code)) << code;
}

TEST(TranslationLanguage, DefaultIsEnglishAndEqualityTakesEveryField)
{
    EXPECT_EQ(defaultTargetLanguage(), (TranslationLanguage{"en", "en", "English"}));
    const TranslationLanguage a{"de", "de", "German"};
    EXPECT_NE(a, (TranslationLanguage{"de", "de", "Deutsch"}));
    EXPECT_NE(a, (TranslationLanguage{"x", "de", "German"}));
    EXPECT_EQ(qHash(a), qHash(TranslationLanguage{"de", "de", "German"}));
}
