// Every control of the main window's pages and sheets tells a screen reader what it is: the accessible name
// Qt hands out for it is not empty, not padded and not the name of the symbol it draws.
#include "account/AccountView.h"
#include "account/AuthSheet.h"
#include "app/AccessibilityPermissionView.h"
#include "dictation/PermissionHelper.h"
#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "pages/recordings/LongRecordingView.h"
#include "pages/recordings/RecordingsView.h"
#include "pages/settings/CustomDictionarySheet.h"
#include "pages/settings/SettingsView.h"
#include "pages/settings/SpeechLanguagePicker.h"
#include "pages/sidebar/ReferFriendSheet.h"
#include "pages/sidebar/ReportIssueSheet.h"
#include "pages/sidebar/SidebarView.h"
#include "platform/SymbolImages.h"

#include "pages/recordings/RecordingsTestSupport.h"
#include "support/FakeDesktop.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Input widgets and item views count as controls; labels, frames and plain containers are never
// checked. The scroll-bar test must come first, because QScrollBar is also a QAbstractSlider and
// would otherwise be taken as a control.
bool isControl(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w))
        return false;  // part of its scroll area
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// Empty, padded, a symbol's name ("xmark.circle.fill", "pencil"), or a drawn mark standing in for a state.
bool isCleanName(const QString &name)
{
    // Matches lowercase words joined by at least one dot, so "xmark.circle.fill" matches while
    // "pencil" or "v1" do not; the expression is static, so it is built once.
    static const QRegularExpression symbolLike("^[a-z0-9]+(\\.[a-z0-9]+)+$");
    // Comparing with simplified() rejects leading, trailing or doubled whitespace, e.g. "Save " or
    // "Save  all"; isKnownSymbol catches undotted symbol names such as "pencil", which the pattern
    // misses.
    if (name.isEmpty() || name != name.simplified() || parlivo::isKnownSymbol(name))
        return false;
    // U+2713 and U+2714 are check marks; a checked state has to come through the accessible state,
    // not through the text.
    if (name.contains(QChar(0x2713)) || name.contains(QChar(0x2714)))
        return false;
    // Each space-separated word is tested alone, so "Delete trash.fill" fails even though the
    // whole string does not match the pattern.
    for (const QString &word : name.split(' '))
        if (symbolLike.match(word).hasMatch())
            return false;
    return true;
}

// The controls shown under `root` (itself included) without a clean accessible name, described.
QStringList unnamedControls(QWidget *root)
{
    QStringList problems;
    // findChildren searches recursively by default but leaves out the object itself, hence the
    // prepend.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        // Controls hidden relative to root, such as a button shown only when a permission is
        // missing, are skipped; root itself is checked whatever isVisibleTo would say about it.
        if (!isControl(w) || !(w == root || w->isVisibleTo(root)))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        // A widget with no accessible interface is treated as having an empty name and is
        // reported.
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        if (!isCleanName(name))
            problems << QString("%1 \"%2\": \"%3\"").arg(w->metaObject()->className(), w->objectName(), name);
    }
    return problems;
}

// A macro, so that #root puts the argument's text (e.g. &sidebar) in the failure message; pending
// events run first, so widgets changed by queued events are checked in their settled state.
#define EXPECT_ALL_NAMED(root)                                                                                    \
    do {                                                                                                          \
        QApplication::processEvents();                                                                            \
        const QStringList problems = unnamedControls(root);                                                      \
        EXPECT_TRUE(problems.isEmpty()) << #root << ":\n  " << problems.join("\n  ").toStdString();              \
    } while (false)

// The fakes and services are shared by the views each test builds; every TEST_F gets a fresh set.
class AccessibleNamesTest : public ::testing::Test
{
protected:
    recordingstest::Services s;
    testutil::FakeClipboard clipboard;
    testutil::FakeUrlOpener opener;
    testutil::FakeAccessibilityStatus status;
    testutil::LogCapture log;
};

TEST_F(AccessibleNamesTest, SidebarAndItsSheets)
{
    SidebarView sidebar(*s.recorder, *s.transcriber, *s.session, *s.network, clipboard, opener);
    sidebar.show();
    EXPECT_ALL_NAMED(&sidebar);
    // The page buttons read as their labels.
    QStringList names;
    // Collects the names of all buttons under the sidebar, hidden ones included; the labels are
    // then looked up regardless of order.
    for (QAbstractButton *b : sidebar.findChildren<QAbstractButton *>())
        names << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
    for (const char *label : {"Recordings", "Chat AI", "Settings", "Account", "Refer a Friend", "Report an Issue"})
        EXPECT_TRUE(names.contains(label)) << label << " in " << names.join(", ").toStdString();

    ReferFriendSheet refer(clipboard, opener, "https://example.invalid/app", "Try it");
    refer.show();
    EXPECT_ALL_NAMED(&refer);
    ReportIssueSheet report(*s.session, *s.network);
    report.show();
    EXPECT_ALL_NAMED(&report);
}

TEST_F(AccessibleNamesTest, SettingsPageAndItsSheets)
{
    PermissionHelper permissions(&status, &opener);
    QTemporaryDir tmp;
    LLMInferenceEngine engine;
    const auto locations = parlivo::ModelLocations::fixed(tmp.filePath("bundled"), tmp.filePath("downloaded"));
    LocalLLMService llm(engine, locations);
    ModelDownloadManager downloads(llm, locations, s.server.baseAddress());
    // The page is built once with and once without an engine, and each build is checked on its
    // own.
    for (const bool hasEngine : {true, false}) {
        SettingsView page(*s.settings, permissions, downloads, llm, nullptr, hasEngine);
        page.show();
        EXPECT_ALL_NAMED(&page);
    }
    status.bus = false;  // a permission to grant: its button shows
    SettingsView page(*s.settings, permissions, downloads, llm, nullptr, true);
    page.show();
    EXPECT_ALL_NAMED(&page);

    s.settings->setSpeechLanguageCode("fr");
    // The picker reads and writes the language through these two lambdas; "fr" is set first, so
    // exactly one row should come out checked.
    LanguagePickerSheet picker({[&] { return s.settings->speechLanguageCode(); },
                                [&](const QString &code) { s.settings->setSpeechLanguageCode(code); }});
    picker.show();
    EXPECT_ALL_NAMED(&picker);
    // Rows read as their language; the chosen one is marked checked, not by a drawn mark in its name.
    for (LanguageRow *row : picker.findChildren<LanguageRow *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(iface->text(QAccessible::Name), row->language().name);
        EXPECT_EQ(iface->state().checked, row->language().code == "fr") << row->language().code.toStdString();
    }

    // Two words, so that row index 1 exists for startEditing below.
    s.settings->setCustomDictionary({"Parlivo", "Kubernetes"});
    CustomDictionarySheet dictionary({[&] { return s.settings->customDictionary(); },
                                      [&](const QStringList &words) { s.settings->setCustomDictionary(words); }});
    dictionary.show();
    EXPECT_ALL_NAMED(&dictionary);
    // Puts the second word into edit mode, so the controls of the editing state are checked as
    // well.
    dictionary.startEditing(1);
    EXPECT_ALL_NAMED(&dictionary);
}

TEST_F(AccessibleNamesTest, RecordingsPageWithADetailAndTheLongRecordingSheet)
{
    // Stores a recording with a text and keeps its path, which is used below to find the entry in
    // the list.
    const QString path = s.record(QDateTime::currentDateTime(), 0.5, QString("A short note"));
    std::optional<EnhancedRecording> selected;
    RecordingsServices services{s.recorder.get(), s.transcriber.get(), s.settings.get(), s.session.get(),
                                s.network.get(), &s.output};
    // The selection is read and written through the local `selected`, so the effect of
    // selectRecording can be seen there.
    RecordingsView page(services, RecordingSelection{[&] { return selected; },
                                                     [&](const std::optional<EnhancedRecording> &e) { selected = e; }});
    page.resize(1000, 700);
    page.show();
    EXPECT_ALL_NAMED(&page);
    // The record-language menu reads as the language chosen; what it is for comes from its label.
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(page.findChild<QComboBox *>("languageMenu"));
    ASSERT_NE(menu, nullptr);
    // The combo box's Label relations are the widgets labelling it; exactly one is expected.
    const auto labels = menu->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name), "Record Language:");
    // value(0) yields an empty group when there is none, so the loop then does nothing and the
    // assert below fails without a crash.
    for (const EnhancedRecording &entry : page.groupedRecordings().value(0).recordings)
        if (entry.url == path)
            page.selectRecording(entry);
    ASSERT_TRUE(selected.has_value());
    QApplication::processEvents();
    QWidget *play = page.findChild<QWidget *>("playButton");
    // The play button only shows once a recording is selected; asserting that it is visible makes
    // sure the next check covers it.
    ASSERT_TRUE(play && play->isVisibleTo(&page));
    EXPECT_ALL_NAMED(&page);

    LongRecordingView sheet(*s.recorder, *s.transcriber, *s.session, *s.network, *s.settings);
    sheet.show();
    EXPECT_ALL_NAMED(&sheet);
    // The sheet is checked again in its recording state; cleanup is called before the test ends.
    sheet.controller().startRecording();
    EXPECT_ALL_NAMED(&sheet);
    sheet.controller().cleanup();
}

TEST_F(AccessibleNamesTest, AccountPagesAndPermissionSheet)
{
    AccountView signedOut(*s.recorder, *s.session, false, parlivo::accountLinks(), s.network.get());
    signedOut.show();
    EXPECT_ALL_NAMED(&signedOut);
    AuthSheet auth(*s.session, *s.network);
    auth.show();
    EXPECT_ALL_NAMED(&auth);
    // toggleMode switches the sheet to its other form, which is checked too.
    auth.toggleMode();
    EXPECT_ALL_NAMED(&auth);

    // The session is signed in before the second view is built, so that view is created in its
    // signed-in state.
    s.session->login("100042", "Anna Lee", "anna.lee@example.com");
    s.session->setIsLoggedIn(true);
    AccountView signedIn(*s.recorder, *s.session, false, parlivo::accountLinks(), s.network.get());
    signedIn.show();
    EXPECT_ALL_NAMED(&signedIn);

    PermissionHelper permissions(&status, &opener);
    // With the bus status false the helper reports a missing permission, which is the state the
    // permission view is built for here.
    status.bus = false;
    AccessibilityPermissionView permission(permissions);
    permission.show();
    EXPECT_ALL_NAMED(&permission);
}

}  // namespace
