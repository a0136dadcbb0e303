#include "platform/widgets/SheetSize.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A sheet is fitted again, to the size it was last given, each time it is shown: also one that already had
// its layout when it was given its size.
TEST(SheetSize, TheSheetIsFittedAgainWhenShown)
{
    for (const bool layoutFirst : {false, true}) {
        SCOPED_TRACE(layoutFirst ? "layout first" : "size first");
        QDialog sheet;
        if (layoutFirst)
            new QVBoxLayout(&sheet);
        setSheetSize(&sheet, QSize(300, 200));
        if (!layoutFirst)
            new QVBoxLayout(&sheet);
        sheet.layout()->addWidget(new QLabel("Text"));
        setSheetSize(&sheet, QSize(320, 220));
        sheet.setFixedSize(50, 50);  // taken meanwhile
        sheet.show();
        QApplication::processEvents();
        EXPECT_EQ(sheet.size(), QSize(320, 220));
    }
}

}  // namespace
