#include "chat/ChatBubbleText.h"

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

}  // namespace
