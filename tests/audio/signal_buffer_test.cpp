/*
 * Checks how the samples for a held-call signal are built from a generated tone or a WAV file,
 * scaled by a volume. Volume 50 is unity gain for file samples, so 100 doubles them and 75
 * multiplies them by 1.5. An empty or missing path gives the tone, while a file that exists but
 * cannot be read makes the call fail. On failure the caller's buffer must keep its old contents.
 */
#include "audio/signal_buffer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class BuildSignalBufferTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six trailing X characters in place, so the pattern must be a writable
    // string, and it holds the real directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "signal_buffer_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path writeWav(const std::string& name, const std::vector<int16_t>& samples) {
    const auto path = dir / name;
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns without a value and so cannot be used in a function that returns a path.
    EXPECT_NE(file, nullptr);
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
  }

  fs::path dir;
};

// The sound must not be empty, since both iterators are dereferenced; the caller asserts the size
// first.
std::pair<int16_t, int16_t> peaks(const std::vector<int16_t>& sound) {
  const auto [low, high] = std::minmax_element(sound.begin(), sound.end());
  return {*low, *high};
}

TEST_F(BuildSignalBufferTest, ToneLevelFollowsTheVolume) {
  struct Case { int volume; int16_t low, high; };
  // The peak follows volume / 50 with the fraction dropped: at 25, 4095 / 2 = 2047.5 becomes 2047.
  constexpr Case kCases[] = {{50, -4095, 4095}, {25, -2047, 2047}, {0, 0, 0}};
  for (const auto& c : kCases) {
    std::vector<int16_t> sound;
    EXPECT_TRUE(audio::BuildSignalBuffer(audio::kHeldCallSignal, {}, c.volume, sound));
    ASSERT_EQ(sound.size(), 800u) << "volume " << c.volume;
    EXPECT_EQ(peaks(sound), std::make_pair(c.low, c.high)) << "volume " << c.volume;
  }
}

// A missing file falls back to the tone and is not created.
TEST_F(BuildSignalBufferTest, MissingFileGivesTheToneAndStaysMissing) {
  std::vector<int16_t> sound;
  const auto missing = dir / "hold.wav";
  EXPECT_TRUE(audio::BuildSignalBuffer(audio::kHeldCallSignal, missing, 50, sound));
  EXPECT_EQ(sound.size(), 800u);
  EXPECT_FALSE(fs::exists(missing));
}

// Loud file samples scaled up saturate instead of wrapping around.
TEST_F(BuildSignalBufferTest, FileSamplesAreScaledWithSaturation) {
  const auto file = writeWav("hold.wav", {20000, -20000, 100, -7});
  std::vector<int16_t> sound;
  EXPECT_TRUE(audio::BuildSignalBuffer(audio::kHeldCallSignal, file, 100, sound));
  EXPECT_EQ(sound, (std::vector<int16_t>{32767, -32768, 200, -14}));
  EXPECT_TRUE(audio::BuildSignalBuffer(audio::kHeldCallSignal, file, 75, sound));
  // At 1.5 times, -7 becomes -10.5 and is cut toward zero to -10.
  EXPECT_EQ(sound, (std::vector<int16_t>{30000, -30000, 150, -10}));
}

TEST_F(BuildSignalBufferTest, RefusesOtherSignalsAndUnreadableFiles) {
  std::vector<int16_t> sound{1, 2, 3};
  EXPECT_FALSE(audio::BuildSignalBuffer(9, {}, 50, sound));
  EXPECT_EQ(sound, (std::vector<int16_t>{1, 2, 3}));

  const auto junk = dir / "junk.wav";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // file is read.
  std::ofstream(junk) << "not a sound file";
  EXPECT_FALSE(audio::BuildSignalBuffer(audio::kHeldCallSignal, junk, 50, sound));
  EXPECT_EQ(sound, (std::vector<int16_t>{1, 2, 3}));
}

}  // namespace
