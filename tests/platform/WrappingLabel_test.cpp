#include "platform/widgets/WrappingLabel.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Rows of the rendered label that hold ink.
int inkedRows(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// A word longer than the label is wide breaks inside the word: the label asks no more width than it has and
// is as tall as its lines; words that fit still break between words.
TEST(WrappingLabel, ALongWordBreaksInsideTheLabel)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new WrappingLabel(&window);
    layout->addWidget(label);
    layout->addStretch(1);
    label->setText(QString("x").repeated(300));
    window.resize(200, 600);
    window.show();
    QApplication::processEvents();

    const int line = label->fontMetrics().lineSpacing();
    const int needed = label->heightForWidth(label->width());
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
    EXPECT_LE(window.minimumSizeHint().width(), 200);
    EXPECT_GE(needed, 3 * line) << "a 300-character word on lines of 200";
    EXPECT_GE(label->height(), needed);
    EXPECT_GE(inkedRows(*label), 2 * line) << "the lines are drawn";

    // Short words: as many lines as the words need, no more.
    label->setText("one two three");
    EXPECT_LE(label->heightForWidth(label->width()), line + 1);
}

TEST(WrappingLabel, AtMostTheLinesAllowedTheLastOneElided)
{
    WrappingLabel label;
    label.setText(QString("x").repeated(300) + "\nand a second paragraph");
    const int line = label.fontMetrics().lineSpacing();
    const int full = label.heightForWidth(200);
    label.setMaximumLineCount(2);
    EXPECT_LE(label.heightForWidth(200), 2 * line + 1);
    EXPECT_GT(label.heightForWidth(200), line);
    EXPECT_GT(full, 2 * line + 1);
    EXPECT_EQ(label.text(), QString("x").repeated(300) + "\nand a second paragraph") << "only what is shown is cut";
    label.setMaximumLineCount(0);
    EXPECT_EQ(label.heightForWidth(200), full);
}

}  // namespace
