#pragma once

#include "settings/SpeechLanguage.h"

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QStringList>

#include <memory>

// The user's preferences, each kept in the settings store under its own key and published on change.
// Every set writes its key and syncs at once, also when the value did not change.
class SettingsManager : public QObject
{
    Q_OBJECT
public:
    // The store of the app (organisation and application "Parlivo").
    static SettingsManager &shared();

    // Reads the five keys from `store` (owned). Nothing is written while building.
    explicit SettingsManager(std::unique_ptr<QSettings> store, QObject *parent = nullptr);

    // Safe to call from any thread (the transcriber reads it off the main thread).
    QString speechLanguageCode() const;
    QStringList customDictionary() const { return m_customDictionary; }
    bool autoUploadEnabled() const { return m_autoUploadEnabled; }
    bool toneBarEnabled() const { return m_toneBarEnabled; }
    bool useCloudAI() const { return m_useCloudAI; }

    void setSpeechLanguageCode(const QString &code);
    void setCustomDictionary(const QStringList &words);
    void setAutoUploadEnabled(bool enabled);
    void setToneBarEnabled(bool enabled);
    void setUseCloudAI(bool enabled);

    // The entry whose code equals speechLanguageCode exactly; the auto-detect entry when none does.
    SpeechLanguage currentLanguage() const;

signals:
    void speechLanguageCodeChanged();
    void customDictionaryChanged();
    void autoUploadEnabledChanged();
    void toneBarEnabledChanged();
    void useCloudAIChanged();

private:
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_defaults;
    mutable QMutex m_languageMutex;
    QString m_speechLanguageCode;
    QStringList m_customDictionary;
    bool m_autoUploadEnabled = false;
    bool m_toneBarEnabled = true;
    bool m_useCloudAI = false;
};
