// The radio groups' voters: a unit's level reports go to the voter of the group that uses it, a group's
// voter started again takes only its new units, and a stopped voter keeps none.
#include "engine/radio_group_voters.h"

#include "foundation/queue.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

BSS_CONFIG_MSG Config(std::initializer_list<const char*> units) {
  BSS_CONFIG_MSG config{};
  config.hangTime = config.earlyDecisionTime = config.resetTime = 200;
  for (const char* unit : units) {
    BSS_DEVICE_CHANNELS& entry = config.devices[config.count++];
    copyText(entry.szDevice, unit);
    std::fill(std::begin(entry.channelState), std::end(entry.channelState), 3u);
    entry.channelState[0] = 2;
  }
  return config;
}

bool Forward(CRadioGroupVoters& voters, const char* unit) {
  BSS_RESULT_MSG levels{};
  copyText(levels.szDevice, unit);
  return voters.ForwardLevels(levels);
}

TEST(RadioGroupVoters, UnitsFollowTheirGroupsVoter) {
  Queue linkQueue;
  CRadioGroupVoters voters(linkQueue);
  voters.StartVoter("g2", Config({"rc2"}));
  voters.StartVoter("g1", Config({"rc1", "rc3"}));
  EXPECT_EQ(voters.GetActiveBssGroups(), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(voters.GroupOfUnit("rc3"), "g1");
  EXPECT_TRUE(Forward(voters, "rc3"));

  // Started again on other units, the group's old units no longer reach it.
  voters.StartVoter("g1", Config({"rc1"}));
  EXPECT_EQ(voters.GroupOfUnit("rc1"), "g1");
  EXPECT_EQ(voters.GroupOfUnit("rc3"), std::nullopt);
  EXPECT_FALSE(Forward(voters, "rc3"));

  voters.StopVoter("g1");
  voters.StopVoter("g9");
  EXPECT_EQ(voters.GetActiveBssGroups(), std::vector<std::string>{"g2"});
  EXPECT_FALSE(Forward(voters, "rc1"));
  EXPECT_EQ(voters.GroupOfUnit("rc2"), "g2");
  EXPECT_TRUE(Forward(voters, "rc2"));
}

}  // namespace
}  // namespace engine::test
