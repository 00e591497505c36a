#include "audio/audio_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<int16_t> tone(audio::CAudioProcess& generator, uint32_t f1, uint32_t f2 = 0) {
  EXPECT_TRUE(generator.GenerateTone(f1, f2));
  return {generator.GetPointer(), generator.GetPointer() + generator.GetSize()};
}

// 1000 Hz at 8000 Hz steps 256 table entries a sample; truncation makes the negative half one larger.
TEST(CAudioProcess, ThousandHertzBeginsOnTheTableValues) {
  audio::CAudioProcess generator(8000, 9);
  EXPECT_EQ(tone(generator, 1000), (std::vector<int16_t>{0, 2895, 4095, 2895, 0, -2896, -4095, -2896, 0}));
}

TEST(CAudioProcess, PhaseCarriesOverBetweenFills) {
  audio::CAudioProcess whole(8000, 800);
  audio::CAudioProcess halves(8000, 400);
  auto expected = tone(whole, 751, 1200);
  auto joined = tone(halves, 751, 1200);
  const auto second = tone(halves, 751, 1200);
  joined.insert(joined.end(), second.begin(), second.end());
  EXPECT_EQ(joined, expected);
}

// Two tones add; a phase landing exactly on a whole cycle wraps to index 0.
TEST(CAudioProcess, TwoTonesAddAndPhasesWrapToZero) {
  audio::CAudioProcess generator(8000, 5);
  // 2000 Hz steps a quarter cycle, 4000 Hz half a cycle: both land on exactly one cycle.
  EXPECT_EQ(tone(generator, 2000, 4000), (std::vector<int16_t>{0, 4095, 0, -4095, 0}));
}

// A frequency at or above the sample rate must not read past the table.
TEST(CAudioProcess, FrequenciesAboveTheSampleRateStayInTheTable) {
  audio::CAudioProcess generator(8000, 16);
  const auto samples = tone(generator, 9000, 17000);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s >= -8190 && s <= 8190; }));
  EXPECT_EQ(tone(generator, 8000)[0], tone(generator, 0)[0]);
}

TEST(CAudioProcess, SilenceAndNoRate) {
  audio::CAudioProcess generator(8000, 4);
  tone(generator, 1000);
  generator.Silence();
  EXPECT_EQ(std::vector<int16_t>(generator.GetPointer(), generator.GetPointer() + 4), std::vector<int16_t>(4, 0));
  audio::CAudioProcess noRate(0, 4);
  EXPECT_FALSE(noRate.GenerateTone(1000, 0));
}

}  // namespace
