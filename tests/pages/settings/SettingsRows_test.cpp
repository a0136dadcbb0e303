/*
 * Checks the three kinds of row a settings section holds: a plain row that runs its action on a
 * click anywhere on it, a toggle row whose callback runs only through its switch, and a permission
 * row that shows either a grant button or a granted mark. Each row is placed in a section inside a
 * real window. Each test adds its rows first and then calls show(), because hit tests and clicks
 * need laid-out, exposed widgets.
 */
#include "pages/settings/SettingsRows.h"

#include "pages/PagesTestSupport.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;

namespace {

// The rows inside a section in a shown window, as the settings page holds them.
class SettingsRowsTest : public ::testing::Test
{
protected:
    // Constructing the layout with the window as parent installs it as the window's layout, which
    // is why window.layout() can take the section two lines later.
    void SetUp() override
    {
        window.resize(600, 400);
        new QVBoxLayout(&window);
        section = new SettingsSection("Voice Input", "waveform", &window);
        window.layout()->addWidget(section);
    }
    // A failed ASSERT here only returns from this helper, so the calling test still goes on after
    // a window that was never exposed.
    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The window is the parent of the section, so destroying the fixture also deletes the section.
    QWidget window;
    SettingsSection *section = nullptr;
};

TEST_F(SettingsRowsTest, RowTakesClicksOnBlankSpaceAndTextsChevronOptional)
{
    int clicks = 0;
    // The bool asks for the chevron and the lambda is the row's action. A separate counter per row
    // shows that a click on one row never reaches the other.
    auto *row = new SettingsRow("globe", Qt::blue, "Speech Language", "Auto-detect", true, [&] { ++clicks; });
    int plainClicks = 0;
    auto *plain = new SettingsRow("globe", Qt::blue, "Plain", "No chevron", false, [&] { ++plainClicks; });
    section->addRow(row);
    section->addSeparator();
    section->addRow(plain);
    show();

    EXPECT_TRUE(row->hasChevron());
    EXPECT_FALSE(plain->hasChevron());
    EXPECT_EQ(labelText(row, "rowTitle"), "Speech Language");
    EXPECT_EQ(labelText(row, "rowSubtitle"), "Auto-detect");

    // The blank space between the subtitle and the chevron, the subtitle itself, and the padding.
    auto *subtitle = row->findChild<QLabel *>("rowSubtitle");
    const QPoint onSubtitle = subtitle->mapTo(row, subtitle->rect().center());
    // Three points are tried: 60 px in from the right edge at half height, the subtitle's centre
    // mapped into row coordinates, and (3, 3) in the padding. receiverAt must name the row itself
    // rather than a child label, so all three clicks reach the action and clicks ends at 3.
    for (QPoint at : {QPoint(row->width() - 60, row->height() / 2), onSubtitle, QPoint(3, 3)}) {
        EXPECT_EQ(receiverAt(row, at), row);
        clickAt(row, at);
    }
    EXPECT_EQ(clicks, 3);
    // The plain row's click must leave the first row's counter at 3.
    click(plain);
    EXPECT_EQ(plainClicks, 1);
    EXPECT_EQ(clicks, 3);
}

TEST_F(SettingsRowsTest, ToggleRowFlipsOnlyThroughItsSwitch)
{
    bool value = true;
    int writes = 0;
    auto *row = new SettingsToggleRow("rectangle.on.rectangle", Qt::blue, "Show Tone Bar", "subtitle", value,
                                      [&](bool on) {
                                          value = on;
                                          ++writes;
                                      });
    section->addRow(row);
    show();
    EXPECT_TRUE(row->isOn());

    // Beside the switch: nothing.
    const QPoint besideSwitch = row->toggle()->geometry().topLeft() - QPoint(20, -5);
    clickAt(row, besideSwitch);
    EXPECT_EQ(writes, 0);

    click(row->toggle());
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(value);
    EXPECT_FALSE(row->isOn());

    // Showing a value read back from the holder writes nothing.
    row->setOn(true);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(row->isOn());
}

TEST_F(SettingsRowsTest, PermissionRowShowsGrantedMarkOrAGrantButtonOnItsColour)
{
    int grants = 0;
    auto *row = new PermissionRow("mic.fill", QColor(255, 59, 48), "Microphone", "Required for voice recording",
                                  false, [&] { ++grants; });
    section->addRow(row);
    show();

    // With granted false, the button is shown and the mark hidden; shownIn judges visibility
    // relative to the row.
    EXPECT_TRUE(shownIn(row->grantButton(), row));
    EXPECT_FALSE(shownIn(row->grantedMark(), row));
    EXPECT_EQ(row->grantButton()->text(), "Grant Access");
    // The button's style sheet must carry the row's colour as style::css writes it, here the
    // colour passed to the constructor.
    EXPECT_TRUE(row->grantButton()->styleSheet().contains(style::css(QColor(255, 59, 48))));
    click(row->grantButton());
    EXPECT_EQ(grants, 1);

    // setGranted swaps which of the two widgets is shown on the same row.
    row->setGranted(true);
    EXPECT_FALSE(shownIn(row->grantButton(), row));
    EXPECT_TRUE(shownIn(row->grantedMark(), row));
    EXPECT_EQ(labelText(row->grantedMark(), QString()), "Granted");
}

}  // namespace
