// The app's tone bar across a sign-in as someone else, through the shared tone bar, session and sign-in sheet.
#include "MainWindowSession.h"

#include "llm/ToneOption.h"
#include "tonebar/RephraseExpandedView.h"
#include "tonebar/ToneBarButtons.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarView.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

constexpr const char *kChildVariable = "PARLIVO_TEST_TONE_BAR_ACROSS_SIGN_IN";

const QJsonObject kRewrites{{"success", true}, {"grammar", "Ada's grammar"}, {"formal", "Ada's formal"},
                            {"social post", "Ada's post"}, {"casual", "Ada's casual"}, {"funny", "Ada's funny"},
                            {"polite", "Ada's polite"}};

// A rewrite is on its way when Ada signs out (her id stays: it goes on) and Bea signs in: its spinner stops
// then and its result, when it comes, is not shown, so Bea's click on the tone asks anew for her rather than
// copying Ada's text.
TEST(ToneBarAcrossSignIn, ARewriteAskedBeforeASignInAsSomeoneElseEndsThereAndCopiesNothing)
{
    if (runsInChild(kChildVariable))
        return;
    SessionWindow w("4242", "Ada");
    ASSERT_TRUE(w.listening);
    w.server.setReply("get_mobile_answer.php", Reply::hold());
    QGuiApplication::clipboard()->setText("Copied before");

    ToneBarManager &bar = ToneBarManager::shared();
    bar.showToneBar("Dictated text", QPointF(200, 200), false);
    ASSERT_TRUE(testutil::waitUntil([&] { return bar.hostingView() != nullptr; }));
    bar.hostingView()->rephraseButton()->click();
    QPointer<RephraseExpandedView> panel = qobject_cast<RephraseExpandedView *>(bar.hostingView()->expandedView());
    ASSERT_TRUE(panel);
    ToneButton *grammar = panel->toneButton(ToneOption::grammar);
    grammar->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return w.server.heldCount("get_mobile_answer.php") == 1; }));
    EXPECT_EQ(w.server.requestsTo("get_mobile_answer.php")[0].json().value("user_id").toString(), "4242");

    ASSERT_TRUE(w.signOut());
    EXPECT_TRUE(grammar->isLoading()) << "a sign-out keeps the user id";
    ASSERT_TRUE(w.signInAs("bea@example.com", "5151"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(grammar->isLoading());
    EXPECT_FALSE(bar.loadingTone().has_value());

    testutil::LogCapture log;
    ASSERT_TRUE(w.server.releaseHeld("get_mobile_answer.php", Reply::json(kRewrites)));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return log.contains("ToneBar: Dropped tone options") || !bar.toneTexts().isEmpty(); }));
    EXPECT_TRUE(bar.toneTexts().isEmpty());
    EXPECT_FALSE(bar.expandedTone().has_value());

    grammar->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return w.server.heldCount("get_mobile_answer.php") == 1; }));
    EXPECT_EQ(w.server.requestsTo("get_mobile_answer.php")[1].json().value("user_id").toString(), "5151");
    EXPECT_TRUE(grammar->isLoading());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Copied before");
}

}  // namespace
