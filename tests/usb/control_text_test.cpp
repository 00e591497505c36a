// The text protocol of the control devices: keywords, channel numbers, the terminal-state text, the exact
// spacing of the commands, and messages cut over reads.
#include "usb/control_text.h"

#include <gtest/gtest.h>

namespace usb {
namespace {

TEST(ControlText, EventsAndChannels) {
  struct Case {
    const char* message;
    std::uint32_t event;
    int channel;
  };
  const Case cases[] = {
      {"# BUSY_from #05  *", kEventBusy, 5},
      {"# FREE_from #12  *", kEventFree, 12},
      {"# Call from #3*", kEventIncoming, 3},
      {"#Break from #07*", kEventEnded, 7},
      {"#Stat#3,3,0,3,3,3*", kEventTerminalState, 3},
      {"# Break from FREE_from #1x *", kEventEnded, 1},  // the first keyword in table order wins
      {"#nothing here*", kEventNone, -1},                // no "#" after the first character
      {"# BUSY_from #*", kEventBusy, 0},                 // no digits
      {"# BUSY_from #123*", kEventBusy, 12},             // two characters only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseEvent(c.message), c.event) << c.message;
    EXPECT_EQ(ParseChannel(c.message), c.channel) << c.message;
  }
}

TEST(ControlText, TerminalStateTextSwapsThirdAndFourthValue) {
  EXPECT_EQ(ParseTerminalStateText("#Stat#3,3,0,1,2,7*"), (std::array<std::uint16_t, 6>{3, 3, 1, 0, 2, 7}));
  EXPECT_EQ(ParseTerminalStateText("  #STAT#1,,2,3,4,5,6* "), (std::array<std::uint16_t, 6>{1, 2, 4, 3, 5, 6}));
  const std::array<std::uint16_t, 6> unchanged{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(ParseTerminalStateText("#Stat#3,3,3,3,3*"), unchanged);       // five values
  EXPECT_EQ(ParseTerminalStateText("#Stat#3,3,3,3,3,3#1*"), unchanged);   // four pieces
}

TEST(ControlText, CommandsKeepTheirSpacing) {
  EXPECT_EQ(MakePressText(5), "@ Call to   #05  *");
  EXPECT_EQ(MakeReleaseText(17), "@Break to #17    *");
  EXPECT_EQ(MakeReleaseText(123), "@Break to #123    *");
  EXPECT_EQ(MakeVolumeText(1, 9), "@Volume   #01#09 *");
}

TEST(ControlText, MessagesAcrossReads) {
  ControlTextAssembler text;
  auto r = text.Feed("xx# BUSY_from #07");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.breakReason, 1);
  EXPECT_EQ(text.pending(), "xx# BUSY_from #07");
  r = text.Feed("  *# FREE_from #07  *junk");
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0], "xx# BUSY_from #07  *");
  EXPECT_EQ(r.messages[1], "# FREE_from #07  *");
  EXPECT_EQ(text.pending(), "junk");  // no "#": held as the start of the next message
  EXPECT_FALSE(r.switchToBinary);

  // Two letters before a message in one block are dropped; the text stops at a NUL byte.
  ControlTextAssembler clean;
  r = clean.Feed(std::string_view("ab# Call from #03*\0# BUSY_from #04*", 35));
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], "# Call from #03*");

  // A pending message followed by a block without "*" means the device now sends frames.
  r = text.Feed("\x2d\xab\xe5\xe4 no star");
  EXPECT_TRUE(r.switchToBinary);
  EXPECT_EQ(r.breakReason, 3);
  EXPECT_TRUE(r.messages.empty());
}

}  // namespace
}  // namespace usb
