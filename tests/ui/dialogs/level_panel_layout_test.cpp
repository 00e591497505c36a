// The level panel's layout for no device, one, four and five devices.
#include "ui/dialogs/level_panel_layout.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// The layout is plain arithmetic on the number of devices and the bar's width, so it is checked
// without a window. Device buttons stand on the left in columns of four, then the bar, then one
// column of four buttons; with no device that shrinks to the last of those four.
TEST(LevelPanelLayout, NoDeviceLeavesOnlyTheCloseButton) {
  const LevelPanelLayout layout = LayOutLevelPanel(0, 40);
  EXPECT_FALSE(layout.barShown);
  EXPECT_EQ(layout.shownDeviceButtons, 0);
  EXPECT_FALSE(layout.firstThreeColumnButtonsShown);
  // A margin of 3 on both sides gives the client size: 3 + 57 + 3 = 63 and 3 + 47 + 3 = 53.
  EXPECT_EQ(layout.columnButtons[3], (LayoutRect{3, 3, 57, 47}));
  EXPECT_EQ(layout.clientWidth, 63);
  EXPECT_EQ(layout.clientHeight, 53);
}

TEST(LevelPanelLayout, DevicesFillColumnsOfFourBesideTheBar) {
  struct Case {
    int devices, buttonHeight, barX, clientWidth;
  };
  // Four buttons of 49 with gaps of 3 fill the same 205 as a single one. Each further column moves
  // the bar by 103, from 107 to 210, and the client width is the bar's x plus 108.
  const Case cases[] = {{1, 205, 107, 215}, {4, 49, 107, 215}, {5, 49, 210, 318}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    const LevelPanelLayout layout = LayOutLevelPanel(c.devices, 40);
    EXPECT_TRUE(layout.barShown);
    EXPECT_EQ(layout.bar, (LayoutRect{c.barX, 3, 40, 206}));
    EXPECT_EQ(layout.shownDeviceButtons, c.devices);
    EXPECT_EQ(layout.deviceButtons[0], (LayoutRect{4, 4, 100, c.buttonHeight}));
    EXPECT_EQ(layout.columnButtons[0], (LayoutRect{c.clientWidth - 63, 6, 60, 48}));
    EXPECT_EQ(layout.columnButtons[3].y, 6 + 3 * 51);
    EXPECT_EQ(layout.clientWidth, c.clientWidth);
    EXPECT_EQ(layout.clientHeight, 215);
  }
  // The fifth device starts the second column; the fourth ends the first.
  const LevelPanelLayout five = LayOutLevelPanel(5, 40);
  EXPECT_EQ(five.deviceButtons[3], (LayoutRect{4, 4 + 3 * 52, 100, 49}));
  EXPECT_EQ(five.deviceButtons[4], (LayoutRect{107, 4, 100, 49}));
}

TEST(LevelPanelLayout, AtMostSixteenButtons) {
  EXPECT_EQ(LayOutLevelPanel(20, 40).shownDeviceButtons, 16);
}

}  // namespace
}  // namespace ui
