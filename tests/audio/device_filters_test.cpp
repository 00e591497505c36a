/*
 * Drives the device audio filters one block at a time through the handlers they hand out, against
 * a fake host and a fake second device. A received handler gets microphone blocks and a transmit
 * handler gets blocks about to be played. Several filters keep a block of one direction until the
 * other direction delivers its own, so the order of the handler calls within a test matters.
 * Blocks hold one repeated value, which lets a mix be checked as a single sum.
 */
#include "audio/device_filters.h"
#include "audio/pcm_sample.h"
#include "audio/second_operator_filter.h"
#include "audio/rt_mode_filter.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

constexpr int kBlockSamples = 64;
// Filters and rings count in bytes, two for each 16-bit sample, so a block is 128 bytes.
constexpr int kBlockBytes = 2 * kBlockSamples;

using Block = std::vector<int16_t>;

Block constant(int16_t value, int samples = kBlockSamples) { return Block(static_cast<size_t>(samples), value); }

// Answers the filters from plain fields, which a test may change between two handler calls on the
// same filter.
struct FakeHost final : audio::DeviceFilterHost {
  bool CheckUsbDeviceKind(int) const override { return present; }
  bool GetSelfListening(double& out) const override {
    // The level is filled in even when the function returns false, so a filter that ignored the
    // result would add side tone in the "off" case.
    out = level;
    return selfListening;
  }
  bool IsPttPressed() const override { return ptt; }
  void GetOutputGain(double& gain) const override { gain = outputGain; }
  bool GetOutputScaleHold() const override { return scaleHold; }

  bool present = true;
  bool selfListening = false;
  double level = 0.0;
  bool ptt = false;
  double outputGain = 1.0;
  bool scaleHold = false;
};

// Runs one handler on a copy of `block` and returns what it left there.
Block run(const audio::PacketNotifier* handler, audio::FilterProducer& host, Block block) {
  // The handler works in place on the by-value parameter, so the caller's block stays intact and
  // can be compared with the result.
  const int bytes = static_cast<int>(block.size() * 2);
  audio::FilterInfo info{host, block.data(), bytes, bytes};
  (*handler)(info, 0);
  return block;
}

Block readMixed(audio::CMixFilter& filter, int bytes = kBlockBytes) {
  // The -1 fill makes samples that the filter failed to write stand out from silence.
  Block out(static_cast<size_t>(bytes / 2), -1);
  EXPECT_EQ(filter.ReadMixed(out.data(), bytes), bytes);
  return out;
}

TEST(MixFilter, MixesMicrophoneWithPlayedAudio) {
  FakeHost host;
  audio::CMixFilter filter;
  EXPECT_EQ(run(filter.GetReceivedHandler(), host, constant(100)), constant(100));  // passes unchanged
  EXPECT_EQ(readMixed(filter), constant(100)) << "an empty local ring adds nothing";

  EXPECT_EQ(run(filter.GetTransmitHandler(), host, constant(30000)), constant(30000));
  EXPECT_EQ(filter.GetMixedSize(), 0) << "a present device mixes played audio only with the microphone";
  // The microphone block draws the waiting played block into the mix: 5000 + 30000 = 35000, which
  // is limited to 32767.
  run(filter.GetReceivedHandler(), host, constant(5000));
  EXPECT_EQ(readMixed(filter), constant(32767));
}

TEST(MixFilter, AbsentDeviceMixesPlayedBlocksDirectly) {
  FakeHost host;
  // No microphone block will come from an absent device to trigger the mixing, so each played
  // block has to reach the mixed ring by itself, in order.
  host.present = false;
  audio::CMixFilter filter;
  run(filter.GetTransmitHandler(), host, constant(7));
  run(filter.GetTransmitHandler(), host, constant(8));
  EXPECT_EQ(readMixed(filter), constant(7));
  EXPECT_EQ(readMixed(filter), constant(8));
}

TEST(MixFilter, ReadingMoreThanStoredTakesNothing) {
  FakeHost host;
  audio::CMixFilter filter;
  run(filter.GetReceivedHandler(), host, constant(9));
  Block out(kBlockSamples * 2, -1);
  // 256 bytes are asked for while 128 are stored. The read returns 0 instead of a partial block,
  // and the stored block stays for a later read.
  EXPECT_EQ(filter.ReadMixed(out.data(), 2 * kBlockBytes), 0);
  EXPECT_EQ(out, Block(kBlockSamples * 2, -1));
  EXPECT_EQ(filter.GetMixedSize(), kBlockBytes);
}

TEST(DeviceFilters, EmptyAndOverlongBlocksPassUnchangedAndChangeNothing) {
  FakeHost host;
  host.present = false;
  host.selfListening = true;
  host.level = 1.0;
  audio::CMixFilter mix;
  audio::CSelfListeningFilter side;
  // Five audio blocks, 640 bytes, are more than these filters take in one call.
  const Block overlong = constant(1000, 5 * kBlockSamples);
  EXPECT_EQ(run(mix.GetTransmitHandler(), host, overlong), overlong);
  EXPECT_EQ(run(side.GetReceivedHandler(), host, overlong), overlong);
  EXPECT_EQ(run(side.GetTransmitHandler(), host, overlong), overlong);
  EXPECT_EQ(run(mix.GetTransmitHandler(), host, Block{}), Block{});
  EXPECT_EQ(mix.GetMixedSize(), 0);
  // Side tone is on at full level here, so a microphone block kept from the overlong call would
  // turn the 10 into 1010.
  EXPECT_EQ(run(side.GetTransmitHandler(), host, constant(10)), constant(10)) << "nothing was kept";
}

// The heard sample is the microphone sample times the level, cut to an integer, plus the played
// sample, with both steps limited to 16 bits. For example 1001 * 0.5 = 500.5 becomes 500, and 500
// + 10 = 510; 20000 * 4.0 = 80000 becomes 32767.
TEST(SelfListeningFilter, AddsTheScaledMicrophoneWhileOn) {
  struct Case {
    const char* name;
    bool on;
    double level;
    int16_t microphone;
    int16_t played;
    int16_t heard;
  };
  const Case cases[] = {
      {"off", false, 0.5, 1001, 10, 10},
      {"half of 1001 is 500", true, 0.5, 1001, 10, 510},
      {"negative truncates toward zero", true, 0.5, -1001, 0, -500},
      {"sum saturates high", true, 1.0, 30000, 5000, 32767},
      {"sum saturates low", true, 1.0, -30000, -5000, -32768},
      {"scaling saturates instead of wrapping", true, 4.0, 20000, 0, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.selfListening = c.on;
    host.level = c.level;
    audio::CSelfListeningFilter filter;
    // The microphone block has to go first, because the played block can only be given side tone
    // that is already stored.
    EXPECT_EQ(run(filter.GetReceivedHandler(), host, constant(c.microphone)), constant(c.microphone));
    EXPECT_EQ(run(filter.GetTransmitHandler(), host, constant(c.played)), constant(c.heard));
  }
}

TEST(SelfListeningFilter, KeepsTheLastFourMicrophoneBlocks) {
  FakeHost host;
  audio::CSelfListeningFilter filter;
  // Blocks are collected even while self-listening is off. With room for four, 1 and 2 are
  // dropped, and 3 to 6 come out in order, one for each played block.
  for (int16_t v = 1; v <= 6; ++v) run(filter.GetReceivedHandler(), host, constant(v));
  host.selfListening = true;
  host.level = 1.0;
  for (int16_t v = 3; v <= 6; ++v) EXPECT_EQ(run(filter.GetTransmitHandler(), host, constant(0)), constant(v));
  // The store is used up after four played blocks, so the fifth gets nothing added.
  EXPECT_EQ(run(filter.GetTransmitHandler(), host, constant(0)), constant(0));
}

// The second operator's device: records what the test queues, keeps what is played to it.
struct SecondDevice final : audio::DeviceChannelOpener {
  struct Channel final : audio::DeviceAudioChannel {
    Channel(SecondDevice& d, bool p) : device(d), player(p) {}
    bool WritePlayData(const int16_t* s, int bytes) override {
      device.played.emplace_back(s, s + bytes / 2);
      return true;
    }
    bool ReadRecordData(int16_t* s, int bytes) override {
      // An empty queue makes the read fail, which stands for a second operator with no audio
      // ready.
      if (device.microphone.empty()) return false;
      // The queued block must hold at least bytes / 2 samples, since copy_n does not check the
      // source length.
      std::copy_n(device.microphone.front().begin(), bytes / 2, s);
      device.microphone.pop_front();
      return true;
    }
    // A reference back to the device, which must outlive its channels. The tests declare the
    // device before the filter, so it is destroyed after it.
    SecondDevice& device;
    bool player;
  };
  std::string GetSecondOperatorDevice() const override { return "headset #2"; }
  std::unique_ptr<audio::DeviceAudioChannel> OpenDeviceChannel(const std::string& name, bool player) override {
    // The attempt is recorded before the attached check, so failed openings are listed too.
    opened.push_back(name + (player ? ":play" : ":record"));
    return attached ? std::make_unique<Channel>(*this, player) : nullptr;
  }
  bool attached = true;
  std::vector<std::string> opened;
  std::vector<Block> played;
  std::deque<Block> microphone;
};

TEST(SecondOperatorFilter, OpensBothDirectionsOnTheSecondDevice) {
  SecondDevice device;
  audio::CSecondOperatorFilter filter(device);
  // Both channels are opened by the constructor, the playing one first, before any handler runs.
  EXPECT_EQ(device.opened, (std::vector<std::string>{"headset #2:play", "headset #2:record"}));
}

TEST(SecondOperatorFilter, ModesAndPushToTalk) {
  struct Case {
    const char* name;
    int mode;
    bool ptt;
    int16_t outgoing;                  // the first operator's microphone block after the filter
    std::vector<Block> secondHears;    // blocks played to the second operator
  };
  const Case cases[] = {
      {"joined, key released: both voices go out", 0, false, 1000 + 20, {constant(300)}},
      {"joined, key pressed: first alone, second hears the first", 0, true, 1000, {constant(300 + 1000)}},
      {"replacing: the second operator alone, nothing played", 1, false, 20, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost headset;
    headset.ptt = c.ptt;
    SecondDevice device;
    device.microphone.push_back(constant(20));
    audio::CSecondOperatorFilter filter(device);
    filter.SetMode(c.mode);
    // This block has to come first. With the key pressed the second operator hears 300 + 1000 =
    // 1300 as one block, so the 300 must be kept until the first operator's microphone block
    // arrives.
    run(filter.GetTransmitHandler(), headset, constant(300));  // what the first operator hears
    EXPECT_EQ(run(filter.GetReceivedHandler(), headset, constant(1000)), constant(c.outgoing));
    EXPECT_EQ(device.played, c.secondHears);
  }
}

TEST(SecondOperatorFilter, ReplacingModeLetsTheFirstOperatorHearTheSecond) {
  FakeHost headset;
  SecondDevice device;
  device.microphone.push_back(constant(20));
  audio::CSecondOperatorFilter filter(device);
  filter.SetMode(1);
  run(filter.GetReceivedHandler(), headset, constant(1000));
  // The second operator's 20 takes the place of the 300 instead of being added to it, which would
  // give 320.
  EXPECT_EQ(run(filter.GetTransmitHandler(), headset, constant(300)), constant(20));
}

TEST(SecondOperatorFilter, SilentSecondDeviceAddsNothing) {
  FakeHost headset;
  SecondDevice device;
  // Opening now yields null for both directions, and the filter has to work without either
  // channel.
  device.attached = false;
  audio::CSecondOperatorFilter filter(device);
  run(filter.GetTransmitHandler(), headset, constant(300));
  EXPECT_EQ(run(filter.GetReceivedHandler(), headset, constant(1000)), constant(1000))
      << "what the first operator hears must not come back on the call";
}

TEST(RtModeFilter, LeavesTheAudioUnchanged) {
  FakeHost host;
  audio::CRTModeFilter filter;
  EXPECT_EQ(run(filter.GetReceivedHandler(), host, constant(77)), constant(77));
  EXPECT_EQ(run(filter.GetTransmitHandler(), host, constant(77)), constant(77));
}

// The first formula is (8192 - peak) / average, so 1000 and 2000 give 6192 / 1000 = 6.192, and an
// output gain of 2 halves it. A peak of 9000 would make that negative, so (16384 - average) / peak
// is used: 10384 / 9000. With 20000 for both, that is negative too, and (32767 - 20000) / 20000 =
// 0.63835 remains. The expected 8191 for silence equals (8192 - 1) / 1, the result of counting
// zeros as 1.
TEST(EnhancementVolumeFilter, GainsWithTheirFallBacks) {
  using F = audio::CVoiceDetectAndEnhancementVolumeFilter;
  struct Case {
    const char* name;
    double average, peak, outputGain, gain;
  };
  const Case cases[] = {
      {"towards 8192 from the peak", 1000, 2000, 1, 6.192},
      {"divided by the output gain", 1000, 2000, 2, 3.096},
      {"first fall-back towards 16384", 6000, 9000, 1, (16384.0 - 6000) / 9000},
      {"second fall-back towards 32767", 20000, 20000, 1, 0.63835},
      {"silence keeps the gain finite", 0, 0, 1, 8191},
      {"an output gain of 0 is not divided by", 1000, 2000, 0, 6.192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(F::EnhancementGain(c.average, c.peak, c.outputGain), c.gain, 1e-9);
  }
}

TEST(EnhancementVolumeFilter, AmplifiesOnlyWhileTheScaleIsHeld) {
  FakeHost host;
  audio::CVoiceDetectAndEnhancementVolumeFilter filter;
  const Block quiet = constant(100);
  EXPECT_EQ(run(filter.GetTransmitHandler(), host, quiet), quiet);
  EXPECT_GT(filter.GetGain(), 1.0) << "the gain is computed all the same";

  host.scaleHold = true;
  const Block amplified = run(filter.GetTransmitHandler(), host, quiet);
  // The expected value is built from the gain the filter reports after the call, so the test does
  // not depend on how the gain develops from block to block.
  EXPECT_EQ(amplified, constant(audio::ScaleSample(100, filter.GetGain())));
  EXPECT_GT(amplified[0], 100);
  // Reaching 32767 from 20000 takes a gain of about 1.64 or more. The formula gives only 0.63835
  // for a steady 20000, so the gain raised by the quiet blocks must still be at work here.
  const Block loud = run(filter.GetTransmitHandler(), host, constant(20000));
  EXPECT_EQ(loud[0], 32767) << "amplified samples saturate instead of wrapping";

  // The scale is still held, so it is the length alone that leaves this block unamplified.
  const Block overlong = constant(100, 5 * kBlockSamples);
  EXPECT_EQ(run(filter.GetTransmitHandler(), host, overlong), overlong);
}

// The handler counts follow from the filters present: mixing and side tone each add a record
// handler, and all three filters add a play handler. So 0x8004 has 1 and 2, and 0x8008 has 2 and
// 3. Documenting removes every filter, even for a product that otherwise has all three.
TEST(DeviceFilterSet, FiltersByProductId) {
  struct Case {
    uint16_t productId;
    bool documenting;
    bool mix, enhancement, sideTone;
    size_t record, play;
  };
  const Case cases[] = {
      {0x8004, false, true, true, false, 1, 2}, {0x800E, false, true, true, false, 1, 2},
      {0x8008, false, true, true, true, 2, 3},  {0x8009, false, true, true, true, 2, 3},
      {0x800F, false, true, true, true, 2, 3},  {0x800D, false, false, false, false, 0, 0},
      {0x8003, false, false, false, false, 0, 0}, {0x8008, true, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.productId << (c.documenting ? " documenting" : ""));
    const audio::DeviceFilterSet set(c.productId, c.documenting);
    EXPECT_EQ(set.GetMixFilter() != nullptr, c.mix);
    EXPECT_EQ(set.GetEnhancementFilter() != nullptr, c.enhancement);
    EXPECT_EQ(set.GetSelfListeningFilter() != nullptr, c.sideTone);
    EXPECT_EQ(set.RecordHandlers().size(), c.record);
    EXPECT_EQ(set.PlayHandlers().size(), c.play);
  }
  const audio::DeviceFilterSet headset(0x8008, false);
  EXPECT_EQ(headset.PlayHandlers().front(), headset.GetEnhancementFilter()->GetTransmitHandler())
      << "the gain runs before the played block is mixed and the side tone added";
  // Side tone comes last, so the gain is not applied to the operator's own voice and the mix does
  // not pick it up from the played block.
  EXPECT_EQ(headset.PlayHandlers().back(), headset.GetSelfListeningFilter()->GetTransmitHandler());
}

}  // namespace
