#pragma once

#include "pages/recordings/RecordingLibrary.h"
#include "pages/recordings/RecordingListView.h"
#include "pages/ValueBinding.h"
#include "service/ServerModels.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class AudioOutput;
class AudioRecorder;
class DesktopNotifier;
class EditTitleSheet;
class LongRecordingView;
class NetworkService;
class QComboBox;
class QStackedWidget;
class RecordingDetailView;
class RecordingListModel;
class RecordingRowDelegate;
class SettingsManager;
class SymbolButton;
class UserSession;
class WhisperTranscriber;

// The services the recordings page works with; none is owned, all must outlive the page.
struct RecordingsServices
{
    AudioRecorder *audioRecorder = nullptr;
    WhisperTranscriber *whisperTranscriber = nullptr;
    SettingsManager *settingsManager = nullptr;
    UserSession *userSession = nullptr;
    NetworkService *networkService = nullptr;
    AudioOutput *audioOutput = nullptr;  // plays recordings in the detail pane
    DesktopNotifier *notifier = nullptr;  // tells why a long recording's transcription failed
};

// Two-way binding to the selected library entry, which the main window keeps so it outlives the page.
using RecordingSelection = ValueBinding<std::optional<EnhancedRecording>>;

// The recordings page: on the left the speech-language menu, the long-recording button and the library
// grouped by day (days fold away); on the right the detail of the selected entry or a placeholder.
class RecordingsView : public QWidget
{
    Q_OBJECT
public:
    RecordingsView(const RecordingsServices &services, RecordingSelection selection, QWidget *parent = nullptr);
    ~RecordingsView() override;

    // The library as it stands now (built afresh at every call).
    QList<RecordingGroup> groupedRecordings() const;

    void selectRecording(const EnhancedRecording &entry);
    void shareRecording(const EnhancedRecording &entry);
    // Deletes at once, without asking; clears the selection when it was this entry.
    void deleteRecording(const EnhancedRecording &entry);
    void toggleGroup(const QDateTime &day);
    // Opens the title sheet for a store entry, starting from the entry's own title.
    void startEditingTitle(const EnhancedRecording &entry);
    void showLongRecording();

    const QSet<QDateTime> &collapsedGroups() const { return m_collapsedGroups; }
    // Items of the service's list of the user's recordings, shown beside the store's. Nothing fetches such a
    // list yet: the page starts with none.
    QList<parlivo::CloudRecording> cloudRecordings() const { return m_cloudRecordings; }
    void setCloudRecordings(const QList<parlivo::CloudRecording> &items);
    bool isLoadingCloud() const { return m_isLoadingCloud; }
    void setLoadingCloud(bool loading);

    // Parts, for tests.
    RecordingListView *listView() const { return m_list; }
    RecordingListModel *listModel() const { return m_model; }
    RecordingRowDelegate *rowDelegate() const { return m_delegate; }
    QComboBox *languageMenu() const { return m_languageMenu; }
    SymbolButton *longRecordingButton() const { return m_longRecordingButton; }
    QWidget *emptyState() const { return m_emptyState; }
    QWidget *placeholder() const { return m_placeholder; }
    RecordingDetailView *detailView() const;
    EditTitleSheet *titleSheet() const;
    LongRecordingView *longRecordingSheet() const;

private:
    QWidget *buildLibraryPane();
    QWidget *buildDetailPane();
    void rebuildLibrary();
    void rebuildLibraryKeeping(const RecordingListView::ScrollAnchor &anchor);
    void refreshDetail();
    void refreshLanguageMenu();
    std::optional<EnhancedRecording> selection() const;
    // The entry of the library with this id, folded days included; null when there is none.
    const EnhancedRecording *findEntry(const QUuid &id) const;

    RecordingsServices m_services;
    RecordingSelection m_selection;
    QSet<QDateTime> m_collapsedGroups;
    QList<parlivo::CloudRecording> m_cloudRecordings;
    bool m_isLoadingCloud = false;

    RecordingListModel *m_model = nullptr;
    RecordingRowDelegate *m_delegate = nullptr;
    RecordingListView *m_list = nullptr;
    QStackedWidget *m_libraryStack = nullptr;
    QWidget *m_emptyState = nullptr;
    QComboBox *m_languageMenu = nullptr;
    QWidget *m_cloudSpinner = nullptr;
    SymbolButton *m_longRecordingButton = nullptr;
    QStackedWidget *m_detailStack = nullptr;
    QWidget *m_placeholder = nullptr;
    QPointer<RecordingDetailView> m_detail;
    QPointer<EditTitleSheet> m_titleSheet;
    QUuid m_editingId;
    QPointer<LongRecordingView> m_longRecording;
};
