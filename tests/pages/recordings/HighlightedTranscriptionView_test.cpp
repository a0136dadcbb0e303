#include "pages/recordings/HighlightedTranscriptionView.h"

#include "platform/AppAccentColor.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// `count` words of one second each: "w0" from 0 to 1, "w1" from 1 to 2, ...
QList<WordSegment> words(int count)
{
    QList<WordSegment> list;
    for (int i = 0; i < count; ++i)
        list.append(WordSegment{QUuid::createUuid(), QString("w%1").arg(i), double(i), double(i + 1)});
    return list;
}

// The transcript inside a scroll area the way the detail pane holds it.
struct Scroller
{
    QScrollArea area;
    HighlightedTranscriptionView *view;

    Scroller(const QList<WordSegment> &segments, double time, bool withScrollArea = true)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(24, 24, 24, 24);
        view = new HighlightedTranscriptionView(segments, time, withScrollArea ? &area : nullptr, content);
        layout->addWidget(view);
        layout->addStretch(1);
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        QApplication::processEvents();
    }
    // Where the middle of word `i` sits in the scroll area's viewport once the scroll has settled.
    int wordCentreInViewport(int i)
    {
        testutil::waitUntil([this] { return area.verticalScrollBar()->value() == view->lastScrollTarget(); }, 2000);
        const QRectF frame = view->wordFrames().at(i);
        return view->mapTo(area.viewport(), frame.center().toPoint()).y();
    }
};

TEST(HighlightedTranscription, CurrentWordIsBiggerAndTheRowsReflow)
{
    Scroller s(words(60), -1);
    const QList<QRectF> before = s.view->wordFrames();
    s.view->setCurrentTime(0.5);
    QApplication::processEvents();
    const QList<QRectF> after = s.view->wordFrames();
    EXPECT_GE(after[0].width(), before[0].width() + 8);
    EXPECT_EQ(after[0].height(), before[0].height() + 4);
    EXPECT_EQ(after[1].left(), after[0].right() + HighlightedTranscriptionView::kHorizontalSpacing);
    // Words wrap at the view's width; the height follows.
    EXPECT_LE(after.last().right(), s.view->width());
    EXPECT_GT(after.last().top(), 0);
    EXPECT_EQ(s.view->height(), s.view->heightForWidth(s.view->width()));
}

TEST(HighlightedTranscription, CurrentWordIsDrawnOnTheAccent)
{
    Scroller s(words(5), 2.5);
    const QRectF current = s.view->wordFrames().at(2);
    const QImage image = s.view->grab().toImage();
    const QColor corner = image.pixelColor((current.topLeft() + QPointF(2, current.height() / 2)).toPoint());
    EXPECT_EQ(corner.rgb(), appAccentColor().rgb());
    const QRectF spoken = s.view->wordFrames().at(0);
    EXPECT_NE(image.pixelColor((spoken.topLeft() + QPointF(1, 1)).toPoint()).rgb(), appAccentColor().rgb());
}

// Words of one second each, with these texts.
QList<WordSegment> timed(const QStringList &texts)
{
    QList<WordSegment> list;
    for (int i = 0; i < texts.size(); ++i)
        list.append(WordSegment{QUuid::createUuid(), texts[i], double(i), double(i + 1)});
    return list;
}

TEST(HighlightedTranscription, RightToLeftWordsReadFromTheRightAndTheHighlightFollows)
{
    // Hebrew with a Latin name of two words: the name keeps its own order inside the row.
    Scroller s(timed({"שלום,", "זהו", "Google", "Chrome", "עם", "3", "מילים."}), 0.5);
    const double right = s.view->width();
    for (double time : {0.5, 2.5, 5.5}) {
        s.view->setCurrentTime(time);
        QApplication::processEvents();
        const QList<QRectF> f = s.view->wordFrames();
        EXPECT_DOUBLE_EQ(f[0].right(), right) << time;
        EXPECT_LT(f[1].right(), f[0].left());
        EXPECT_LT(f[3].right(), f[1].left());
        EXPECT_LT(f[2].right(), f[3].left()) << "Google stands left of Chrome";
        EXPECT_LT(f[4].right(), f[2].left());
        EXPECT_LT(f[5].right(), f[4].left());
        // The highlight is drawn where the spoken word stands.
        const QRectF current = f[int(time)];
        const QImage image = s.view->grab().toImage();
        EXPECT_EQ(image.pixelColor((current.topLeft() + QPointF(2, current.height() / 2)).toPoint()).rgb(),
                  appAccentColor().rgb()) << time;
    }

    // A word wider than the view is cut over rows, its first piece at the top right.
    const QString longWord = QString("אבגדהוזחטיכלמנסעפצקרשת").repeated(8);
    Scroller wide(timed({longWord, "סוף"}), -1);
    const QList<HighlightedTranscriptionView::WordPiece> pieces = wide.view->wordPieces();
    ASSERT_GT(pieces.size(), 2);
    EXPECT_EQ(pieces[0].text, longWord.left(pieces[0].text.size()));
    EXPECT_DOUBLE_EQ(pieces[0].frame.right(), wide.view->width());
    EXPECT_GT(pieces[1].frame.top(), pieces[0].frame.top());
    const QRectF last = pieces[pieces.size() - 2].frame;
    if (pieces.last().frame.top() == last.top()) {
        EXPECT_LT(pieces.last().frame.right(), last.left()) << "the next word follows leftwards";
    }
}

TEST(HighlightedTranscription, ScrollsTheCurrentWordToTheMiddle)
{
    Scroller s(words(400), -1);
    QScrollBar *bar = s.area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // No scroll when shown, nor for a time that holds no word.
    EXPECT_EQ(s.view->lastScrollTarget(), -1);
    s.view->setCurrentTime(-0.5);
    s.view->setCurrentTime(1000);
    EXPECT_EQ(s.view->lastScrollTarget(), -1);
    EXPECT_EQ(bar->value(), 0);

    s.view->setCurrentTime(200.5);
    const int middle = s.area.viewport()->height() / 2;
    EXPECT_NEAR(s.wordCentreInViewport(200), middle, 2);
    // Near the end the scroll stops at the bottom.
    s.view->setCurrentTime(399.5);
    s.wordCentreInViewport(399);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(HighlightedTranscription, WithoutAScrollAreaOnlyTheHighlightMoves)
{
    Scroller s(words(400), -1, false);
    s.view->setCurrentTime(200.5);
    testutil::spin(50);
    EXPECT_EQ(s.view->lastScrollTarget(), -1);
    EXPECT_EQ(s.area.verticalScrollBar()->value(), 0);
    EXPECT_EQ(transcript::currentWordIndex(s.view->segments(), s.view->currentTime()), 200);

    Scroller empty({}, -1);
    empty.view->setCurrentTime(3);
    EXPECT_EQ(empty.view->heightForWidth(300), 0);
    EXPECT_EQ(empty.view->lastScrollTarget(), -1);
}

}  // namespace
