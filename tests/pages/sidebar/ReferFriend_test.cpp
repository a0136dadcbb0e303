/*
 * Checks the refer-a-friend text helpers and sheet: percent encoding of query values, the mailto
 * link built from them, and the sheet's message, share targets, copy button and share picker. A
 * fake clipboard and a fake URL opener record what the sheet copies and opens, so each test reads
 * its effects back from them. Each sheet test opens a fresh sheet through the fixture, drives it
 * by clicks or direct calls, and compares the clipboard text, opened links and button labels with
 * the text helpers' own output.
 */
#include "pages/sidebar/ReferFriendSheet.h"
#include "pages/sidebar/ReferFriendText.h"

#include "pages/PagesTestSupport.h"
#include "support/FakeDesktop.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;

namespace {

// Unreserved characters and most sub-delimiters pass through; non-ASCII text is written as its
// UTF-8 bytes, each percent-encoded, and % itself becomes %25 so decoding returns the input.
TEST(ReferFriendText, PercentEncodingKeepsOnlySafeQueryCharacters)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"Parlivo: AI Voice Typing", "Parlivo:%20AI%20Voice%20Typing"},
        {"a\nb", "a%0Ab"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"!$'()*,;:/?@", "!$'()*,;:/?@"},
        // A value must not end its parameter early: & = + # are encoded.
        {"x&y=z+w#v", "x%26y%3Dz%2Bw%23v"},
        {QString::fromUtf8("🎤"), "%F0%9F%8E%A4"},
        {QString::fromUtf8("ä%"), "%C3%A4%25"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(percentEncodeQueryValue(c.in), c.out) << c.in.toStdString();
}

TEST(ReferFriendText, EmailLinkCarriesSubjectAndWholeTextEvenWithAmpersands)
{
    // Appending a link with & and = makes sure the body would break apart if those characters were
    // not encoded.
    const QString text = referShareMessage() + "https://example.com/?a=1&b=2";
    const QString link = referEmailLink(text);
    EXPECT_TRUE(link.startsWith("mailto:?subject=Parlivo:%20AI%20Voice%20Typing&body=Check%20out%20Parlivo:"));
    // A mail program splitting the query at & and = gets back exactly the two values.
    const QUrlQuery query(QUrl(link).query());
    // Exactly two items, subject and body, show no & or = in the body split it.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Parlivo: AI Voice Typing");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), text);
    // Strict mode accepts the link only if every character is allowed or percent-encoded.
    EXPECT_TRUE(QUrl(link, QUrl::StrictMode).isValid());
}

class ReferFriendSheetTest : public ::testing::Test
{
protected:
    std::unique_ptr<ReferFriendSheet> open()
    {
        // Built on the fixture's clipboard and opener, with the download link and the standard
        // message; shown so visibility and geometry can be checked, and freed when the test ends.
        auto sheet = std::make_unique<ReferFriendSheet>(clipboard, opener, "https://parlivo.app", referShareMessage());
        sheet->show();
        return sheet;
    }
    SocialShareButton *target(ReferFriendSheet &sheet, const QString &label)
    {
        // Finds a share target by its label, or null when no target has it.
        for (SocialShareButton *b : sheet.shareTargets())
            if (b->label() == label)
                return b;
        return nullptr;
    }

    testutil::FakeClipboard clipboard;
    testutil::FakeUrlOpener opener;
};

TEST_F(ReferFriendSheetTest, ShowsTheWholeTextAndTheDesktopsShareTargets)
{
    auto sheet = open();
    EXPECT_EQ(sheet->width(), 400);
    EXPECT_EQ(sheet->messageLabel()->text(), referShareMessage() + "https://parlivo.app");
    EXPECT_EQ(sheet->messageLabel()->textFormat(), Qt::PlainText);
    // A label taller than five lines means the whole message is wrapped and shown, not elided.
    EXPECT_GT(sheet->messageLabel()->height(), sheet->messageLabel()->fontMetrics().height() * 5);
    QStringList labels;
    for (SocialShareButton *b : sheet->shareTargets())
        labels << b->label();
    EXPECT_EQ(labels, (QStringList{"Email", "Copy"}));
    EXPECT_EQ(sheet->copyButton()->text(), "Copy Link");
    EXPECT_EQ(sheet->copyButtonSymbol(), "doc.on.doc");
}

TEST_F(ReferFriendSheetTest, CopyPutsTheFullTextOnTheClipboardAndFlipsTheLabel)
{
    auto sheet = open();
    // A 150 ms reset lets the 2000 ms wait below see the label return to "Copy Link".
    sheet->setCopiedResetDelay(150);
    click(sheet->copyButton());
    EXPECT_EQ(clipboard.text(), sheet->shareText());
    EXPECT_EQ(sheet->copyButton()->text(), "Copied!");
    EXPECT_EQ(sheet->copyButtonSymbol(), "checkmark");
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->copied(); }, 2000));
    EXPECT_EQ(sheet->copyButton()->text(), "Copy Link");
    EXPECT_TRUE(sheet->isVisible());

    // The "Copy" target does the same copy and switches the copy button; its own label stays.
    clipboard.content = {};
    click(target(*sheet, "Copy"));
    EXPECT_EQ(clipboard.text(), sheet->shareText());
    EXPECT_EQ(sheet->copyButton()->text(), "Copied!");
    EXPECT_EQ(labelText(target(*sheet, "Copy"), QString()), "Copy");
}

TEST_F(ReferFriendSheetTest, ASecondCopyDoesNotPostponeTheFirstReset)
{
    auto sheet = open();
    sheet->setCopiedResetDelay(1000);
    sheet->copyToClipboard();
    // Timeline with a 1000 ms delay: first copy at 0 ms, second at 300 ms, check at 1100 ms. The
    // first reset, due at 1000 ms, has run; the second, due at 1300 ms, has not, so the second
    // copy did not restart the timer.
    testutil::spin(300);
    sheet->copyToClipboard();
    EXPECT_TRUE(sheet->copied());
    // 1.1 s after the first copy: its reset has run, though the second one's is still pending.
    testutil::spin(800);
    EXPECT_FALSE(sheet->copied());
    EXPECT_EQ(sheet->copyButton()->text(), "Copy Link");
}

TEST_F(ReferFriendSheetTest, EmailTargetHandsTheDesktopAMailtoLink)
{
    auto sheet = open();
    click(target(*sheet, "Email"));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], referEmailLink(sheet->shareText()));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ReferFriendSheetTest, SharePickerOffersCopyAndEmail)
{
    auto sheet = open();
    click(sheet->shareButton());
    QMenu *picker = sheet->sharePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    QStringList actions;
    for (QAction *a : picker->actions())
        actions << a->text();
    EXPECT_EQ(actions, (QStringList{"Copy", "Email"}));
    // The order checked above makes action 1 Email and action 0 Copy.
    picker->actions().at(1)->trigger();
    EXPECT_EQ(opener.opened.value(0), referEmailLink(sheet->shareText()));
    picker->actions().at(0)->trigger();
    EXPECT_EQ(clipboard.text(), sheet->shareText());
    // Hiding the picker leaves the sheet itself open.
    picker->hide();
    EXPECT_TRUE(sheet->isVisible());
}

}  // namespace
