// The running hunt: the next member wraps after the last, a number listed twice is the current member only
// at its first entry, and every start and stop gives a new identity so that a queued step of an ended hunt
// is told apart from the running one.
#include "engine/auto_hunt.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

TEST(AutoHunt, AdvancesAndWrapsCountingARepeatedNumberByItsFirstEntry) {
  CAutoHunt hunt;
  EXPECT_EQ(hunt.Advance(), nullptr);
  hunt.Start({"700", "701", "702", "701"});
  ASSERT_NE(hunt.Current(), nullptr);
  EXPECT_EQ(*hunt.Current(), "700");
  // Each step: the member called now and whether "701" counts as the current member.
  const std::pair<const char*, bool> steps[] = {{"701", true}, {"702", false}, {"701", false}, {"700", false}};
  for (const auto& [member, current701] : steps) {
    const std::string* next = hunt.Advance();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(*next, member);
    EXPECT_EQ(hunt.IsCurrentMember("701"), current701) << member;
  }
  EXPECT_TRUE(hunt.IsCurrentMember("700"));
  EXPECT_FALSE(hunt.IsCurrentMember("709"));
}

TEST(AutoHunt, AStepOfAnEndedHuntIsNotTheRunningHunts) {
  CAutoHunt hunt;
  hunt.Start({});
  EXPECT_FALSE(hunt.IsRunning());
  EXPECT_FALSE(hunt.IsRunningHunt(hunt.Id()));

  hunt.Start({"700", "701"});
  const std::uint32_t first = hunt.Id();
  EXPECT_TRUE(hunt.IsRunningHunt(first));
  hunt.Stop();
  EXPECT_FALSE(hunt.IsRunning());
  EXPECT_EQ(hunt.Current(), nullptr);
  EXPECT_FALSE(hunt.IsCurrentMember("700"));
  EXPECT_FALSE(hunt.IsRunningHunt(first));

  hunt.Start({"800"});
  EXPECT_FALSE(hunt.IsRunningHunt(first));
  EXPECT_TRUE(hunt.IsRunningHunt(hunt.Id()));
}

}  // namespace
}  // namespace engine::test
