// The level dialogs' scale: the up/down rule, gains to bar positions and back, and where levels are kept.
#include "ui/dialogs/level_scale.h"

#include <gtest/gtest.h>

#include <limits>

namespace ui {
namespace {

// The bar runs from 0 to 100 for gains from 0 to 2, and the level dialogs step it and convert
// between the two. The last test fixes the section and key a device's level is stored under.
TEST(LevelScale, UpAndDownRule) {
  struct Case {
    int from, up, down;
  };
  // Up stops at 100. Down from 10 or less gives 10, so 5 goes to 10 while 15 goes to 5.
  const Case cases[] = {{95, 100, 85}, {100, 100, 90}, {15, 25, 5}, {5, 15, 10}, {10, 20, 10}, {0, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(LevelStepUp(c.from), c.up);
    EXPECT_EQ(LevelStepDown(c.from), c.down);
  }
}

TEST(LevelScale, StoredGainsShowTruncatedAndKeptOnTheBar) {
  EXPECT_EQ(GainToLevel(0.1), 5);
  EXPECT_EQ(GainToLevel(1.0), 50);
  // 49.95 is cut to 49, not rounded to 50.
  EXPECT_EQ(GainToLevel(0.999), 49);
  EXPECT_EQ(GainToLevel(2.0), 100);
  EXPECT_EQ(GainToLevel(7.5), 100);
  EXPECT_EQ(GainToLevel(-1.0), 0);
  // NaN fails every range comparison, and converting it to an integer is undefined, so it needs a
  // defined result.
  EXPECT_EQ(GainToLevel(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_DOUBLE_EQ(LevelToGain(10), 0.2);
  EXPECT_DOUBLE_EQ(LevelToGain(100), 2.0);
}

TEST(LevelScale, LineInterfacesKeepTheirInputLevelAmongTheChannels) {
  EXPECT_STREQ(InputLevelSection("line interface #2"), "ChannelParameters");
  EXPECT_STREQ(InputLevelSection("headset #1"), "SpeechDevicesParameters");
  EXPECT_EQ(InputLevelKey("line interface #2"), "line interface #2 :input");
  EXPECT_EQ(OutputLevelKey("headset #1"), "headset #1 :output");
}

}  // namespace
}  // namespace ui
