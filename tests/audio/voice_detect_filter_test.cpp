/*
 * Feeds constant-level blocks to a voice detector and checks when it changes between silence and
 * voice, how its threshold adapts, and how it mutes the far end. Levels are compared on the 0 to
 * 127 mu-law scale, and a block is loud only when its level is above the threshold. A disagreeing
 * run must last a whole deadband before the state flips. The transmit handler updates that state
 * and the received handler acts on it, so the order of the two calls matters. The last test checks
 * the G.711 codecs on which the level scale rests.
 */
#include "audio/voice_detect_filter.h"

#include "audio/g711_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr int kBlockSamples = 64;
constexpr int kBlockBytes = 2 * kBlockSamples;

struct Producer final : audio::FilterProducer {};

// The amplitude whose block level is `level` on the detector's logarithmic scale (0 .. 127).
int16_t amplitudeOf(unsigned level) { return audio::CMyMuLawCodec::DecodeSample(static_cast<uint8_t>(~level)); }

// The linear threshold that GetSilenceDetectionMode reports for a logarithmic one.
unsigned linearOf(unsigned level) { return static_cast<unsigned>(amplitudeOf(level)); }

class VoiceDetectTest : public ::testing::Test {
protected:
  // Feeds one block of constant amplitude to the transmit handler; returns whether voice is detected.
  bool transmit(int16_t amplitude) {
    std::vector<int16_t> samples(kBlockSamples, amplitude);
    for (size_t i = 1; i < samples.size(); i += 2)
      samples[i] = static_cast<int16_t>(-amplitude);  // alternating signs: same magnitude, no DC
    // The two sizes are the space in the buffer and the bytes of sound in it; they differ only in
    // the test of empty and overlong blocks.
    audio::FilterInfo info{producer, samples.data(), kBlockBytes, kBlockBytes};
    (*filter.GetTransmitHandler())(info, 0);
    return filter.IsVoiceDetected();
  }
  unsigned linearThreshold() const {
    unsigned threshold = 0;
    filter.GetSilenceDetectionMode(nullptr, &threshold);
    return threshold;
  }

  Producer producer;
  audio::CVoiceDetectFilter filter;
};

TEST_F(VoiceDetectTest, SignalLevelIsTheMeanMagnitudeOfWholeSamples) {
  const std::array<int16_t, 4> samples{-32768, 32767, -1, 2};
  // The magnitude of -32768 is 32768, which does not fit in int16_t, so the sum must be formed in
  // a wider type.
  EXPECT_EQ(filter.GetSignalLevel(samples.data(), 8), (32768u + 32767u + 1u + 2u) / 4u);
  // Three bytes hold one whole sample and the odd byte is ignored; a single byte holds none and
  // gives 0 rather than a division by zero.
  EXPECT_EQ(filter.GetSignalLevel(samples.data(), 3), 32768u);
  EXPECT_EQ(filter.GetSignalLevel(samples.data(), 1), 0u);
}

// Deadbands of 800 and 2000 samples are 13 and 32 blocks of 64 samples.
TEST_F(VoiceDetectTest, FixedThresholdNeedsTheDeadbandToChangeState) {
  // After the threshold of 40 come the deadband for going to voice (800), the one for going back
  // to silence (2000) and the adaptive period. Partial blocks round up: 12.5 becomes 13 and 31.25
  // becomes 32.
  filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::FixedThreshold, kBlockSamples, 40, 800, 2000, 3200);
  for (int i = 1; i <= 12; ++i)
    EXPECT_FALSE(transmit(amplitudeOf(41))) << "loud block " << i;
  EXPECT_TRUE(transmit(amplitudeOf(41)));
  EXPECT_TRUE(transmit(amplitudeOf(41)));  // an agreeing block clears the count; the flip itself does not
  for (int i = 1; i <= 31; ++i)
    EXPECT_TRUE(transmit(amplitudeOf(40))) << "quiet block " << i;
  EXPECT_FALSE(transmit(amplitudeOf(40)));

  // A disagreeing run that an agreeing block cuts short starts counting again.
  EXPECT_FALSE(transmit(0));
  // Twelve loud blocks on each side of a quiet one make 24 in all, yet neither run reaches 13.
  for (int i = 0; i < 12; ++i)
    EXPECT_FALSE(transmit(amplitudeOf(60)));
  EXPECT_FALSE(transmit(0));
  for (int i = 0; i < 12; ++i)
    EXPECT_FALSE(transmit(amplitudeOf(60)));
  EXPECT_TRUE(transmit(amplitudeOf(60)));
}

TEST_F(VoiceDetectTest, ZeroBlockIsNeverLoud) {
  // Even with the threshold at 0 a zero block is quiet, because its level must exceed the
  // threshold and not just equal it.
  filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::FixedThreshold, kBlockSamples, 0, 64, 64, 64);
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(transmit(0));
  EXPECT_TRUE(transmit(1000));
}

TEST_F(VoiceDetectTest, AdaptiveModeLearnsHalfTheFirstLevelAboveOne) {
  // The threshold of 99 has no effect in adaptive mode: learning starts from 0, and levels 0 and 1
  // teach nothing.
  filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::AdaptiveThreshold, kBlockSamples, 99, 64, 64, 640);
  EXPECT_FALSE(transmit(0));
  EXPECT_FALSE(transmit(amplitudeOf(1)));
  EXPECT_EQ(linearThreshold(), linearOf(0));
  EXPECT_FALSE(transmit(amplitudeOf(81)));  // the learning block itself is silence
  // Half of 81, rounded down.
  EXPECT_EQ(linearThreshold(), linearOf(40));
  EXPECT_TRUE(transmit(amplitudeOf(41)));  // one-block deadband: talk at once
}

// Long deadbands keep the state; one window of 10 blocks ends at the 11th counted block.
TEST_F(VoiceDetectTest, ThresholdAdaptsAtTheEndOfEachWindow) {
  struct Case { const char* name; int loudBlocks; unsigned loudLevel; int quietBlocks; unsigned expected; };
  // Each case starts from threshold 40, half of level 80. All loud moves it up a quarter of the
  // distance, so 3 above gives 0 and 4 above gives 1. All quiet at level 20 gives (40 + 20) / 2 +
  // 1 = 31. A loud majority adds 1, and a quiet majority changes nothing.
  constexpr Case kCases[] = {
      {"all loud, 3 above", 11, 43, 0, 40},  {"all loud, 4 above", 11, 44, 0, 41},
      {"all quiet", 0, 0, 11, 31},           {"mostly loud", 7, 60, 4, 41},
      {"mostly quiet", 4, 60, 7, 40},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    audio::CVoiceDetectFilter detector;
    // Deadbands of 6400 samples are 100 blocks, so the reported state stays silent while the
    // window still counts each block as loud or quiet by its own level.
    detector.SetSilenceDetectionMode(audio::CVoiceDetectFilter::AdaptiveThreshold, kBlockSamples, 0, 6400, 6400, 640);
    auto feed = [&](unsigned level) {
      std::vector<int16_t> samples(kBlockSamples, amplitudeOf(level));
      audio::FilterInfo info{producer, samples.data(), kBlockBytes, kBlockBytes};
      return detector.IsSilent(info);
    };
    // This block only teaches the threshold and is not counted, which is why each case feeds 11
    // more.
    feed(80);
    for (int i = 0; i < c.loudBlocks; ++i)
      EXPECT_TRUE(feed(c.loudLevel));
    for (int i = 0; i < c.quietBlocks; ++i)
      EXPECT_TRUE(feed(20));
    unsigned threshold = 0;
    detector.GetSilenceDetectionMode(nullptr, &threshold);
    EXPECT_EQ(threshold, linearOf(c.expected));
  }
}

// The window holds the adaptive period in whole blocks, rounded up; it ends at the block after it.
TEST_F(VoiceDetectTest, WindowLengthIsTheAdaptivePeriodInWholeBlocks) {
  struct Case { unsigned period; int windowBlocks; };
  for (const Case c : {Case{640, 10}, Case{641, 11}, Case{64, 1}}) {
    SCOPED_TRACE(c.period);
    filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::AdaptiveThreshold, kBlockSamples, 0, 6400, 6400,
                                   c.period);
    transmit(amplitudeOf(80));
    // These blocks fill the window without changing the threshold; the next one ends it.
    for (int i = 0; i < c.windowBlocks; ++i) transmit(amplitudeOf(20));
    EXPECT_EQ(linearThreshold(), linearOf(40));
    transmit(amplitudeOf(20));
    EXPECT_EQ(linearThreshold(), linearOf(31));
  }
}

// An adaptive period of 0 adapts after every block and keeps hearing voice.
TEST_F(VoiceDetectTest, AdaptivePeriodOfZeroStillDetectsVoice) {
  filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::AdaptiveThreshold, kBlockSamples, 0, 64, 64, 0);
  EXPECT_FALSE(transmit(amplitudeOf(80)));
  EXPECT_FALSE(transmit(amplitudeOf(20)));
  EXPECT_EQ(linearThreshold(), linearOf(31));
  EXPECT_TRUE(transmit(amplitudeOf(60)));
  // 31 plus a quarter of 60 - 31 = 29, rounded down to 7, gives 38.
  EXPECT_EQ(linearThreshold(), linearOf(38));
  EXPECT_FALSE(transmit(amplitudeOf(20)));
  EXPECT_TRUE(transmit(amplitudeOf(60)));
}

TEST_F(VoiceDetectTest, FarEndIsMutedWhileLocalVoiceIsDetected) {
  filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::FixedThreshold, kBlockSamples, 40, 64, 64, 640);
  std::vector<int16_t> far(kBlockSamples, 1234);
  // Points into far's storage; the later assign has the same length, so the storage is not moved
  // and the pointer stays good.
  audio::FilterInfo received{producer, far.data(), kBlockBytes, kBlockBytes};

  ASSERT_TRUE(transmit(amplitudeOf(60)));
  (*filter.GetReceivedHandler())(received, 0);
  EXPECT_EQ(far, std::vector<int16_t>(kBlockSamples, 0));

  ASSERT_FALSE(transmit(0));
  far.assign(kBlockSamples, 1234);
  (*filter.GetReceivedHandler())(received, 0);
  EXPECT_EQ(far, std::vector<int16_t>(kBlockSamples, 1234));
}

TEST_F(VoiceDetectTest, EmptyBlocksPassUntouchedAndDoNotCount) {
  filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::FixedThreshold, kBlockSamples, 40, 64, 64, 640);
  ASSERT_TRUE(transmit(amplitudeOf(60)));
  std::vector<int16_t> samples(kBlockSamples, 0);
  // The samples are zeros and the deadband is one block, so counting this block would end the
  // voice state at once.
  audio::FilterInfo empty{producer, samples.data(), kBlockBytes, 0};
  (*filter.GetTransmitHandler())(empty, 0);
  EXPECT_TRUE(filter.IsVoiceDetected());

  samples.assign(kBlockSamples, 77);
  (*filter.GetReceivedHandler())(empty, 0);
  EXPECT_EQ(samples, std::vector<int16_t>(kBlockSamples, 77));

  // A length beyond the space that is there touches only that space.
  audio::FilterInfo overlong{producer, samples.data(), 8, kBlockBytes};
  (*filter.GetReceivedHandler())(overlong, 0);
  // Eight bytes of space are four samples: indexes 0 to 3 are muted and index 4 keeps its value.
  EXPECT_EQ(samples[3], 0);
  EXPECT_EQ(samples[4], 77);
}

TEST(G711Codec, SingleSamplesFollowTheStandard) {
  struct Case { int16_t linear; uint8_t ulaw, alaw; };
  constexpr Case kCases[] = {{0, 0xFF, 0xD5}, {32767, 0x80, 0xAA}, {-32768, 0x00, 0x2A}, {1000, 0xCE, 0xFA}};
  for (const auto& c : kCases) {
    EXPECT_EQ(audio::CMyMuLawCodec::EncodeSample(c.linear), c.ulaw) << c.linear;
    EXPECT_EQ(audio::CMyALawCodec::EncodeSample(c.linear), c.alaw) << c.linear;
  }
  EXPECT_EQ(audio::CMyMuLawCodec::DecodeSample(0x80), 32124);
  EXPECT_EQ(audio::CMyALawCodec::DecodeSample(0xAA), 32256);

  audio::CMyMuLawCodec decoder(4);
  const std::array<uint8_t, 6> codes{0xFF, 0x80, 0x00, 0x7F, 0x11, 0x22};
  // The decoder was built for four samples, so the last two of the six codes are dropped. Codes
  // 0xFF and 0x7F both decode to 0.
  EXPECT_EQ(decoder.DecodeFrame(codes.data(), 6), 4);
  EXPECT_EQ(decoder.GetSampleBuffer(), (std::vector<int16_t>{0, 32124, -32124, 0}));
}

}  // namespace
