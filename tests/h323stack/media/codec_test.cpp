#include "h323stack/media/h323_capabilities.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <numbers>
#include <thread>

namespace {

using namespace h323;

// A channel that hands out prepared blocks without pacing, for codec logic.
class ScriptedChannel final : public PSoundChannel {
public:
  std::vector<std::int16_t> next;
  std::vector<std::int16_t> written;
  bool Read(void* buffer, std::size_t length) override {
    std::memcpy(buffer, next.data(), std::min(length, next.size() * 2));
    m_lastReadCount = std::min(length, next.size() * 2);
    return true;
  }
  bool Write(const void* buffer, std::size_t length) override {
    auto* s = static_cast<const std::int16_t*>(buffer);
    written.insert(written.end(), s, s + length / 2);
    m_lastWriteCount = length;
    return true;
  }
  bool Close() override { return true; }
  bool IsOpen() const override { return true; }
};

std::vector<std::int16_t> tone(std::size_t n, double amplitude) {
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * 1000 * i / 8000.0));
  return out;
}

TEST(G711Codec, KnownCodesAndRoundTrip) {
  H323_ALawCodec alaw(H323Codec::Encoder, false, 80);
  H323_muLawCodec ulaw(H323Codec::Encoder, false, 80);
  EXPECT_EQ(alaw.EncodeSample(0), 0xD5);
  EXPECT_EQ(ulaw.EncodeSample(0), 0xFF);
  EXPECT_EQ(alaw.DecodeSample(0xD5), 8);
  for (short s : {-32768, -1000, -1, 0, 1, 1000, 32767}) {
    EXPECT_NEAR(alaw.DecodeSample(alaw.EncodeSample(s)), s, std::max(16, std::abs(s) / 16)) << s;
    EXPECT_NEAR(ulaw.DecodeSample(ulaw.EncodeSample(s)), s, std::max(16, std::abs(s) / 16)) << s;
  }
}

// The frame decoder fills the sample buffer; an empty payload leaves the previous block in place.
TEST(G711Codec, FrameDecoderKeepsLastBlockOnEmptyPayload) {
  struct Probe : H323_ALawCodec {
    Probe() : H323_ALawCodec(Decoder, false, 4) {}
    const std::vector<short>& samples() const { return sampleBuffer; }
  } codec;
  const std::uint8_t payload[4] = {0xD5, 0x55, 0xD5, 0x55};
  unsigned written = 0, out = 0;
  ASSERT_TRUE(codec.DecodeFrame(payload, 4, written, out));
  EXPECT_EQ(out, 4u);
  const auto first = codec.samples();
  ASSERT_TRUE(codec.DecodeFrame(payload, 0, written, out));
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(codec.samples(), first);
}

TEST(H323Codec, FiltersSeeEveryFrameAndCanBeRemoved) {
  ScriptedChannel channel;
  channel.next = tone(80, 8000);
  H323_ALawCodec codec(H323Codec::Encoder, false, 80);
  ASSERT_TRUE(codec.AttachChannel(&channel, false));
  int calls = 0;
  H323Codec::FilterNotifier zero([&](H323Codec::FilterInfo& info, std::intptr_t) {
    ++calls;
    EXPECT_EQ(info.bufferLength, 160u);
    EXPECT_EQ(info.codec, &codec);
    std::memset(info.buffer, 0, info.bufferLength);
  });
  codec.AddFilter(zero);
  std::vector<std::uint8_t> payload;
  bool silent = true;
  ASSERT_TRUE(codec.ReadAndEncode(10, payload, silent));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(payload.size(), 80u);
  EXPECT_EQ(payload[5], 0xD5) << "the filter's change reaches the encoder";
  EXPECT_TRUE(codec.RemoveFilter(zero));
  EXPECT_FALSE(codec.RemoveFilter(zero));
  ASSERT_TRUE(codec.ReadAndEncode(10, payload, silent));
  EXPECT_EQ(calls, 1);
  codec.SwapChannel(nullptr, false);
}

TEST(H323Codec, SwapChannelHandsBackThePreviousOne) {
  ScriptedChannel first, second;
  H323_muLawCodec codec(H323Codec::Decoder, false, 80);
  codec.AttachChannel(&first, false);
  EXPECT_EQ(codec.SwapChannel(&second, false), &first);
  const std::uint8_t payload[8] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  ASSERT_TRUE(codec.DecodeAndWrite(payload, 8, 0));
  EXPECT_TRUE(first.written.empty());
  EXPECT_EQ(second.written.size(), 8u);
  EXPECT_EQ(codec.SwapChannel(nullptr, false), &second);
}

// A channel whose reads block until the test opens its gate, like a device that has no block ready yet.
class GatedChannel final : public PSoundChannel {
public:
  bool Read(void* buffer, std::size_t length) override {
    std::unique_lock lock(m_mutex);
    m_inRead = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
    std::memset(buffer, 0, length);
    m_lastReadCount = length;
    m_inRead = false;
    return true;
  }
  bool Write(const void*, std::size_t length) override {
    m_lastWriteCount = length;
    return true;
  }
  bool Close() override { return true; }
  bool IsOpen() const override { return true; }

  void waitUntilInRead() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_inRead; });
  }
  bool inRead() const {
    std::lock_guard lock(m_mutex);
    return m_inRead;
  }
  void open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_inRead = false;
  bool m_open = false;
};

// A frame's paced read does not hold the codec's lock: the channel can be asked for meanwhile, and a swap
// waits for the frame in hand and hands back the channel that frame was read from.
TEST(H323Codec, ASwapWaitsForTheFrameInHandWithoutLockingOthersOut) {
  GatedChannel first;
  ScriptedChannel second;
  H323_ALawCodec codec(H323Codec::Encoder, false, 80);
  codec.AttachChannel(&first, false);
  std::vector<std::uint8_t> payload;
  bool silent = false;
  auto frame = std::async(std::launch::async, [&] { return codec.ReadAndEncode(10, payload, silent); });
  first.waitUntilInRead();

  auto asked = std::async(std::launch::async, [&] { return codec.GetRawDataChannel(); });
  EXPECT_EQ(asked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  bool firstStillReading = true;
  auto swap = std::async(std::launch::async, [&] {
    PSoundChannel* previous = codec.SwapChannel(&second, false);
    firstStillReading = first.inRead();
    return previous;
  });
  first.open();
  EXPECT_TRUE(frame.get());
  EXPECT_EQ(asked.get(), &first);
  EXPECT_EQ(swap.get(), &first);
  EXPECT_FALSE(firstStillReading) << "the swap returned while a frame was still being read from the old channel";
  EXPECT_EQ(codec.SwapChannel(nullptr, false), &second);
}

// Runs the calling thread on the first processor it may use, so that two threads share one.
void pinToOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
}

// A media thread at real-time priority reading a paced channel frame after frame, as a call's encoder does,
// never keeps a change out, even from a thread on the same processor that only runs while the media thread
// sleeps in its pace: the change goes between two frames.
TEST(H323Codec, ChangesAreNotStarvedByAPacedMediaThread) {
  ToneSoundChannel first(1000, 1000), second(1000, 1000);
  H323_ALawCodec codec(H323Codec::Encoder, false, 8);
  codec.AttachChannel(&first, false);
  std::atomic<int> frames{0};
  std::jthread media([&](std::stop_token stop) {
    pinToOneProcessor();
    platform::setCurrentThreadPriority("Media tx", platform::ThreadPriority::TimeCritical);
    std::vector<std::uint8_t> payload;
    bool silent = false;
    while (!stop.stop_requested()) {
      codec.ReadAndEncode(1, payload, silent);
      ++frames;
      frames.notify_all();
    }
  });
  frames.wait(0);
  auto swaps = std::async(std::launch::async, [&] {
    pinToOneProcessor();
    for (int i = 0; i < 100; ++i) codec.SwapChannel(i % 2 ? &first : &second, false);
  });
  EXPECT_EQ(swaps.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "100 swaps against 1 ms frames kept out for half a minute";
  media.request_stop();
  media.join();
  swaps.get();
  EXPECT_EQ(codec.SwapChannel(nullptr, false), &first);
}

// Fixed detection: a tone above the threshold starts a talk burst only after the signal dead band, and
// silence ends it only after the silence dead band.
TEST(H323Codec, SilenceDetectionDeadBands) {
  ScriptedChannel channel;
  H323_ALawCodec codec(H323Codec::Encoder, false, 80);
  codec.AttachChannel(&channel, false);
  codec.SetSilenceDetectionMode(H323Codec::FixedSilenceDetection, 20, 160, 320, 4800);
  std::vector<std::uint8_t> payload;
  auto step = [&](double amplitude) {
    channel.next = tone(80, amplitude);
    bool silent = false;
    EXPECT_TRUE(codec.ReadAndEncode(10, payload, silent));
    return silent;
  };
  EXPECT_TRUE(step(0));
  EXPECT_TRUE(step(10000));   // 80 samples of signal: still within the 160-sample dead band
  EXPECT_FALSE(step(10000));  // 160 reached: talking
  EXPECT_FALSE(step(0));
  EXPECT_FALSE(step(0));
  EXPECT_FALSE(step(0));
  EXPECT_TRUE(step(0));       // 320 samples of silence after the burst
  codec.SetSilenceDetectionMode(H323Codec::NoSilenceDetection);
  EXPECT_FALSE(step(0));
  codec.SwapChannel(nullptr, false);
}

TEST(H323Capabilities, TableOperations) {
  H323Capabilities table;
  EXPECT_EQ(table.AddAllCapabilities(0, 0, "*{sw}"), 2u);
  EXPECT_EQ(table.AddAllCapabilities(0, 0, "*{sw}"), 0u) << "no duplicates";
  ASSERT_EQ(table.GetSize(), 2u);
  EXPECT_EQ(table[0].GetFormatName(), "G.711-ALaw-64k{sw}");
  EXPECT_EQ(table[0].GetTxFramesInPacket(), 10u);
  table[1].SetTxFramesInPacket(300);
  EXPECT_EQ(table[1].GetTxFramesInPacket(), 10u) << "out of range keeps the value";
  table[1].SetTxFramesInPacket(20);
  EXPECT_EQ(table[1].GetTxFramesInPacket(), 20u);
  table.Reorder({"G.711-uLaw-64k{sw}"});
  EXPECT_EQ(table[0].GetFormatName(), "G.711-uLaw-64k{sw}");
  EXPECT_EQ(table.FindCapabilityByPayloadType(8)->GetFormatName(), "G.711-ALaw-64k{sw}");
  table.Remove({"G.711-uLaw-64k{sw}"});
  ASSERT_EQ(table.GetSize(), 1u);
  EXPECT_EQ(table[0].GetPayloadType(), 8u);
  EXPECT_EQ(table.AddAllCapabilities(0, 0, "G.711-u*"), 1u);
  EXPECT_TRUE(MatchesWildcard("G.711-ALaw-64k{sw}", "*ALaw*"));
  EXPECT_FALSE(MatchesWildcard("G.711-ALaw-64k{sw}", "*{hw}"));
}

}  // namespace
