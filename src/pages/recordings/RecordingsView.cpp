/*
 * Lays out the recordings page as a splitter of two panes. On the left, a header of controls sits
 * over a stack holding the day-grouped list and an empty state; on the right, a stack holds a
 * placeholder and one detail view. Recorder signals, cloud updates and folded days all end in
 * rebuildLibraryKeeping, which refills the model and brings the scroll position, an open title
 * sheet and the selected entry up to date. The selection lives outside the view behind get and set
 * callbacks, and refreshDetail turns it into the row highlight and the detail pane.
 */
#include "pages/recordings/RecordingsView.h"

#include "dictation/AudioRecorder.h"
#include "pages/recordings/LongRecordingView.h"
#include "pages/recordings/RecordingDetailView.h"
#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingListView.h"
#include "pages/recordings/RecordingRowView.h"
#include "pages/recordings/RecordingShareMenu.h"
#include "pages/recordings/RecordingsStyle.h"
#include "platform/widgets/ProgressIndicator.h"
#include "platform/widgets/SymbolView.h"
#include "platform/AppAccentColor.h"
#include "settings/SettingsManager.h"
#include "settings/SpeechLanguage.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace recordings;
using style::TextStyle;

namespace {

// Both panes keep these minimum widths, since the splitter may not collapse either of them; the
// list opens near kListIdealWidth.
constexpr int kListMinWidth = 350;
constexpr int kListIdealWidth = 400;
constexpr int kDetailMinWidth = 400;
constexpr int kMargin = 12;

}  // namespace

RecordingsView::RecordingsView(const RecordingsServices &services, RecordingSelection selection, QWidget *parent)
    : QWidget(parent), m_services(services), m_selection(std::move(selection))
{
    setObjectName(QStringLiteral("Recordings"));
    // Both are dereferenced below and in the slots without further checks.
    Q_ASSERT(m_services.audioRecorder && m_services.settingsManager);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("recordingsSplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(buildLibraryPane());
    split->addWidget(buildDetailPane());
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The sizes act as weights. The large second value gives the detail pane nearly all the width,
    // while the list is held to at least kListMinWidth.
    split->setSizes({kListIdealWidth, 10000});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    AudioRecorder *recorder = m_services.audioRecorder;
    // Either signal regroups the whole library; the scroll anchor taken in rebuildLibrary keeps
    // the view steady.
    connect(recorder, &AudioRecorder::recordingsChanged, this, &RecordingsView::rebuildLibrary);
    connect(recorder, &AudioRecorder::objectWillChange, this, &RecordingsView::rebuildLibrary);
    connect(m_services.settingsManager, &SettingsManager::speechLanguageCodeChanged, this,
            &RecordingsView::refreshLanguageMenu);

    // All three calls need the panes built above. The library goes first so that refreshDetail
    // finds the selected entry in the model.
    rebuildLibrary();
    refreshLanguageMenu();
    refreshDetail();
}

RecordingsView::~RecordingsView()
{
    // The sheet's parent is the top-level window, not this view, so it would outlive the view
    // while its callbacks still point at it.
    if (m_titleSheet)
        delete m_titleSheet.data();
}

QWidget *RecordingsView::buildLibraryPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("libraryPane"));
    pane->setMinimumWidth(kListMinWidth);
    fillBackground(pane, recordings::windowBackground());
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header box: language menu and long-recording button.
    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto *box = new QFrame(pane);
    box->setObjectName(QStringLiteral("libraryHeader"));
    // The selector names this frame only, so its child widgets keep their own look.
    box->setStyleSheet(QStringLiteral("#libraryHeader { background: %1; border-radius: 8px; }")
                           .arg(style::controlBackground().name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(8);
    QLabel *languageLabel =
        plainLabel(QStringLiteral("Record Language:"), QApplication::font(), style::secondaryLabel(), box);
    row->addWidget(languageLabel);
    m_languageMenu = new QComboBox(box);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    m_languageMenu->setAccessibleName(QStringLiteral("Record Language"));
    // On Linux a combo box reads as its current choice whatever its accessible name; assistive technologies
    // find what it is for through the label it is the buddy of.
    languageLabel->setBuddy(m_languageMenu);
    m_languageMenu->setFixedWidth(150);
    // Each item carries its language code as data, and refreshLanguageMenu finds items by that
    // code.
    for (const SpeechLanguage &language : supportedLanguages())
        m_languageMenu->addItem(language.name, language.code);
    // activated fires only on a user's choice, not on the setCurrentIndex in refreshLanguageMenu.
    // Storing the setting therefore does not echo back through speechLanguageCodeChanged into a
    // loop.
    connect(m_languageMenu, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_services.settingsManager->setSpeechLanguageCode(m_languageMenu->itemData(index).toString());
    });
    row->addWidget(m_languageMenu);
    row->addStretch(1);
    auto *spinner = new ProgressIndicator(14, box);
    spinner->setObjectName(QStringLiteral("cloudLoading"));
    // Hidden until setLoadingCloud(true).
    spinner->hide();
    m_cloudSpinner = spinner;
    row->addWidget(spinner);
    m_longRecordingButton = new SymbolButton(QStringLiteral("record.circle.fill"), style::red(), 24, box);
    m_longRecordingButton->setObjectName(QStringLiteral("longRecordingButton"));
    m_longRecordingButton->setToolTip(QStringLiteral("Start long recording"));
    m_longRecordingButton->setAccessibleName(QStringLiteral("Start long recording"));
    connect(m_longRecordingButton, &QAbstractButton::clicked, this, &RecordingsView::showLongRecording);
    row->addWidget(m_longRecordingButton);
    outer->addWidget(box);
    column->addLayout(outer);

    // The list, or the empty state.
    m_libraryStack = new QStackedWidget(pane);
    // Parented to this view, so they live as long as it does.
    m_model = new RecordingListModel(this);
    m_delegate = new RecordingRowDelegate(m_services.audioRecorder, this);
    m_list = new RecordingListView(m_model, m_delegate, m_libraryStack);
    m_list->setObjectName(QStringLiteral("recordingsList"));
    m_libraryStack->addWidget(m_list);

    m_emptyState = new QWidget(m_libraryStack);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(16);
    empty->addSpacing(100);
    const QColor secondary = style::secondaryLabel();
    empty->addWidget(new SymbolView(QStringLiteral("waveform"), 48, secondary, m_emptyState), 0, Qt::AlignHCenter);
    empty->addWidget(plainLabel(QStringLiteral("No recordings yet"), style::font(TextStyle::headline), secondary,
                                m_emptyState),
                     0, Qt::AlignHCenter);
    empty->addWidget(plainLabel(QStringLiteral("Hold Alt+Super to start recording"), style::font(TextStyle::subheadline),
                                secondary, m_emptyState),
                     0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_libraryStack->addWidget(m_emptyState);
    column->addWidget(m_libraryStack, 1);

    connect(m_delegate, &RecordingRowDelegate::selectRequested, this, &RecordingsView::selectRecording);
    connect(m_delegate, &RecordingRowDelegate::shareRequested, this, &RecordingsView::shareRecording);
    connect(m_delegate, &RecordingRowDelegate::deleteRequested, this, &RecordingsView::deleteRecording);
    connect(m_delegate, &RecordingRowDelegate::editTitleRequested, this, &RecordingsView::startEditingTitle);
    connect(m_delegate, &RecordingRowDelegate::toggleRequested, this, &RecordingsView::toggleGroup);
    // A press on the list's pinned header folds its day the same way as a press on a header row.
    connect(m_list, &RecordingListView::pinnedHeaderToggled, this, &RecordingsView::toggleGroup);
    return pane;
}

QWidget *RecordingsView::buildDetailPane()
{
    m_detailStack = new QStackedWidget(this);
    m_detailStack->setObjectName(QStringLiteral("detailPane"));
    m_detailStack->setMinimumWidth(kDetailMinWidth);

    m_placeholder = new QWidget(m_detailStack);
    m_placeholder->setObjectName(QStringLiteral("detailPlaceholder"));
    fillBackground(m_placeholder, recordings::windowBackground());
    auto *column = new QVBoxLayout(m_placeholder);
    column->setSpacing(16);
    column->addStretch(1);
    QColor gray = style::gray();
    gray.setAlphaF(0.5f);
    column->addWidget(new SymbolView(QStringLiteral("waveform"), 60, gray, m_placeholder), 0, Qt::AlignHCenter);
    const QColor secondary = style::secondaryLabel();
    column->addWidget(plainLabel(QStringLiteral("Select a recording"), style::font(TextStyle::title2), secondary,
                                 m_placeholder),
                      0, Qt::AlignHCenter);
    auto *hint = plainLabel(QStringLiteral("Choose a recording from the list to view its transcription and play audio"),
                            style::font(TextStyle::subheadline), secondary, m_placeholder);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setFixedWidth(250);
    // The width is fixed and a height is reserved for the wrapped text, so the layout cannot
    // squeeze the hint onto fewer lines than it needs.
    hint->setMinimumHeight(hint->heightForWidth(250));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_detailStack->addWidget(m_placeholder);
    return m_detailStack;
}

namespace {

// Entries compare by id alone: this compares what they show.
bool sameContent(const EnhancedRecording &a, const EnhancedRecording &b)
{
    return a.id == b.id && a.url == b.url && a.date == b.date && a.transcription == b.transcription &&
           a.duration == b.duration && a.title == b.title && a.isCloud == b.isCloud &&
           a.cloudSoundId == b.cloudSoundId && a.detectedLanguage == b.detectedLanguage;
}

}  // namespace

RecordingDetailView *RecordingsView::detailView() const
{
    return m_detail;
}

EditTitleSheet *RecordingsView::titleSheet() const
{
    return m_titleSheet;
}

LongRecordingView *RecordingsView::longRecordingSheet() const
{
    return m_longRecording;
}

QList<RecordingGroup> RecordingsView::groupedRecordings() const
{
    return recordings::groupedRecordings(*m_services.audioRecorder, m_cloudRecordings);
}

std::optional<EnhancedRecording> RecordingsView::selection() const
{
    // Without a getter, nothing counts as selected.
    return m_selection.get ? m_selection.get() : std::nullopt;
}

void RecordingsView::rebuildLibrary()
{
    // The anchor is taken before the model changes, from what the list shows now.
    rebuildLibraryKeeping(m_list->scrollAnchor());
}

void RecordingsView::rebuildLibraryKeeping(const RecordingListView::ScrollAnchor &anchor)
{
    QList<RecordingGroup> groups = groupedRecordings();
    // Taken before the groups move into the model.
    const bool empty = groups.isEmpty();
    m_model->setLibrary(std::move(groups), m_collapsedGroups);
    // While cloud entries are loading, an empty library still shows the list, not the "No
    // recordings yet" state.
    m_libraryStack->setCurrentWidget(empty && !m_isLoadingCloud ? m_emptyState : static_cast<QWidget *>(m_list));
    // The rows the user was looking at stay where they were.
    m_list->restoreScrollAnchor(anchor);

    // A row whose title is being edited has left the list (deleted or folded away): its sheet goes with it.
    if (m_titleSheet && m_model->rowOfEntry(m_editingId) < 0)
        m_titleSheet->reject();

    // The selected entry as it is now (a new title, a saved text, a measured length): the detail shows it,
    // and the selection the main window keeps is the current one.
    const std::optional<EnhancedRecording> selected = selection();
    if (!selected)
        return;
    const EnhancedRecording *current = findEntry(selected->id);
    if (!current)
        return;
    // The setter is called only when something shown has changed, not on every rebuild.
    if (!sameContent(*current, *selected) && m_selection.set)
        m_selection.set(*current);
    if (m_detail)
        m_detail->setRecording(*current);
}

// Returns null when no day of the model holds the id.
const EnhancedRecording *RecordingsView::findEntry(const QUuid &id) const
{
    // Also in a folded day.
    for (const RecordingGroup &group : m_model->groups())
        for (const EnhancedRecording &entry : group.recordings)
            if (entry.id == id)
                return &entry;
    return nullptr;
}

void RecordingsView::refreshDetail()
{
    const std::optional<EnhancedRecording> selected = selection();
    // A null id leaves no row highlighted, and the viewport repaint shows the new highlight at
    // once.
    m_delegate->setSelectedId(selected ? selected->id : QUuid());
    m_list->viewport()->update();
    // A detail view shows one entry for its whole lifetime, so a different selection, or none,
    // removes and deletes it. Example: with A shown, selecting B deletes A's view and builds B's,
    // while selecting A again keeps it.
    if (m_detail && (!selected || m_detail->recording().id != selected->id)) {
        m_detailStack->removeWidget(m_detail);
        delete m_detail.data();
    }
    if (selected && !m_detail) {
        // The library's entry when it still lists it: the kept selection may be older than the store.
        const EnhancedRecording *current = findEntry(selected->id);
        m_detail = new RecordingDetailView(current ? *current : *selected, m_services.audioRecorder,
                                           m_services.audioOutput, m_detailStack);
        m_detailStack->addWidget(m_detail);
    }
    // With nothing selected, the placeholder is shown.
    m_detailStack->setCurrentWidget(m_detail ? static_cast<QWidget *>(m_detail) : m_placeholder);
}

void RecordingsView::refreshLanguageMenu()
{
    // findData gives -1 for a code not in the menu, and index -1 leaves the menu with no current
    // choice.
    const int index = m_languageMenu->findData(m_services.settingsManager->speechLanguageCode());
    m_languageMenu->setCurrentIndex(index);
}

void RecordingsView::selectRecording(const EnhancedRecording &entry)
{
    // The selection is stored outside the view first, since refreshDetail reads it back through
    // the getter.
    if (m_selection.set)
        m_selection.set(entry);
    refreshDetail();
}

void RecordingsView::shareRecording(const EnhancedRecording &entry)
{
    RecordingShareItems items;
    items.subject = entry.displayTitle();
    // A local entry shares its audio file. A cloud entry has only its transcription, and without
    // one no menu opens.
    if (!entry.isCloud) {
        items.filePath = entry.url;
    } else {
        if (!entry.transcription)
            return;
        items.text = entry.transcription;
    }
    std::optional<QPoint> at;
    const int row = m_model->rowOfEntry(entry.id);
    if (row >= 0) {
        const QRect item = m_list->visualRect(m_model->index(row));
        // The hover flag must match what the delegate painted, since the geometry it returns
        // depends on it.
        const auto geometry = RecordingRowDelegate::rowGeometry(item, entry, m_delegate->hoveredRow() == row);
        // The menu drops from the share button only while that button lies inside the visible
        // viewport; otherwise it opens at the pointer.
        if (m_list->viewport()->rect().intersects(geometry.share))
            at = m_list->viewport()->mapToGlobal(geometry.share.bottomLeft());
    }
    showShareMenu(items, m_list, at.value_or(QCursor::pos()));
}

void RecordingsView::deleteRecording(const EnhancedRecording &entry)
{
    if (!entry.isCloud) {
        // The recorder deletes by its own record, so the entry's id is matched against its current
        // list first; an id that is not found deletes nothing.
        const QList<AudioRecorder::Recording> store = m_services.audioRecorder->recordings();
        for (const AudioRecorder::Recording &recording : store) {
            if (recording.id == entry.id) {
                m_services.audioRecorder->deleteRecording(recording);
                break;
            }
        }
    } else {
        // Cloud entries are matched by sound id, and an entry without one removes nothing. The
        // cloud list belongs to this view, so the view regroups the library itself.
        m_cloudRecordings.removeIf(
            [&](const parlivo::CloudRecording &item) { return entry.cloudSoundId && item.sound_id == *entry.cloudSoundId; });
        rebuildLibrary();
    }
    const std::optional<EnhancedRecording> selected = selection();
    // A deleted entry that was selected is cleared, so the detail pane returns to the placeholder.
    if (selected && selected->id == entry.id) {
        if (m_selection.set)
            m_selection.set(std::nullopt);
        refreshDetail();
    }
}

void RecordingsView::toggleGroup(const QDateTime &day)
{
    // The day's header stays where it was pressed.
    const RecordingListView::ScrollAnchor anchor = m_list->scrollAnchor(day);
    // Days are keyed by their QDateTime: a press folds an open day and opens a folded one.
    if (m_collapsedGroups.contains(day))
        m_collapsedGroups.remove(day);
    else
        m_collapsedGroups.insert(day);
    rebuildLibraryKeeping(anchor);
}

void RecordingsView::startEditingTitle(const EnhancedRecording &entry)
{
    // Cloud entries take no title edits, and only one sheet is open at a time.
    if (entry.isCloud || m_titleSheet)
        return;
    // rebuildLibraryKeeping closes the sheet once the row with this id leaves the list.
    m_editingId = entry.id;
    // Captured by value, because the callback runs after this call returns, when the entry
    // reference may no longer be valid.
    const QString url = entry.url;
    AudioRecorder *recorder = m_services.audioRecorder;
    const auto onSave = [this, recorder, url](const QString &title) {
        saveTitle(*recorder, url, title);
        if (m_titleSheet)
            m_titleSheet->accept();
    };
    const auto onCancel = [this] {
        if (m_titleSheet)
            m_titleSheet->reject();
    };
    // Parented to the top-level window and window-modal, so it blocks that window's input until
    // closed; open() returns at once.
    auto *sheet = new EditTitleSheet(entry.title.value_or(QString()), onSave, onCancel, window());
    m_titleSheet = sheet;
    // Closed by Save, Cancel or any other way (Escape): the row is no longer editing.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // The id is cleared only when the sheet that finishes is still the tracked one.
        if (m_titleSheet == sheet)
            m_editingId = QUuid();
        sheet->deleteLater();
    });
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void RecordingsView::showLongRecording()
{
    // A sheet that has closed and waits to be deleted is not brought back: a new one opens.
    if (m_longRecording && m_longRecording->isVisible()) {
        m_longRecording->raise();
        return;
    }
    // Without these optional services, the button does nothing.
    if (!m_services.whisperTranscriber || !m_services.userSession || !m_services.networkService)
        return;
    auto *sheet = new LongRecordingView(*m_services.audioRecorder, *m_services.whisperTranscriber,
                                        *m_services.userSession, *m_services.networkService,
                                        *m_services.settingsManager, this);
    sheet->controller().setNotifier(m_services.notifier);
    m_longRecording = sheet;
    // The sheet deletes itself after it finishes; until then, the visibility check above tells a
    // closed sheet from an open one.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void RecordingsView::setCloudRecordings(const QList<parlivo::CloudRecording> &items)
{
    // The whole cloud list is replaced, never merged.
    m_cloudRecordings = items;
    rebuildLibrary();
}

void RecordingsView::setLoadingCloud(bool loading)
{
    m_isLoadingCloud = loading;
    m_cloudSpinner->setVisible(loading);
    // The library is regrouped because the choice between the list and the empty state depends on
    // the loading flag.
    rebuildLibrary();
}
