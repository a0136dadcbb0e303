/*
 * Builds the settings page as a scrolling column of four sections and keeps its rows in step with
 * the settings store and the permission helper. Rows write through their callbacks straight into
 * SettingsManager. The page never updates a row from that row's own click. Instead it calls
 * refresh when the store signals a change, when the page is shown, and when a sheet opens or
 * closes. The language and dictionary sheets open without blocking and are held by QPointer, so a
 * second request is ignored while one is open; each sheet is deleted after it finishes.
 */
#include "pages/settings/SettingsView.h"

#include "dictation/PermissionHelper.h"
#include "pages/settings/LocalModelSettingsSection.h"
#include "pages/settings/SettingsRows.h"
#include "platform/AppAccentColor.h"
#include "settings/SettingsManager.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

namespace parlivo {

QString dictionarySummary(qsizetype count)
{
    // 0 gives the prompt, 1 gives "1 word added" and 3 gives "3 words added". Only a count of
    // exactly 1 drops the plural s.
    if (count == 0)
        return QStringLiteral("Add custom words for better accuracy");
    return QString::number(count) + " word" + (count == 1 ? "" : "s") + " added";
}

}  // namespace parlivo

SettingsView::SettingsView(SettingsManager &settings, PermissionHelper &permissions, ModelDownloadManager &downloads,
                           LocalLLMService &llm, QWidget *parent, bool hasEngine)
    : QWidget(parent), m_settings(settings), m_permissions(permissions)
{
    setObjectName("settingsView");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("settingsScroll");
    // Resizable content makes the column take the viewport's width. With the horizontal bar off,
    // wrapped subtitles grow downward instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName("settingsContent");
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);

    auto *title = style::label("Settings", TextStyle::largeTitle, style::primaryLabel(), content);
    title->setObjectName("pageTitle");
    title->setFont(style::font(TextStyle::largeTitle, QFont::Bold));
    title->setContentsMargins(0, 0, 0, 8);
    column->addWidget(title);

    auto *voice = new SettingsSection("Voice Input", "waveform", content);
    // The subtitle starts empty; the refresh at the end of the constructor fills it with the
    // current language's name.
    m_languageRow = new SettingsRow("globe", appAccentColor(), "Speech Language", QString(), true,
                                    [this] { showLanguagePicker(); });
    voice->addRow(m_languageRow);
    column->addWidget(voice);

    auto *output = new SettingsSection("Text Output", "text.alignleft", content);
    // The switch starts at the store's value, and flipping it writes straight back to the store.
    // The resulting change signal then triggers refresh.
    m_toneBarRow = new SettingsToggleRow("rectangle.on.rectangle", appAccentColor(), "Show Tone Bar",
                                         "Show pop-up window with tone options after transcription",
                                         m_settings.toneBarEnabled(), [this](bool on) { m_settings.setToneBarEnabled(on); });
    output->addRow(m_toneBarRow);
    output->addSeparator();
    m_dictionaryRow = new SettingsRow("text.badge.plus", appAccentColor(), "Custom Dictionary", QString(), true,
                                      [this] { showDictionaryEditor(); });
    output->addRow(m_dictionaryRow);
    output->addSeparator();
    m_autoUploadRow = new SettingsToggleRow("icloud.and.arrow.up", appAccentColor(), "Auto Upload",
                                            "Upload transcriptions to cloud for backup", m_settings.autoUploadEnabled(),
                                            [this](bool on) { m_settings.setAutoUploadEnabled(on); });
    output->addRow(m_autoUploadRow);
    column->addWidget(output);

    auto *permissionsSection = new SettingsSection("Permissions", "hand.raised", content);
    m_accessibilityRow = new PermissionRow("accessibility", style::orange(), "Accessibility",
                                           "Required for keyboard shortcuts and text typing", false,
                                           [this] { m_permissions.openAccessibilitySettings(); });
    permissionsSection->addRow(m_accessibilityRow);
    permissionsSection->addSeparator();
    m_microphoneRow = new PermissionRow("mic.fill", style::red(), "Microphone", "Required for voice recording", false,
                                        [this] { m_permissions.openMicrophoneSettings(); });
    permissionsSection->addRow(m_microphoneRow);
    column->addWidget(permissionsSection);

    m_aiSection = new AIModelSettingsSection(settings, downloads, llm, hasEngine, content);
    column->addWidget(m_aiSection);
    // The stretch keeps the sections packed at the top when the page is taller than its content.
    column->addStretch(1);
    scroll->setWidget(content);

    // Any of these five signals triggers a full refresh rather than an update of one row. The
    // braced list only compiles because all five are member-function pointers of one type.
    for (auto signal : {&SettingsManager::speechLanguageCodeChanged, &SettingsManager::customDictionaryChanged,
                        &SettingsManager::autoUploadEnabledChanged, &SettingsManager::toneBarEnabledChanged,
                        &SettingsManager::useCloudAIChanged})
        connect(&m_settings, signal, this, &SettingsView::refresh);
    // This runs once, after every row exists, because refresh dereferences all of them.
    refresh();
}

void SettingsView::refresh()
{
    m_languageRow->setSubtitle(m_settings.currentLanguage().name);
    m_toneBarRow->setOn(m_settings.toneBarEnabled());
    m_dictionaryRow->setSubtitle(dictionarySummary(m_settings.customDictionary().size()));
    m_autoUploadRow->setOn(m_settings.autoUploadEnabled());

    // Asked again on every refresh; nothing is polled.
    m_permissions.checkPermissions();
    m_accessibilityRow->setGranted(m_permissions.isAccessibilityGranted());
    m_microphoneRow->setGranted(m_permissions.isMicrophoneGranted());
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the page rechecks the permissions, so a grant made in the desktop's settings while
    // the page was hidden appears when it comes back.
    refresh();
}

void SettingsView::showLanguagePicker()
{
    // QPointer becomes null when the sheet is destroyed, so this guard only blocks a second picker
    // while one still exists.
    if (m_languagePicker)
        return;
    auto *sheet = new LanguagePickerSheet(
        ValueBinding<QString>{[this] { return m_settings.speechLanguageCode(); },
                              [this](const QString &code) { m_settings.setSpeechLanguageCode(code); }},
        this);
    // finished fires for both accept and reject. The pointer is cleared before deleteLater so a
    // new picker can open right away, and refresh shows the chosen language.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_languagePicker = nullptr;
        sheet->deleteLater();
        refresh();
    });
    m_languagePicker = sheet;
    sheet->open();
    // open() returns immediately with the window-modal sheet up, so this refresh runs while the
    // sheet is showing.
    refresh();
}

void SettingsView::showDictionaryEditor()
{
    if (m_dictionaryEditor)
        return;
    auto *sheet = new CustomDictionarySheet(
        ValueBinding<QStringList>{[this] { return m_settings.customDictionary(); },
                                  [this](const QStringList &words) { m_settings.setCustomDictionary(words); }},
        this);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_dictionaryEditor = nullptr;
        sheet->deleteLater();
        refresh();
    });
    // Changes made elsewhere while the sheet is open show up in it too.
    connect(&m_settings, &SettingsManager::customDictionaryChanged, sheet, &CustomDictionarySheet::refresh,
            Qt::QueuedConnection);
    // The pointer is set just before open(), so dictionaryEditor() reports the sheet as soon as it
    // appears. The queued connection above uses the sheet as receiver, so it ends automatically
    // when the sheet is deleted.
    m_dictionaryEditor = sheet;
    sheet->open();
    refresh();
}
