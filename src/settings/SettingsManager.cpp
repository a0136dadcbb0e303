#include "settings/SettingsManager.h"

#include <QMutexLocker>

namespace {

QString readString(const QSettings &s, const QString &key, const QString &fallback)
{
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

QStringList readStringList(const QSettings &s, const QString &key)
{
    const QVariant v = s.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &item : v.toList()) {
            if (item.typeId() != QMetaType::QString)
                return {};
            out << item.toString();
        }
        return out;
    }
    // A one-element list reads back from an INI file as a plain string.
    if (v.typeId() == QMetaType::QString)
        return {v.toString()};
    return {};
}

bool readBool(const QSettings &s, const QString &key, bool fallback)
{
    return s.contains(key) ? s.value(key).toBool() : fallback;
}

}  // namespace

SettingsManager &SettingsManager::shared()
{
    static SettingsManager *instance = new SettingsManager(std::make_unique<QSettings>("Parlivo", "Parlivo"));
    return *instance;
}

SettingsManager::SettingsManager(std::unique_ptr<QSettings> store, QObject *parent)
    : QObject(parent), m_defaults(std::move(store))
{
    m_speechLanguageCode = readString(*m_defaults, "speechLanguageCode", "auto");
    m_customDictionary = readStringList(*m_defaults, "customDictionary");
    m_autoUploadEnabled = readBool(*m_defaults, "autoUploadEnabled", false);
    m_toneBarEnabled = readBool(*m_defaults, "toneBarEnabled", true);
    m_useCloudAI = readBool(*m_defaults, "useCloudAI", false);
}

QString SettingsManager::speechLanguageCode() const
{
    QMutexLocker lock(&m_languageMutex);
    return m_speechLanguageCode;
}

void SettingsManager::write(const QString &key, const QVariant &value)
{
    m_defaults->setValue(key, value);
    m_defaults->sync();
}

void SettingsManager::setSpeechLanguageCode(const QString &code)
{
    {
        QMutexLocker lock(&m_languageMutex);
        m_speechLanguageCode = code;
    }
    emit speechLanguageCodeChanged();
    write("speechLanguageCode", code);
}

void SettingsManager::setCustomDictionary(const QStringList &words)
{
    m_customDictionary = words;
    emit customDictionaryChanged();
    write("customDictionary", words);
}

void SettingsManager::setAutoUploadEnabled(bool enabled)
{
    m_autoUploadEnabled = enabled;
    emit autoUploadEnabledChanged();
    write("autoUploadEnabled", enabled);
}

void SettingsManager::setToneBarEnabled(bool enabled)
{
    m_toneBarEnabled = enabled;
    emit toneBarEnabledChanged();
    write("toneBarEnabled", enabled);
}

void SettingsManager::setUseCloudAI(bool enabled)
{
    m_useCloudAI = enabled;
    emit useCloudAIChanged();
    write("useCloudAI", enabled);
}

SpeechLanguage SettingsManager::currentLanguage() const
{
    const QString code = speechLanguageCode();
    for (const SpeechLanguage &language : supportedLanguages())
        if (language.code == code)
            return language;
    return supportedLanguages().first();
}
