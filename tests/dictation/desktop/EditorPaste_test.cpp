// Pasting into editors that read their keys themselves, as Debian ships them (run inside scripts/desktop).
#include "dictation/TextInserter.h"


#include "support/DesktopInserter.h"
#include "support/Editor.h"
#include "support/FocusEvents.h"
#include "support/TestUtil.h"
#include "support/TextTarget.h"
#include "support/WindowManager.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testutil::Editor;
using testutil::TextTarget;

class EditorPasteDesktop : public ::testing::Test
{
protected:
    // The inserter follows focus events from here on: it knows only the focus moves that come after.
    static void SetUpTestSuite()
    {
        s_desktop = new testutil::DesktopInserter;
        ASSERT_TRUE(s_desktop->started);
        s_inserter = &s_desktop->inserter;
    }

    static void TearDownTestSuite()
    {
        delete s_desktop;
    }

    // Waits until the insertion and the selections were dealt with.
    static void insert(const QString &text)
    {
        QSignalSpy done(s_inserter, &TextInserter::insertionDone);
        QSignalSpy settled(s_inserter, &TextInserter::clipboardSettled);
        s_inserter->insert(text);
        ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 1; }, 5000));
        ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 3000));
    }

    // Another client's view of a selection follows a change of owner a moment later: poll.
    void expectHolds(TextTarget::Selection which, const QJsonObject &formats)
    {
        QJsonObject seen;
        EXPECT_TRUE(testutil::waitUntil([&] {
            seen = m_owner.clipboard(which);
            for (auto it = formats.begin(); it != formats.end(); ++it)
                if (seen.value(it.key()) != it.value())
                    return false;
            return true;
        })) << QJsonDocument(seen).toJson().toStdString();
    }

    static inline testutil::DesktopInserter *s_desktop = nullptr;
    static inline TextInserter *s_inserter = nullptr;

    // Another application owns the clipboard and PRIMARY. Off the accessibility bus, it sends no focus event.
    TextTarget m_owner{
        TextTarget::Toolkit::qt, {}, {"NO_AT_BRIDGE=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"}};
    testutil::LogCapture m_log;
};

// Their focused accessible object is no text field, and Ctrl+V is not their paste (Emacs scrolls, gvim's insert
// mode takes the next key literally). Each gets the text exactly once at the caret with Shift+Insert (Emacs
// yanks the clipboard, gvim pastes PRIMARY), and both selections are put back.
TEST_F(EditorPasteDesktop, EditorsAsTheyComeGetTheTextOnceAtTheCaret)
{
    testutil::WindowManager wm;
    ASSERT_TRUE(m_owner.waitReady());
    const QString text = QString::fromUtf8("Grüße café 東京");
    const QString expected = QString::fromUtf8("Anfang Grüße café 東京 Ende");
    const QJsonObject copied{{"text/plain", "copied earlier"}, {"text/html", "<i>copied earlier</i>"}};
    const QJsonObject selected{{"text/plain", "selected earlier"}};
    const std::pair<const char *, Editor::Kind> editors[] = {{"emacs -Q", Editor::Kind::emacs},
                                                             {"gvim", Editor::Kind::gvim}};
    for (const auto &[name, kind] : editors) {
        SCOPED_TRACE(name);
        m_owner.copy(copied);
        m_owner.copy(selected, TextTarget::Selection::primary);
        testutil::FocusEvents focusEvents;
        Editor editor(kind, "Anfang  Ende", 7);
        ASSERT_TRUE(editor.waitReadyAndFocus());
        ASSERT_TRUE(testutil::waitUntil([&] { return focusEvents.seenFrom(editor.pid()); }));
        m_log.clear();

        insert(text);
        EXPECT_TRUE(testutil::waitUntil([&] { return editor.buffer() == expected; }))
            << editor.buffer().value_or("(no answer)").toStdString();
        // A second paste, or keys typed after it, would show by now.
        testutil::spin(500);
        EXPECT_EQ(editor.buffer().value_or("(no answer)").toStdString(), expected.toStdString());
        EXPECT_TRUE(m_log.hasLine("✅ Pasted using Shift+Insert")) << m_log.lines().join('\n').toStdString();
        expectHolds(TextTarget::Selection::clipboard, copied);
        expectHolds(TextTarget::Selection::primary, selected);
    }
}

}  // namespace
