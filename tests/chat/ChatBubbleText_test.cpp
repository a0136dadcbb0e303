#include "chat/ChatBubbleText.h"
#include "chat/ChatBubbleView.h"

#include "support/TestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

int lines(const ChatBubbleText &bubble, int width)
{
    const int text = bubble.heightForWidth(width) - 2 * ChatBubbleText::kPaddingY;
    return qRound(double(text) / bubble.fontMetrics().lineSpacing());
}

TEST(ChatBubbleText, LineBreaksAndWrapping)
{
    struct Case
    {
        QString text;
        int lines;  // on a wide bubble
    };
    const Case cases[] = {
        {"one line", 1},
        {"two\nlines", 2},
        {"windows\r\nbreak", 2},
        {"old mac\rbreak", 2},
        {"ends with a break\n", 2},
        {"\n\n", 3},
        {"", 1},
    };
    for (const Case &c : cases) {
        ChatBubbleText bubble(c.text, Qt::white, Qt::black);
        EXPECT_EQ(lines(bubble, 2000), c.lines) << c.text.toStdString();
        EXPECT_EQ(bubble.sizeHint().height(), bubble.heightForWidth(2000)) << c.text.toStdString();
        EXPECT_EQ(bubble.text(), c.text);
    }

    // Narrower means taller, whichever order the widths are asked in, and a word longer than the line is cut.
    ChatBubbleText words(QString("word ").repeated(60), Qt::white, Qt::black);
    ChatBubbleText url("https://example.test/" + QString(300, 'a'), Qt::white, Qt::black);
    for (ChatBubbleText *bubble : {&words, &url}) {
        const int natural = bubble->sizeHint().width();
        EXPECT_EQ(lines(*bubble, natural), 1);
        const int widths[] = {natural / 4, natural, natural / 2, natural / 4, 2 * natural, natural / 3, natural / 2};
        for (int w : widths) {
            if (w >= natural)
                EXPECT_EQ(lines(*bubble, w), 1) << w;
            else
                EXPECT_GT(lines(*bubble, w), 1) << w;
        }
        EXPECT_GT(lines(*bubble, natural / 4), lines(*bubble, natural / 2));
        EXPECT_LT(bubble->minimumSizeHint().width(), natural / 4);

        // Painting at one width leaves the measurements of others as they were.
        const int third = bubble->heightForWidth(natural / 3);
        const int half = bubble->heightForWidth(natural / 2);
        bubble->resize(natural / 3, third);
        bubble->grab();
        EXPECT_EQ(bubble->heightForWidth(natural / 3), third);
        EXPECT_EQ(bubble->heightForWidth(natural / 2), half);
    }
}

TEST(ChatBubbleText, LongUnbrokenRunsWrapToTheWidthAndCopyWithoutAddedBreaks)
{
    // Far longer than a line: wrapped to about as many lines as the width holds, and whatever is
    // selected comes out as it was written.
    const QString run = QString("0123456789").repeated(500);
    ChatBubbleText bubble(run, Qt::white, Qt::black);
    const int width = 400;
    const int perLine = (width - 2 * ChatBubbleText::kPaddingX) / bubble.fontMetrics().horizontalAdvance('0');
    const int expected = (int(run.size()) + perLine - 1) / perLine;
    bubble.heightForWidth(width);
    ASSERT_TRUE(testutil::waitUntil([&] { return bubble.isMeasured(); }));
    EXPECT_GE(lines(bubble, width), expected);
    EXPECT_LE(lines(bubble, width), expected + expected / 4);

    bubble.resize(width, bubble.heightForWidth(width));
    bubble.show();
    const int y = ChatBubbleText::kPaddingY + bubble.fontMetrics().lineSpacing() / 2;
    QTest::mousePress(&bubble, Qt::LeftButton, {}, QPoint(ChatBubbleText::kPaddingX, y));
    QTest::mouseMove(&bubble, QPoint(width - ChatBubbleText::kPaddingX, y + 3 * bubble.fontMetrics().lineSpacing()));
    QTest::mouseRelease(&bubble, Qt::LeftButton, {},
                        QPoint(width - ChatBubbleText::kPaddingX, y + 3 * bubble.fontMetrics().lineSpacing()));
    const QString selected = bubble.selectedText();
    EXPECT_GT(selected.size(), 3 * perLine);
    EXPECT_TRUE(run.startsWith(selected)) << selected.toStdString();
    bubble.selectAll();
    EXPECT_EQ(bubble.selectedText(), run);
}

TEST(ChatBubbleText, BreaksInLongRunsKeepCharactersWhole)
{
    // A run of letters with two marks each, and of emoji with a skin tone: every place a click lands
    // is between two whole characters, on every line.
    struct Case
    {
        QString unit;
        QString name;
        QList<int> boundaries;  // the offsets inside one unit that are between characters
    };
    const Case cases[] = {
        {QString::fromUtf8("a\u0301\u0302"), "marks", {0}},
        {QString::fromUtf8("👍🏽x"), "emoji", {0, 4}},
    };
    for (const Case &c : cases) {
        const QString text = c.unit.repeated(300);
        ChatBubbleText bubble(text, Qt::white, Qt::black);
        bubble.heightForWidth(300);
        ASSERT_TRUE(testutil::waitUntil([&] { return bubble.isMeasured(); }));
        bubble.resize(300, bubble.heightForWidth(300));
        bubble.show();
        const int lineSpacing = bubble.fontMetrics().lineSpacing();
        ASSERT_GT(lines(bubble, 300), 3) << c.name.toStdString();
        for (int line = 0; line < 3; ++line) {
            for (int x = ChatBubbleText::kPaddingX; x < 300 - ChatBubbleText::kPaddingX; x += 3) {
                const QPoint at(x, ChatBubbleText::kPaddingY + line * lineSpacing + lineSpacing / 2);
                QTest::mousePress(&bubble, Qt::LeftButton, {}, at);
                QTest::mouseRelease(&bubble, Qt::LeftButton, {}, at);
                ASSERT_TRUE(c.boundaries.contains(bubble.selectionStart() % c.unit.size()))
                    << c.name.toStdString() << " line " << line << " x " << x << ": " << bubble.selectionStart();
            }
        }
    }
}

TEST(ChatBubbleText, AHugeTextShowsItsBeginningAndCopiesWhole)
{
    // An emoji across the cut stays whole on the shown side or goes to the hidden one.
    const qsizetype cap = ChatBubbleText::kMaxShownCharacters;
    const QString text = QString("word ").repeated(cap / 5 - 1) + "abcd" + QString::fromUtf8("😀") +
                         QString("tail ").repeated(100'000);
    ChatBubbleText bubble(text, Qt::white, Qt::black);
    EXPECT_TRUE(bubble.isCut());
    EXPECT_EQ(bubble.shownLength(), cap - 1);
    EXPECT_EQ(bubble.text(), text);

    // Laid out once for the width it is painted at, its height covers the shown part only.
    bubble.resize(500, bubble.heightForWidth(500));
    bubble.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return bubble.isMeasured(); }));
    const int height = bubble.heightForWidth(500);
    EXPECT_LT(height, int(cap / 20) * bubble.fontMetrics().lineSpacing());
    EXPECT_GT(height, int(cap / 200) * bubble.fontMetrics().lineSpacing());

    // Dragging past the end selects what is shown; Select All and Copy take everything.
    QTest::mousePress(&bubble, Qt::LeftButton, {}, QPoint(ChatBubbleText::kPaddingX, ChatBubbleText::kPaddingY + 2));
    QTest::mouseMove(&bubble, QPoint(bubble.width() - 2, bubble.height() + 50));
    QTest::mouseRelease(&bubble, Qt::LeftButton, {}, QPoint(bubble.width() - 2, bubble.height() + 50));
    EXPECT_EQ(bubble.selectedText(), text.left(cap - 1));
    bubble.selectAll();
    bubble.copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

TEST(ChatBubbleText, ALongTextIsMeasuredAMomentLaterAsItIsPainted)
{
    const QString text = QString("Some words of a longer reply, wrapped over many lines.\n").repeated(60);
    ASSERT_GT(text.size(), ChatBubbleText::kMeasureAtOnceCharacters);
    ChatBubbleText bubble(text, Qt::white, Qt::black);
    QSignalSpy refined(&bubble, &ChatBubbleText::heightRefined);

    // Asked for a width, it answers at once with an estimate and measures after.
    const int estimate = bubble.heightForWidth(180);
    EXPECT_GT(estimate, 60 * bubble.fontMetrics().lineSpacing());
    EXPECT_FALSE(bubble.isMeasured());
    ASSERT_TRUE(testutil::waitUntil([&] { return bubble.isMeasured(); }));
    EXPECT_FALSE(refined.isEmpty());
    const int measured = bubble.heightForWidth(180);

    // The measured height is the one painted at that width.
    bubble.resize(180, measured);
    bubble.grab();
    EXPECT_EQ(bubble.heightForWidth(180), measured);
    EXPECT_EQ(bubble.sizeHint().height(), bubble.heightForWidth(100000));
}

}  // namespace

TEST(ChatBubbleView, TheCutNoteWrapsToItsWidthAndFollowsItsFont)
{
    ChatBubbleView view(ChatMessage::makeLocal(QString(30'000, 'x'), false));
    QLabel *note = view.cutNote();
    ASSERT_NE(note, nullptr);
    const int wide = note->heightForWidth(4000);
    const int narrow = note->heightForWidth(200);
    EXPECT_GT(narrow, wide);
    EXPECT_EQ(note->heightForWidth(200), narrow);

    // Heights asked again after the note changes are the changed note's.
    QFont larger = note->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    note->setFont(larger);
    EXPECT_GT(note->heightForWidth(200), narrow);
    EXPECT_GT(note->heightForWidth(4000), wide);
    const int beforeMargins = note->heightForWidth(200);
    note->setContentsMargins(0, 0, 150, 0);
    EXPECT_GT(note->heightForWidth(200), beforeMargins);
}
