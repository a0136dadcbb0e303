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
class AIModelSettingsSection : public SettingsSection
{
    Q_OBJECT
public:
    // The services are not owned.
    AIModelSettingsSection(SettingsManager &settings, ModelDownloadManager &downloads, LocalLLMService &llm,
                           QWidget *parent = nullptr);

    parlivo::LocalModelRowState rowState() const;

    // Parts, for tests.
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
    void refresh();

    SettingsManager &m_settings;
    ModelDownloadManager &m_downloads;
    LocalLLMService &m_llm;

    SettingsToggleRow *m_cloudRow;
    SettingsTextStack *m_texts;
    QWidget *m_progressColumn;
    QProgressBar *m_progress;
    QLabel *m_percent;
    QPushButton *m_cancel;
    QPushButton *m_download;
    QWidget *m_readyGroup;
    QWidget *m_readyMark;
    QLabel *m_readyText;
    QPushButton *m_delete;
    QWidget *m_errorLine;
    QLabel *m_error;
};
