#include "h323stack/media/jitter_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace h323;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Drives a jitter buffer with 10 ms G.711 packets (80 samples) on an explicit time line.
class JitterBufferTest : public ::testing::Test {
protected:
  RTP_JitterBuffer buffer{40, 100};
  Clock::time_point t0 = Clock::time_point{} + 1h;

  void put(std::uint16_t index, Clock::duration at) {
    RTP_DataFrame frame(80);
    frame.SetSequenceNumber(index);
    frame.SetTimestamp(1000 + index * 80u);
    frame.GetPayloadPtr()[0] = static_cast<std::byte>(index);
    buffer.Write(frame, t0 + at);
  }

  // One read: "F<index>" for a frame, "G<samples>" for a gap, "W" while waiting ("W<samples>" with the silence
  // to play before a waiting packet is due).
  std::string get(Clock::duration at) {
    RTP_DataFrame frame;
    unsigned gap = 0;
    switch (buffer.Read(frame, gap, t0 + at)) {
      case RTP_JitterBuffer::ReadResult::Frame: return "F" + std::to_string(static_cast<int>(frame.GetPayloadPtr()[0]));
      case RTP_JitterBuffer::ReadResult::Gap: return "G" + std::to_string(gap);
      case RTP_JitterBuffer::ReadResult::Waiting: return gap > 0 ? "W" + std::to_string(gap) : "W";
    }
    return "?";
  }
};

TEST_F(JitterBufferTest, StartsAfterMinimumDelayAndRestoresOrder) {
  put(0, 0ms);
  put(2, 5ms);
  put(1, 8ms);
  EXPECT_EQ(get(0ms), "W320") << "playout is due when the first packet has waited 40 ms";
  EXPECT_EQ(get(39ms), "W8");
  EXPECT_EQ(get(40ms), "F0");
  EXPECT_EQ(get(50ms), "F1");
  EXPECT_EQ(get(60ms), "F2");
  EXPECT_EQ(buffer.GetPacketsTooLate(), 0u);
}

TEST_F(JitterBufferTest, LostPacketIsAGapAndLatePacketGrowsTheDelay) {
  put(0, 0ms);
  put(2, 20ms);
  EXPECT_EQ(get(40ms), "F0");
  EXPECT_EQ(get(50ms), "G80");  // packet 1 missing at its turn
  EXPECT_EQ(get(60ms), "F2");
  const unsigned before = buffer.GetJitterBufferSize();
  put(1, 65ms);  // arrives after its turn
  EXPECT_EQ(buffer.GetPacketsTooLate(), 1u);
  EXPECT_EQ(buffer.GetJitterBufferSize(), before + 80);
  put(3, 66ms);
  EXPECT_EQ(get(70ms), "G80") << "playout stalls once to take the larger delay";
  EXPECT_EQ(get(80ms), "F3");
}

TEST_F(JitterBufferTest, DelayNeverExceedsTheMaximum) {
  for (std::uint16_t i = 0; i < 30; ++i) put(i, 0ms);  // a burst of 300 ms of audio
  // The oldest packets are dropped: what is played is no more than the maximum delay (100 ms) and the
  // packet in hand, ending with the newest.
  std::string last;
  int frames = 0;
  for (std::string got = get(40ms); got[0] == 'F'; got = get(50ms)) {
    ++frames;
    last = got;
  }
  EXPECT_GT(buffer.GetBufferOverruns(), 0u);
  EXPECT_LE(frames, 12);
  EXPECT_EQ(last, "F29");
}

TEST_F(JitterBufferTest, DuplicateIsPlayedOnce) {
  put(0, 0ms);
  put(0, 1ms);
  put(1, 2ms);
  EXPECT_EQ(get(40ms), "F0");
  EXPECT_EQ(get(50ms), "F1");
}

TEST_F(JitterBufferTest, LongSilenceRestartsBuffering) {
  put(0, 0ms);
  EXPECT_EQ(get(40ms), "F0");
  std::string last;
  for (int i = 0; i < 100 && !last.starts_with("W"); ++i) last = get(50ms + i * 10ms);
  EXPECT_EQ(last, "W") << "an empty buffer goes back to waiting, with no packet due, instead of playing gaps for ever";
  put(100, 2000ms);
  EXPECT_EQ(get(2000ms), "W320");
  EXPECT_EQ(get(2040ms), "F100");
}

TEST_F(JitterBufferTest, TimestampWrapKeepsOrder) {
  auto putTs = [&](int mark, std::uint32_t ts, Clock::duration at) {
    RTP_DataFrame frame(80);
    frame.SetTimestamp(ts);
    frame.GetPayloadPtr()[0] = static_cast<std::byte>(mark);
    buffer.Write(frame, t0 + at);
  };
  putTs(1, 0xFFFFFFB0u, 0ms);
  putTs(3, 0x00000050u, 1ms);
  putTs(2, 0x00000000u, 2ms);
  EXPECT_EQ(get(40ms), "F1");
  EXPECT_EQ(get(50ms), "F2");
  EXPECT_EQ(get(60ms), "F3");
}

}  // namespace

namespace {

// A late packet grows the delay by one packet; once no packet has come late for the hold time, the next packet
// of silence is dropped and the delay is back at its minimum. Speech is never dropped, nor anything at the
// minimum delay; without a silence test nothing is dropped either.
TEST_F(JitterBufferTest, GrownDelayComesBackDownInSilence) {
  struct Case {
    const char* name;
    bool silenceTest, quiet, late;
    bool drops;
  };
  const Case cases[] = {
      {"silence", true, true, true, true},
      {"speech", true, false, true, false},
      {"no silence test", false, true, true, false},
      {"silence at the minimum delay", true, true, false, false},
  };
  constexpr auto kLateArrival = 55ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RTP_JitterBuffer jitter(40, 100);
    // Payload byte 0 is the packet's index; byte 1 says whether it carries silence.
    if (c.silenceTest)
      jitter.SetSilenceTest([](const RTP_DataFrame& f) { return f.GetPayloadPtr()[1] == std::byte{1}; });
    auto send = [&](int index, Clock::duration at) {
      RTP_DataFrame frame(80);
      frame.SetTimestamp(1000 + static_cast<std::uint32_t>(index) * 80u);
      frame.GetPayloadPtr()[0] = static_cast<std::byte>(index);
      frame.GetPayloadPtr()[1] = std::byte{c.quiet ? std::uint8_t{1} : std::uint8_t{0}};
      jitter.Write(frame, t0 + at);
    };
    // Packet i arrives at i * 10 ms, but packet 1 at 55 ms when late; a read every 10 ms from 40 ms on.
    std::vector<int> played;
    Clock::duration droppedAt{};
    for (auto at = 0ms; at <= 1500ms; at += 5ms) {
      if (at % 10ms == 0ms && (at != 10ms || !c.late)) send(static_cast<int>(at / 10ms), at);
      if (at == kLateArrival && c.late) send(1, at);
      if (at < 40ms || at % 10ms != 0ms) continue;
      RTP_DataFrame frame;
      unsigned gap = 0;
      if (jitter.Read(frame, gap, t0 + at) != RTP_JitterBuffer::ReadResult::Frame) continue;
      const int index = static_cast<int>(frame.GetPayloadPtr()[0]);
      const bool lateOneMissing = c.late && index == 2;
      if (!played.empty() && index > played.back() + 1 && !lateOneMissing && droppedAt == Clock::duration{})
        droppedAt = at;
      played.push_back(index);
    }
    const int skipped = played.back() + 1 - static_cast<int>(played.size()) - (c.late ? 1 : 0);
    EXPECT_EQ(skipped, c.drops ? 1 : 0);
    EXPECT_EQ(jitter.GetJitterBufferSize(), c.late && !c.drops ? 400u : 320u);
    // The drop comes with the first read once the hold time has passed since the late packet.
    if (c.drops) {
      EXPECT_EQ(droppedAt, 1060ms);
    }
  }
}

}  // namespace
