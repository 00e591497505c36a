// Mixing a full conference room of 17 members for one 64-sample block, as a share of the 8 ms block
// period: through the rooms (every member's speech into the others' rings, every member's mix read back)
// beside a naive N-1 mix of the same blocks (each member's output summed from the 16 other blocks).
#include "audio/mix_pcm_samples.h"
#include "call/mcu_rooms.h"
#include "foundation/queue.h"
#include "support/block_share.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

namespace {

constexpr int kBlockSamples = 64;
constexpr int kBlockBytes = 2 * kBlockSamples;
constexpr std::size_t kMembers = call::McuRooms::kMaxMembers;

using Block = std::array<int16_t, kBlockSamples>;

std::array<Block, kMembers> memberBlocks() {
  std::array<Block, kMembers> blocks{};
  for (std::size_t m = 0; m < kMembers; ++m)
    for (int i = 0; i < kBlockSamples; ++i)
      blocks[m][static_cast<std::size_t>(i)] = static_cast<int16_t>(1500.0 * std::sin(0.1 * (m + 1) * i));
  return blocks;
}

class BenchCalls final : public call::ConferenceCalls {
public:
  std::shared_ptr<call::McuMemberBuffers> FindConferenceMember(const std::string& token) override {
    auto& member = m_members[token];
    if (!member) member = std::make_shared<call::McuMemberBuffers>();
    return member;
  }
  void RetrieveAndClearCall(const std::string&) override {}
  std::string GetDefaultRoomName() override { return "room"; }

private:
  std::map<std::string, std::shared_ptr<call::McuMemberBuffers>> m_members;
};

void RoomMixOfSeventeen(benchmark::State& state) {
  BenchCalls calls;
  foundation::Queue linkQueue;
  call::McuRooms rooms(calls, linkQueue);
  std::array<std::string, kMembers> tokens;
  for (std::size_t m = 0; m < kMembers; ++m) {
    tokens[m] = "ip$127.0.0.1:1720/" + std::to_string(m + 1);
    rooms.McuAddMember("500", tokens[m]);
  }
  const std::string room = "500";
  const auto blocks = memberBlocks();
  std::array<Block, kMembers> mixes{};
  benchsupport::BlockShare share(state);
  for (auto _ : state) {
    for (std::size_t m = 0; m < kMembers; ++m) rooms.WriteAudio(tokens[m], blocks[m].data(), kBlockBytes, room);
    for (std::size_t m = 0; m < kMembers; ++m) rooms.ReadAudio(tokens[m], mixes[m].data(), kBlockBytes, room);
    benchmark::DoNotOptimize(mixes);
  }
}
BENCHMARK(RoomMixOfSeventeen);

void NaiveMixOfSeventeen(benchmark::State& state) {
  const auto blocks = memberBlocks();
  std::array<Block, kMembers> mixes{};
  benchsupport::BlockShare share(state);
  for (auto _ : state) {
    for (std::size_t m = 0; m < kMembers; ++m) {
      mixes[m].fill(0);
      for (std::size_t other = 0; other < kMembers; ++other)
        if (other != m) audio::MixPcmSamples(mixes[m].data(), blocks[other].data(), kBlockBytes);
    }
    benchmark::DoNotOptimize(mixes);
  }
}
BENCHMARK(NaiveMixOfSeventeen);

}  // namespace

BENCHMARK_MAIN();
