#pragma once

#include "pages/settings/LocalModelSettingsText.h"
#include "pages/settings/SettingsRows.h"

class LocalLLMService;
class ModelDownloadManager;
class QLabel;
class QProgressBar;
class QPushButton;
class SettingsManager;

// The "AI Engine" section: the switch between the server and the on-device model, and the on-device model's
// row (download with progress and cancel, present / loading / loaded with delete) with the last download
// error under it. It only shows the services' state and forwards the three buttons to the download manager.
// In a build without a language-model engine it only says so: the switch and the model row (with its
// download) are left out.
class AIModelSettingsSection : public SettingsSection
{
    Q_OBJECT
public:
    // The services are not owned. `hasEngine`: this build can run the on-device model
    // (parlivo::buildHasLlmEngine()).
    AIModelSettingsSection(SettingsManager &settings, ModelDownloadManager &downloads, LocalLLMService &llm,
                           bool hasEngine, QWidget *parent = nullptr);

    parlivo::LocalModelRowState rowState() const;

    // Parts, for tests; without an engine only noEngineRow() is there.
    QWidget *noEngineRow() const { return m_noEngineRow; }
    SettingsToggleRow *cloudRow() const { return m_cloudRow; }
    QString statusLine() const;
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *deleteButton() const { return m_delete; }
    QWidget *progressColumn() const { return m_progressColumn; }
    QProgressBar *progressBar() const { return m_progress; }
    QString percentText() const;
    QWidget *readyMark() const { return m_readyMark; }
    QString readyMarkText() const;
    QWidget *errorLine() const { return m_errorLine; }
    QString errorText() const;

private:
    void buildModelRows();
    void refresh();

    SettingsManager &m_settings;
    ModelDownloadManager &m_downloads;
    LocalLLMService &m_llm;

    QWidget *m_noEngineRow = nullptr;
    SettingsToggleRow *m_cloudRow = nullptr;
    SettingsTextStack *m_texts = nullptr;
    QWidget *m_progressColumn = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_download = nullptr;
    QWidget *m_readyGroup = nullptr;
    QWidget *m_readyMark = nullptr;
    QLabel *m_readyText = nullptr;
    QPushButton *m_delete = nullptr;
    QWidget *m_errorLine = nullptr;
    QLabel *m_error = nullptr;
};
