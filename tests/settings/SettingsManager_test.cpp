#include "settings/SettingsManager.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SettingsManagerTest : public ::testing::Test
{
protected:
    QString storePath() const { return m_dir.path() + "/settings.ini"; }
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(storePath(), QSettings::IniFormat);
    }
    std::unique_ptr<SettingsManager> fresh() const { return std::make_unique<SettingsManager>(store()); }

    QTemporaryDir m_dir;
};

TEST_F(SettingsManagerTest, DefaultsWhenNothingIsStored)
{
    auto settings = fresh();
    EXPECT_EQ(settings->speechLanguageCode(), "auto");
    EXPECT_TRUE(settings->customDictionary().isEmpty());
    EXPECT_FALSE(settings->autoUploadEnabled());
    EXPECT_TRUE(settings->toneBarEnabled());
    EXPECT_FALSE(settings->useCloudAI());
    EXPECT_EQ(settings->currentLanguage().code, "auto");
    // Building writes nothing.
    EXPECT_TRUE(store()->allKeys().isEmpty());
}

TEST_F(SettingsManagerTest, EverySetPersistsForTheNextInstance)
{
    const QStringList dictionary = {"Parlivo", "a, b", "say \"hi\"", "東京", "Ærøskøbing", "it's; fine", "@x"};
    {
        auto settings = fresh();
        settings->setSpeechLanguageCode("zh-TW");
        settings->setCustomDictionary(dictionary);
        settings->setAutoUploadEnabled(true);
        settings->setToneBarEnabled(false);
        settings->setUseCloudAI(true);
    }
    auto reread = fresh();
    EXPECT_EQ(reread->speechLanguageCode(), "zh-TW");
    EXPECT_EQ(reread->customDictionary(), dictionary);
    EXPECT_TRUE(reread->autoUploadEnabled());
    EXPECT_FALSE(reread->toneBarEnabled());
    EXPECT_TRUE(reread->useCloudAI());
    EXPECT_EQ(reread->currentLanguage().name, "Chinese (Traditional)");
}

TEST_F(SettingsManagerTest, DictionaryEdgeShapesRoundTrip)
{
    for (const QStringList &words : {QStringList{}, QStringList{"one"}, QStringList{"with, comma"},
                                     QStringList{""}, QStringList{"", "x"}}) {
        fresh()->setCustomDictionary(words);
        EXPECT_EQ(fresh()->customDictionary(), words) << words.join('|').toStdString();
    }
}

TEST_F(SettingsManagerTest, ToneBarAbsentReadsTrueStoredFalseStaysFalse)
{
    EXPECT_TRUE(fresh()->toneBarEnabled());
    store()->setValue("toneBarEnabled", false);
    EXPECT_FALSE(fresh()->toneBarEnabled());
}

TEST_F(SettingsManagerTest, SettingTheSameValueStillWritesAndPublishes)
{
    auto settings = fresh();
    QSignalSpy spy(settings.get(), &SettingsManager::autoUploadEnabledChanged);
    settings->setAutoUploadEnabled(false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(store()->contains("autoUploadEnabled"));
}

TEST_F(SettingsManagerTest, WrongTypesReadAsAbsent)
{
    {
        auto s = store();
        s->setValue("speechLanguageCode", 42);
        s->setValue("customDictionary", QVariantList{1, 2});
    }
    auto settings = fresh();
    EXPECT_EQ(settings->speechLanguageCode(), "auto");
    EXPECT_TRUE(settings->customDictionary().isEmpty());
}

TEST_F(SettingsManagerTest, CurrentLanguageMatchesExactCodeOnly)
{
    struct Case
    {
        QString stored;
        QString expectedCode;
    };
    const Case cases[] = {{"en", "en"}, {"zh-TW", "zh-TW"}, {"zh-tw", "auto"}, {"EN", "auto"},
                          {"xx", "auto"}, {"", "auto"}};
    auto settings = fresh();
    for (const Case &c : cases) {
        settings->setSpeechLanguageCode(c.stored);
        EXPECT_EQ(settings->speechLanguageCode(), c.stored);  // the stored code stays as it is
        EXPECT_EQ(settings->currentLanguage().code, c.expectedCode) << c.stored.toStdString();
    }
}

TEST(SpeechLanguageTable, ShapeAndOrder)
{
    const auto &table = supportedLanguages();
    ASSERT_EQ(table.size(), 68);
    EXPECT_EQ(table[0].code, "auto");
    EXPECT_EQ(table[0].name, "Auto-detect");
    EXPECT_EQ(table[1].code, "af");
    EXPECT_EQ(table[2].code, "sq");
    EXPECT_EQ(table[14].code, "zh-TW");
    EXPECT_EQ(table[21].name, "Persian");  // after Estonian, as the table has it
    EXPECT_EQ(table[48].name, "Punjabi");
    EXPECT_EQ(table[67].code, "zu");
    EXPECT_EQ(table[35].nativeName, QString::fromUtf8("日本語"));
    QSet<QString> codes;
    QHash<QString, int> countries;
    for (const SpeechLanguage &l : table) {
        EXPECT_EQ(l.id, l.code);
        codes.insert(l.code);
        countries[l.countryCode]++;
    }
    EXPECT_EQ(codes.size(), 68);
    EXPECT_GT(countries["es"], 1);
    EXPECT_GT(countries["in"], 1);
    EXPECT_GT(countries["za"], 1);
}

}  // namespace
