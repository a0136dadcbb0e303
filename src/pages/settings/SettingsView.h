#pragma once

#include "llm/LlmEngine.h"

#include "pages/settings/CustomDictionarySheet.h"
#include "pages/settings/SpeechLanguagePicker.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AIModelSettingsSection;
class LocalLLMService;
class ModelDownloadManager;
class PermissionHelper;
class PermissionRow;
class SettingsManager;
class SettingsRow;
class SettingsToggleRow;

namespace parlivo {

// Subtitle of the "Custom Dictionary" row.
QString dictionarySummary(qsizetype count);

}  // namespace parlivo

// The settings page: speech language, tone bar, custom dictionary and automatic upload, the two permissions
// with a way to open the desktop's settings for them, and the on-device model. Settings change only through
// the settings store. The page shows the store's values again whenever one changes, whenever it is shown and
// whenever one of its sheets opens or closes; the permission statuses are checked anew each time.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    // The services are not owned. `hasEngine`: this build can run the on-device model (see AIModelSettingsSection).
    SettingsView(SettingsManager &settings, PermissionHelper &permissions, ModelDownloadManager &downloads,
                 LocalLLMService &llm, QWidget *parent = nullptr, bool hasEngine = parlivo::buildHasLlmEngine());

    void showLanguagePicker();
    void showDictionaryEditor();
    // The open sheets, null while closed.
    LanguagePickerSheet *languagePicker() const { return m_languagePicker; }
    CustomDictionarySheet *dictionaryEditor() const { return m_dictionaryEditor; }

    // Rows, for tests.
    SettingsRow *languageRow() const { return m_languageRow; }
    SettingsToggleRow *toneBarRow() const { return m_toneBarRow; }
    SettingsRow *dictionaryRow() const { return m_dictionaryRow; }
    SettingsToggleRow *autoUploadRow() const { return m_autoUploadRow; }
    PermissionRow *accessibilityRow() const { return m_accessibilityRow; }
    PermissionRow *microphoneRow() const { return m_microphoneRow; }
    AIModelSettingsSection *aiSection() const { return m_aiSection; }

    // Reads the store and checks both permissions again.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    SettingsManager &m_settings;
    PermissionHelper &m_permissions;

    SettingsRow *m_languageRow;
    SettingsToggleRow *m_toneBarRow;
    SettingsRow *m_dictionaryRow;
    SettingsToggleRow *m_autoUploadRow;
    PermissionRow *m_accessibilityRow;
    PermissionRow *m_microphoneRow;
    AIModelSettingsSection *m_aiSection;
    QPointer<LanguagePickerSheet> m_languagePicker;
    QPointer<CustomDictionarySheet> m_dictionaryEditor;
};
