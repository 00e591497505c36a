// The silence-disconnect filter on the test clock: talk of either side keeps the call, silence on both sides
// clears it after the time-out, a time-out of 0 never does, and blocks longer than four audio blocks are not
// heard.
#include "audio/disconnect_filter.h"

#include "platform/clock.h"
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kBlockSamples = 64;

struct Producer final : audio::FilterProducer {};

class DisconnectFilterTest : public ::testing::Test {
protected:
  // One call's worth of audio: `blocks` audio blocks from the far end and one local block, then `step` of time.
  void exchange(int16_t farEnd, int16_t local, std::chrono::milliseconds step, int blocks = 1) {
    std::vector<int16_t> far = block(farEnd, blocks);
    audio::FilterInfo received{producer, far.data(), bytes(far), bytes(far)};
    (*filter.GetReceivedHandler())(received, 0);
    std::vector<int16_t> near = block(local, 1);
    audio::FilterInfo transmitted{producer, near.data(), bytes(near), bytes(near)};
    (*filter.GetTransmitHandler())(transmitted, 0);
    advance(step);
  }
  void advance(std::chrono::milliseconds step) {
    clock.advance(step);
    timers.settle();
  }
  static std::vector<int16_t> block(int16_t amplitude, int blocks) {
    std::vector<int16_t> samples(static_cast<size_t>(kBlockSamples * blocks), amplitude);
    for (size_t i = 1; i < samples.size(); i += 2) samples[i] = static_cast<int16_t>(-amplitude);
    return samples;
  }
  static int32_t bytes(const std::vector<int16_t>& samples) { return static_cast<int32_t>(samples.size() * 2); }

  Producer producer;
  platform::ManualClock clock;
  platform::TimerService timers{clock, "DisconnectTimers"};
  std::atomic<int> timeoutSeconds{30};
  std::atomic<int> cleared{0};
  audio::CVoiceDetectAndDisconnectFilter filter{{timers, [this] { return std::chrono::seconds(timeoutSeconds.load()); },
                                                 [this] { ++cleared; }}};
};

TEST_F(DisconnectFilterTest, FarEndSpeechAloneKeepsTheCallAndSilenceClearsItAfterTheTimeOut) {
  // A minute of the far end talking while the operator says nothing: the detector hears the mix.
  for (int n = 0; n < 600; ++n) exchange(8000, 0, 100ms);
  EXPECT_EQ(cleared, 0);
  EXPECT_TRUE(filter.IsTimerRunning());

  // Both silent: the detector leaves talk after its 400 ms dead band, then the time-out runs from there.
  for (int n = 0; n < 60; ++n) exchange(0, 0, 10ms);
  advance(29s);
  EXPECT_EQ(cleared, 0);
  advance(1s);
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(filter.IsTimerRunning());
}

TEST_F(DisconnectFilterTest, LocalSpeechAloneKeepsTheCall) {
  for (int n = 0; n < 600; ++n) exchange(0, 8000, 100ms);
  EXPECT_EQ(cleared, 0);
}

TEST_F(DisconnectFilterTest, ATimeOutOfZeroNeverClears) {
  timeoutSeconds = 0;
  audio::CVoiceDetectAndDisconnectFilter idle{{timers, [] { return 0s; }, [this] { ++cleared; }}};
  std::vector<int16_t> silent = block(0, 1);
  audio::FilterInfo info{producer, silent.data(), bytes(silent), bytes(silent)};
  (*idle.GetTransmitHandler())(info, 0);
  advance(std::chrono::hours(2));
  EXPECT_EQ(cleared, 0);
  EXPECT_FALSE(idle.IsTimerRunning());
}

// Blocks of up to four audio blocks are heard; a longer far-end block is passed on without being mixed in,
// so its speech does not keep the call.
TEST_F(DisconnectFilterTest, OnlyBlocksOfUpToFourAudioBlocksAreHeard) {
  for (const auto& [blocks, keeps] : {std::pair{4, true}, std::pair{5, false}}) {
    audio::CVoiceDetectAndDisconnectFilter own{{timers, [] { return 30s; }, [this] { ++cleared; }}};
    cleared = 0;
    for (int n = 0; n < 400; ++n) {
      std::vector<int16_t> far = block(8000, blocks);
      const std::vector<int16_t> before = far;
      audio::FilterInfo received{producer, far.data(), bytes(far), bytes(far)};
      (*own.GetReceivedHandler())(received, 0);
      EXPECT_EQ(far, before);
      std::vector<int16_t> near = block(0, 1);
      audio::FilterInfo transmitted{producer, near.data(), bytes(near), bytes(near)};
      (*own.GetTransmitHandler())(transmitted, 0);
      advance(100ms);
    }
    EXPECT_EQ(cleared, keeps ? 0 : 1) << blocks << " blocks";
  }
}

TEST_F(DisconnectFilterTest, AStoppedFilterNeitherRestartsNorClears) {
  exchange(8000, 0, 10ms);
  filter.Stop();
  for (int n = 0; n < 100; ++n) exchange(8000, 0, 10ms);
  advance(60s);
  EXPECT_FALSE(filter.IsTimerRunning());
  EXPECT_EQ(cleared, 0);
}

}  // namespace
