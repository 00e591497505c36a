// The best-signal voter driven pass by pass with hand-made times, and once on its own thread.
#include "engine/bss_voter.h"
#include "foundation/message_codes.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <memory>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;
using Clock = Pelvar_proxy::Clock;

/// One unit "rc1" whose channels 0 and 1 are candidates.
BSS_CONFIG_MSG Config(std::uint32_t hangMs, std::uint32_t earlyMs, std::uint32_t resetMs, std::uint32_t devices = 1) {
  BSS_CONFIG_MSG config{};
  config.count = devices;
  config.hangTime = hangMs;
  config.earlyDecisionTime = earlyMs;
  config.resetTime = resetMs;
  for (std::uint32_t j = 0; j < std::min<std::uint32_t>(devices, kBssMaxDevices); ++j) {
    copyText(config.devices[j].szDevice, j == 0 ? std::string("rc1") : "rc" + std::to_string(j + 1));
    config.devices[j].channelState[0] = 2;
    config.devices[j].channelState[1] = 2;
  }
  return config;
}

class VoterRig {
public:
  VoterRig(const BSS_CONFIG_MSG& config, int mode) : voter(input, owner, config, mode) {}

  /// Reports levels of channels 0, 1 and 2 of "rc1" and runs `passes` passes 50 ms apart.
  void run(float level0, float level1, int passes, float level2 = 0.0f) {
    for (int i = 0; i < passes; ++i) {
      BSS_RESULT_MSG levels{};
      copyText(levels.szDevice, "rc1");
      levels.levels[0] = level0;
      levels.levels[1] = level1;
      levels.levels[2] = level2;
      input.Post(BSS_DEVICE_LEVELS, sizeof levels, &levels);
      now += Pelvar_proxy::kPassPause;
      voter.Pass(now);
    }
  }
  /// The selections reported since the last call: the selected channel of "rc1" for each.
  std::vector<int> selections() {
    std::vector<int> out;
    for (LINK_MSG msg; owner.Get(msg);) {
      const auto* selection = msg.as<BSS_SELECTION_MSG>();
      EXPECT_EQ(msg.code, BSS_SELECTION);
      if (selection == nullptr || selection->count == 0) continue;
      int selected = -1;
      for (int k = 0; k < 8; ++k)
        if (selection->devices[0].channelState[k] == Pelvar_proxy::Selected) selected = k;
      out.push_back(selected);
    }
    return out;
  }
  int selected() {
    std::string device;
    return voter.GetSelectedChannel(0, device);
  }

  Queue input, owner;
  Clock::time_point now{};
  Pelvar_proxy voter;
};

TEST(BssVoter, StartsWithTheLastCandidate) {
  VoterRig rig(Config(200, 10000, 1000), Pelvar_proxy::ReportChanges);
  EXPECT_EQ(rig.selections(), std::vector<int>{1});
  std::string device;
  EXPECT_EQ(rig.voter.GetSelectedChannel(0, device), 1);
  EXPECT_EQ(device, "rc1");
  EXPECT_EQ(rig.voter.GetSelectedChannel(1, device), -1);

  // More units than the records hold: the first sixteen are used.
  VoterRig wide(Config(200, 10000, 1000, 17), Pelvar_proxy::ReportChanges);
  EXPECT_EQ(wide.voter.GetSelectedChannel(0, device), 1);
  EXPECT_EQ(device, "rc16");
}

// After the transmission ends and the hang time passes, the selection moves only when the selected
// channel scores below 0.8 of the best. The one-pass row holds levels whose scores stand at exactly 0.8.
TEST(BssVoter, HysteresisAfterTheTransmission) {
  const struct {
    float otherLevel, selectedLevel;
    int passes;
    std::vector<int> reported;
  } cases[] = {{1.0f, 0.85f, 20, {}}, {1.0f, 0.75f, 20, {0}}, {0x1.0028cep+0f, 0x1.99dae2p-1f, 1, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selectedLevel);
    VoterRig rig(Config(200, 10000, 1000), Pelvar_proxy::ReportChanges);
    rig.selections();
    rig.run(c.otherLevel, c.selectedLevel, c.passes);
    EXPECT_TRUE(rig.selections().empty());  // no decision while it lasts
    rig.run(0.0f, 0.0f, 10);
    EXPECT_EQ(rig.selections(), c.reported);
    EXPECT_EQ(rig.selected(), c.reported.empty() ? 1 : 0);
  }
}

// Two channels that score alike: the lower one wins; the selected third channel, far weaker, gives way.
TEST(BssVoter, ATieGoesToTheLowerChannel) {
  BSS_CONFIG_MSG config = Config(200, 10000, 1000);
  config.devices[0].channelState[2] = 2;
  VoterRig rig(config, Pelvar_proxy::ReportChanges);
  EXPECT_EQ(rig.selections(), std::vector<int>{2});
  rig.run(1.0f, 1.0f, 20, 0.1f);
  rig.run(0.0f, 0.0f, 10);
  EXPECT_EQ(rig.selections(), std::vector<int>{0});
}

// A window with presence on 30% of its positions or less changes nothing: one-pass bursts apart by the
// silent gaps of each row, then the end of the transmission.
TEST(BssVoter, LowPresenceChangesNothing) {
  const struct {
    std::vector<int> gaps;
    bool moves;
  } cases[] = {{{4, 4, 4, 4, 4}, false}, {{1, 1, 1, 1, 1}, true}, {{3, 4}, false}, {{3, 3}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.gaps));
    VoterRig rig(Config(2000, 100000, 5000), Pelvar_proxy::ReportChanges);
    rig.selections();
    for (const int gap : c.gaps) {
      rig.run(1.0f, 0.5f, 1);
      rig.run(0.0f, 0.0f, gap);
    }
    rig.run(1.0f, 0.5f, 1);
    rig.run(0.0f, 0.0f, 60);
    EXPECT_EQ(rig.selections().size(), c.moves ? 1u : 0u);
  }
}

// With a hang time of 0 every pass after the early-decision time decides, so the selection follows the
// levels inside one transmission; with a hang time it waits for the end.
TEST(BssVoter, ZeroHangTimeDecidesEveryPass) {
  for (const std::uint32_t hang : {0u, 200u}) {
    SCOPED_TRACE(hang);
    VoterRig rig(Config(hang, hang == 0 ? 100 : 100000, 1000), Pelvar_proxy::ReportChanges);
    rig.selections();
    rig.run(1.0f, 0.5f, 10);
    rig.run(0.5f, 1.0f, 40);
    EXPECT_EQ(rig.selections(), hang == 0 ? std::vector<int>({0, 1}) : std::vector<int>{});
  }
}

// A level at or below 0 starts no burst however large it is.
TEST(BssVoter, NegativeLevelsStartNothing) {
  VoterRig rig(Config(200, 100, 1000), Pelvar_proxy::ReportChanges);
  rig.selections();
  rig.run(-5.0f, 0.0f, 40);
  EXPECT_TRUE(rig.selections().empty());
  EXPECT_EQ(rig.selected(), 1);
}

TEST(BssVoter, ModeZeroReportsEveryPass) {
  VoterRig rig(Config(200, 10000, 1000), Pelvar_proxy::ReportAlways);
  rig.run(0.0f, 0.0f, 3);
  EXPECT_EQ(rig.selections(), (std::vector<int>{1, 1, 1, 1}));
}

TEST(BssVoter, NewConfigurationAtTheNextPass) {
  VoterRig rig(Config(200, 10000, 1000), Pelvar_proxy::ReportChanges);
  rig.selections();
  BSS_CONFIG_MSG config = Config(200, 10000, 1000);
  config.devices[0].channelState[1] = 0;  // channel 1 no longer a candidate
  EXPECT_FALSE(rig.voter.ApplyConfig(Config(200, 10000, 1000, 2)));
  BSS_CONFIG_MSG unknown = config;
  copyText(unknown.devices[0].szDevice, "rc9");
  EXPECT_FALSE(rig.voter.ApplyConfig(unknown));
  EXPECT_TRUE(rig.voter.ApplyConfig(config));
  rig.run(0.0f, 0.0f, 1);
  EXPECT_EQ(rig.selections(), std::vector<int>{0});
}

// On its own thread the voter reads its queue every pass and stops when asked.
TEST(BssVoter, RunsOnItsThreadUntilStopped) {
  Queue owner;
  {
    Pelvar_thread thread(owner, Config(200, 10000, 1000), Pelvar_proxy::ReportAlways);
    thread.Start();
    BSS_RESULT_MSG levels{};
    copyText(levels.szDevice, "rc1");
    levels.levels[0] = 1.0f;
    thread.Input().Post(BSS_DEVICE_LEVELS, sizeof levels, &levels);
    EXPECT_TRUE(testsupport::waitUntil([&] { return owner.Count() >= 3 && thread.Input().IsEmpty(); }));
  }  // the destructor asks the loop to stop and joins it
}

}  // namespace
}  // namespace engine::test
