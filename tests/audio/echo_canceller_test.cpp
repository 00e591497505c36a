/*
 * Measures how far two echo cancellers weaken a synthetic echo. A scene supplies far-end noise and
 * a microphone signal made of nothing but its echo, the canceller under test processes both in
 * step, and the energy left over is compared with the echo's. Since there is no near-end speech,
 * whatever remains in the output counts as residual echo.
 */
#include "audio/block_echo_canceller.h"
#include "audio/echo_canceller.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 8000;

// Far-end noise and the microphone that hears it through a room-like echo path (delay, a few decaying taps).
struct EchoScene {
  explicit EchoScene(int samples, double level) : farEnd(samples), microphone(samples) {
    // The fixed seed repeats the same noise on every run with a given standard library, so the
    // thresholds do not pass or fail by chance.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, level);
    for (auto& x : farEnd)
      x = noise(random);
    // Pairs of delay in samples and gain. At 8000 Hz the echo spans 5 ms (40 samples) to about 12
    // ms (95 samples).
    constexpr std::array<std::pair<int, double>, 4> kPath{{{40, 0.5}, {47, -0.3}, {60, 0.15}, {95, 0.05}}};
    for (int n = 0; n < samples; ++n)
      for (const auto& [delay, gain] : kPath)
        if (n >= delay)
          microphone[static_cast<size_t>(n)] += gain * farEnd[static_cast<size_t>(n - delay)];
  }
  std::vector<double> farEnd;
  std::vector<double> microphone;
};

// Echo return loss enhancement in dB over [from, to): how much weaker the output is than the echo it had.
double erle(const std::vector<double>& echo, const std::vector<double>& output, int from, int to) {
  double echoEnergy = 0.0;
  // Starts just above zero so that an all-zero output does not divide by zero.
  double residualEnergy = 1e-9;
  for (int n = from; n < to; ++n) {
    echoEnergy += echo[static_cast<size_t>(n)] * echo[static_cast<size_t>(n)];
    residualEnergy += output[static_cast<size_t>(n)] * output[static_cast<size_t>(n)];
  }
  return 10.0 * std::log10(echoEnergy / residualEnergy);
}

TEST(EchoCanceller, RemovesASyntheticEcho) {
  constexpr int kBlock = 64;
  const int samples = 8 * kRate;
  const EchoScene scene(samples, 3000.0);
  audio::EchoCanceller canceller;
  std::vector<double> output(samples);
  std::array<float, kBlock> microphone;
  std::array<float, kBlock> farEnd;
  // 64000 samples make exactly 1000 blocks, so no tail is left unprocessed.
  for (int start = 0; start + kBlock <= samples; start += kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      microphone[static_cast<size_t>(i)] = static_cast<float>(scene.microphone[static_cast<size_t>(start + i)]);
      farEnd[static_cast<size_t>(i)] = static_cast<float>(scene.farEnd[static_cast<size_t>(start + i)]);
    }
    // The result replaces the microphone block in place, so the echo has to be taken from the
    // scene or copied beforehand.
    canceller.Process(microphone.data(), farEnd.data(), kBlock);
    for (int i = 0; i < kBlock; ++i)
      output[static_cast<size_t>(start + i)] = microphone[static_cast<size_t>(i)];
  }
  EXPECT_LT(erle(scene.microphone, output, 0, kRate / 8), 3.0);  // nothing learnt yet
  // The last two seconds are judged, after six seconds of adaptation. 15 dB means less than about
  // 1/32 of the echo energy is left.
  EXPECT_GT(erle(scene.microphone, output, 6 * kRate, 8 * kRate), 15.0);

  // After a reset it has to learn again.
  canceller.Reset();
  // Takes a block from one second in, where the echo is fully built up; the first 40 microphone
  // samples of the scene are zero.
  for (int i = 0; i < kBlock; ++i) {
    microphone[static_cast<size_t>(i)] = static_cast<float>(scene.microphone[static_cast<size_t>(i + kRate)]);
    farEnd[static_cast<size_t>(i)] = static_cast<float>(scene.farEnd[static_cast<size_t>(i + kRate)]);
  }
  const std::vector<double> echo(microphone.begin(), microphone.end());
  canceller.Process(microphone.data(), farEnd.data(), kBlock);
  EXPECT_LT(erle(echo, std::vector<double>(microphone.begin(), microphone.end()), 0, kBlock), 3.0);
}

TEST(BlockEchoCanceller, RemovesASyntheticEchoOneBlockLate) {
  constexpr int kBlock = 80;
  const int samples = 8 * kRate;
  const EchoScene scene(samples, 0.1);
  audio::BlockEchoCanceller canceller;
  ASSERT_TRUE(canceller.Init(1024, kBlock, -40.0));
  std::vector<double> output(samples);
  for (int n = 0; n < samples; ++n)
    output[static_cast<size_t>(n)] =
        canceller.Process(scene.farEnd[static_cast<size_t>(n)], scene.microphone[static_cast<size_t>(n)]);
  for (int n = 0; n < kBlock; ++n)
    EXPECT_EQ(output[static_cast<size_t>(n)], 0.0);
  // Dropping the first 80 outputs puts each result beside the microphone sample it belongs to. The
  // zeros appended to restore the length are no real output, so the measured range stops one block
  // early.
  std::vector<double> aligned(output.begin() + kBlock, output.end());
  aligned.resize(samples, 0.0);
  EXPECT_GT(erle(scene.microphone, aligned, 6 * kRate, 8 * kRate - kBlock), 15.0);
}

TEST(BlockEchoCanceller, PassesTheNearEndThroughUntilInitialised) {
  audio::BlockEchoCanceller canceller;
  EXPECT_EQ(canceller.Process(0.25, 0.5), 0.5);
  // A length of 0 is refused, and the failed call leaves the canceller passing its second argument
  // through.
  EXPECT_FALSE(canceller.Init(0, 80, -40.0));
  EXPECT_EQ(canceller.Process(0.25, -0.5), -0.5);
}

}  // namespace
