/*
 * Builds the AI engine section of the settings. Built without an engine, the section holds one row
 * saying so and nothing more. Built with one, it holds a cloud toggle, a local model row and an
 * error line. The local model row switches between a Download button, a progress group with
 * Cancel, and a ready mark with Delete. Buttons call ModelDownloadManager directly, and every
 * relevant signal from the settings, the download manager and LocalLLMService runs refresh, which
 * reads the state anew and sets every control from it. The accessors give empty strings for parts
 * not built.
 */
#include "pages/settings/LocalModelSettingsSection.h"

#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "platform/widgets/SymbolView.h"
#include "platform/AppAccentColor.h"
#include "settings/SettingsManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

namespace {

// A frameless text button whose pressed colour is `color` darkened by a factor of 130.
QPushButton *borderlessButton(const QString &text, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(style::font(TextStyle::caption));
    button->setStyleSheet(QString("QPushButton { border: none; background: transparent; color: %1; padding: 2px; }"
                                  "QPushButton:pressed { color: %2; }")
                              .arg(style::css(color), style::css(color.darker(130))));
    return button;
}

}  // namespace

AIModelSettingsSection::AIModelSettingsSection(SettingsManager &settings, ModelDownloadManager &downloads,
                                               LocalLLMService &llm, bool hasEngine, QWidget *parent)
    : SettingsSection("AI Engine", "cpu", parent), m_settings(settings), m_downloads(downloads), m_llm(llm)
{
    setObjectName("aiModelSettingsSection");
    // Each path builds only its own widgets: with an engine there is no info row; without one the
    // model rows are never built, so refresh and the accessors test their pointers before use.
    if (hasEngine) {
        buildModelRows();
        return;
    }
    m_noEngineRow = new QWidget(body());
    m_noEngineRow->setObjectName("noEngineRow");
    auto *layout = new QHBoxLayout(m_noEngineRow);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(makeIconBadge("cloud", style::blue(), m_noEngineRow));
    auto *texts = new SettingsTextStack("On-device AI is not part of this build",
                                        "The tone bar and Chat AI use the service", m_noEngineRow);
    texts->setObjectName("noEngineTexts");
    layout->addWidget(texts, 1);
    addRow(m_noEngineRow);
}

void AIModelSettingsSection::buildModelRows()
{
    // The toggle writes the setting, and refresh sets the toggle back from the setting on
    // useCloudAIChanged.
    m_cloudRow = new SettingsToggleRow("cloud", style::blue(), "Use Cloud AI", "Use server-side AI instead of local model",
                                       m_settings.useCloudAI(), [this](bool on) { m_settings.setUseCloudAI(on); });
    addRow(m_cloudRow);
    addSeparator();

    auto *row = new QWidget(body());
    row->setObjectName("localModelRow");
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(makeIconBadge("square.and.arrow.down", style::purple(), row));
    m_texts = new SettingsTextStack("Local AI Model", QString(), row);
    layout->addWidget(m_texts, 1);

    // Downloading: progress bar over the percentage, then Cancel.
    m_progressColumn = new QWidget(row);
    m_progressColumn->setObjectName("progressColumn");
    auto *progressLayout = new QHBoxLayout(m_progressColumn);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    m_progress = new QProgressBar(m_progressColumn);
    m_progress->setObjectName("progressBar");
    // A range of 0 to 1000 gives the bar steps of a tenth of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(100, 6);
    m_progress->setStyleSheet(QString("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                  .arg(style::css(style::withOpacity(style::gray(), 0.25)), style::css(appAccentColor())));
    column->addWidget(m_progress, 0, Qt::AlignRight);
    m_percent = style::label(QString(), TextStyle::caption2, style::secondaryLabel(), m_progressColumn);
    m_percent->setObjectName("percentText");
    column->addWidget(m_percent, 0, Qt::AlignRight);
    progressLayout->addLayout(column);
    m_cancel = borderlessButton("Cancel", style::red(), m_progressColumn);
    m_cancel->setObjectName("cancelButton");
    // The buttons never change the row themselves; it changes once the manager signals and refresh
    // runs.
    connect(m_cancel, &QPushButton::clicked, &m_downloads, &ModelDownloadManager::cancelDownload);
    progressLayout->addWidget(m_cancel);
    layout->addWidget(m_progressColumn);

    // Not downloaded: Download.
    m_download = new QPushButton("Download", row);
    m_download->setObjectName("downloadButton");
    m_download->setAutoDefault(false);
    m_download->setCursor(Qt::PointingHandCursor);
    m_download->setFont(style::font(TextStyle::caption, QFont::Medium));
    m_download->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                      " padding: 6px 12px; }"
                                      "QPushButton:pressed { background: %2; }")
                                  .arg(style::css(appAccentColor()), style::css(appAccentColor().darker(120))));
    connect(m_download, &QPushButton::clicked, &m_downloads, &ModelDownloadManager::downloadModel);
    layout->addWidget(m_download);

    // Present: the ready mark, then Delete.
    m_readyGroup = new QWidget(row);
    m_readyGroup->setObjectName("readyGroup");
    auto *ready = new QHBoxLayout(m_readyGroup);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(8);
    m_readyMark = new QWidget(m_readyGroup);
    m_readyMark->setObjectName("readyMark");
    auto *mark = new QHBoxLayout(m_readyMark);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(4);
    mark->addWidget(new SymbolView("checkmark.circle.fill", 13, style::green(), m_readyMark));
    m_readyText = style::label(QString(), TextStyle::caption, style::green(), m_readyMark);
    m_readyText->setObjectName("readyText");
    mark->addWidget(m_readyText);
    ready->addWidget(m_readyMark);
    m_delete = borderlessButton("Delete", style::red(), m_readyGroup);
    m_delete->setObjectName("deleteButton");
    connect(m_delete, &QPushButton::clicked, &m_downloads, &ModelDownloadManager::deleteModel);
    ready->addWidget(m_delete);
    layout->addWidget(m_readyGroup);
    addRow(row);

    m_errorLine = new QWidget(body());
    m_errorLine->setObjectName("errorLine");
    auto *error = new QHBoxLayout(m_errorLine);
    error->setContentsMargins(12, 0, 12, 8);
    error->addWidget(new SymbolView("exclamationmark.triangle", 13, style::orange(), m_errorLine), 0, Qt::AlignTop);
    m_error = style::label(QString(), TextStyle::caption, style::orange(), m_errorLine);
    m_error->setObjectName("errorText");
    m_error->setWordWrap(true);
    error->addWidget(m_error, 1);
    addRow(m_errorLine);

    connect(&m_settings, &SettingsManager::useCloudAIChanged, this, &AIModelSettingsSection::refresh);
    // All four download signals lead to the same full refresh.
    for (auto signal : {&ModelDownloadManager::isDownloadingChanged, &ModelDownloadManager::downloadProgressChanged,
                        &ModelDownloadManager::isModelReadyChanged, &ModelDownloadManager::errorMessageChanged})
        connect(&m_downloads, signal, this, &AIModelSettingsSection::refresh);
    connect(&m_llm, &LocalLLMService::isModelLoadedChanged, this, &AIModelSettingsSection::refresh);
    connect(&m_llm, &LocalLLMService::isLoadingChanged, this, &AIModelSettingsSection::refresh);
    // Sets every control from the current state before the first signal arrives.
    refresh();
}

LocalModelRowState AIModelSettingsSection::rowState() const
{
    // The status line is derived from these four flags together.
    return localModelRowState(m_downloads.isDownloading(), m_downloads.isModelReady(), m_llm.isModelLoaded(),
                              m_llm.isLoading());
}

void AIModelSettingsSection::refresh()
{
    // Without an engine there are no model rows to update.
    if (!m_cloudRow)
        return;
    m_cloudRow->setOn(m_settings.useCloudAI());

    const LocalModelRowState state = rowState();
    m_texts->setSubtitle(localModelStatusLine(state));
    const bool downloading = m_downloads.isDownloading();
    const bool ready = m_downloads.isModelReady();
    // Exactly one group shows: progress while downloading, Download when neither downloading nor
    // ready, and the ready group when ready and not downloading.
    m_progressColumn->setVisible(downloading);
    m_download->setVisible(!downloading && !ready);
    m_readyGroup->setVisible(!downloading && ready);

    const double progress = m_downloads.downloadProgress();
    // The progress is read as a fraction: 0.4567 gives 456, and qBound clamps 1.2 to 1000 and a
    // negative value to 0.
    m_progress->setValue(qBound(0, int(progress * 1000), 1000));
    m_percent->setText(downloadPercentText(progress));
    // The ready mark tells a model that is loaded apart from one that is only downloaded.
    m_readyText->setText(m_llm.isModelLoaded() ? "Loaded" : "Ready");

    const QString error = m_downloads.errorMessage();
    m_error->setText(error);
    // The line shows only while there is a message.
    m_errorLine->setVisible(!error.isEmpty());
}

QString AIModelSettingsSection::statusLine() const
{
    return m_texts ? m_texts->subtitle() : QString();
}

QString AIModelSettingsSection::percentText() const
{
    return m_percent ? m_percent->text() : QString();
}

QString AIModelSettingsSection::readyMarkText() const
{
    return m_readyText ? m_readyText->text() : QString();
}

QString AIModelSettingsSection::errorText() const
{
    // While the line is hidden, the text reads as empty, whatever the label still holds.
    return !m_errorLine || m_errorLine->isHidden() ? QString() : m_error->text();
}
