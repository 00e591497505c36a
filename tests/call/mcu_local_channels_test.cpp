// The endpoint's own pair of USB sound channels: opened together on named devices, an empty name keeping the
// channel of that direction, and both closed when either cannot be opened.
#include "call/mcu_local_channels.h"

#include "fake_sound_devices.h"

#include <gtest/gtest.h>

namespace calltest {
namespace {

using Attached = std::multiset<std::string>;

TEST(McuLocalChannels, OpensBothAndAnEmptyNameKeepsThatDirection) {
  FakeSoundDevices devices({"headset #1", "handset #2"});
  call::McuLocalChannels channels(&devices);
  EXPECT_TRUE(channels.Create("headset #1", "headset #1"));
  EXPECT_EQ(devices.host.Attached(), (Attached{"headset #1 play", "headset #1 record"}));

  EXPECT_TRUE(channels.Create("", "handset #2"));
  EXPECT_EQ(devices.host.Attached(), (Attached{"headset #1 play", "handset #2 record"}));
  EXPECT_TRUE(channels.Create("", ""));
  EXPECT_EQ(devices.host.Attached(), (Attached{"headset #1 play", "handset #2 record"}));

  channels.Close();
  EXPECT_TRUE(devices.host.Attached().empty());
}

// A direction without an open channel fails the pair, and the other direction is closed with it.
TEST(McuLocalChannels, EitherFailingClosesBoth) {
  FakeSoundDevices devices({"headset #1"});
  call::McuLocalChannels channels(&devices);
  EXPECT_FALSE(channels.Create("headset #1", "no such device"));
  EXPECT_TRUE(devices.host.Attached().empty());

  ASSERT_TRUE(channels.Create("headset #1", "headset #1"));
  EXPECT_FALSE(channels.Create("no such device", ""));
  EXPECT_TRUE(devices.host.Attached().empty());
  EXPECT_FALSE(channels.Create("", "headset #1"));  // no play channel is left to keep
  EXPECT_TRUE(devices.host.Attached().empty());

  call::McuLocalChannels withoutDevices(nullptr);
  EXPECT_FALSE(withoutDevices.Create("headset #1", "headset #1"));
}

}  // namespace
}  // namespace calltest
