// Cost of the per-block audio work, each also given as a share of the 8 ms block period in parts per million
// (ppm_of_8ms: 1250 is 10 microseconds a block, 1000000 the whole period).
#include "audio/audio_buffer.h"
#include "audio/mix_pcm_samples.h"
#include "audio/sound_listening_mixer.h"
#include "audio/voice_detect_filter.h"

#include "support/block_share.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kBlockSamples = 64;
constexpr int kBlockBytes = 2 * kBlockSamples;

// A sine of peak 9000, well inside 16 bits, that advances 0.37 radians a sample, so one cycle
// takes about 17 samples and a block holds nearly four. The phase, in radians, shifts the start,
// so that callers passing different phases get different blocks.
std::array<int16_t, kBlockSamples> speechLikeBlock(double phase) {
  std::array<int16_t, kBlockSamples> block{};
  for (int i = 0; i < kBlockSamples; ++i)
    block[static_cast<size_t>(i)] = static_cast<int16_t>(9000.0 * std::sin(phase + i * 0.37));
  return block;
}

void BlockWriteRead(benchmark::State& state) {
  // Room for six blocks, 768 bytes. Each iteration reads as many bytes as it writes, so the fill
  // level does not grow from one iteration to the next.
  audio::AudioBuffer ring(6 * kBlockBytes);
  const auto in = speechLikeBlock(0.0);
  std::array<int16_t, kBlockSamples> out{};
  benchsupport::BlockShare share(state);
  for (auto _ : state) {
    ring.Write(in.data(), kBlockBytes);
    ring.Read(out.data(), kBlockBytes);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BlockWriteRead);

void MixSeventeenInputs(benchmark::State& state) {
  std::array<std::array<int16_t, kBlockSamples>, 17> inputs{};
  for (size_t i = 0; i < inputs.size(); ++i)
    inputs[i] = speechLikeBlock(static_cast<double>(i));
  std::array<int16_t, kBlockSamples> mix{};
  benchsupport::BlockShare share(state);
  for (auto _ : state) {
    // Clearing is part of the timed work: without it each iteration would mix on top of the sum
    // the last one left.
    mix.fill(0);
    for (const auto& input : inputs)
      audio::MixPcmSamples(mix.data(), input.data(), kBlockBytes);
    benchmark::DoNotOptimize(mix);
  }
}
BENCHMARK(MixSeventeenInputs);

struct Producer final : audio::FilterProducer {};

void VoiceDetectorPerBlock(benchmark::State& state) {
  audio::CVoiceDetectFilter filter;
  filter.SetSilenceDetectionMode(audio::CVoiceDetectFilter::AdaptiveThreshold, kBlockSamples, 0, 800, 2000, 4800);
  Producer producer;
  auto block = speechLikeBlock(1.0);
  // The info refers to the producer and the block without owning them, so both are declared before
  // it and stay alive through the loop. The filter also lives outside the loop and meets the same
  // 64 samples each time.
  audio::FilterInfo info{producer, block.data(), kBlockBytes, kBlockBytes};
  benchsupport::BlockShare share(state);
  for (auto _ : state) {
    (*filter.GetTransmitHandler())(info, 0);
    benchmark::DoNotOptimize(filter.IsVoiceDetected());
  }
}
BENCHMARK(VoiceDetectorPerBlock);

// A device whose mix filter always holds the same block.
class BlockSource final : public audio::MixSource {
public:
  explicit BlockSource(double phase) : m_block(speechLikeBlock(phase)) {}
  bool IsFramedMode() const override { return true; }
  void OnUsbPlaying() override {}
  // Fills the whole request and reports it as read, so this source never runs short. The request
  // must not exceed kBlockBytes, since m_block holds just 64 samples.
  int ReadMixedAudio(int16_t* buffer, int bytes) override {
    std::copy_n(m_block.data(), bytes / 2, buffer);
    return bytes;
  }
  const std::array<int16_t, kBlockSamples>& block() const { return m_block; }

private:
  std::array<int16_t, kBlockSamples> m_block;
};

// One block period of the listening mixer with 16 devices, against a naive mix of the same 16 blocks (sum in
// 32 bits, clamp once) timed in the same run: mixer_ppm_of_8ms and naive_ppm_of_8ms are each one's share of
// the 8 ms period in parts per million, mixer_to_naive the ratio of the two.
void ListeningMixerSixteenSources(benchmark::State& state) {
  std::vector<std::shared_ptr<audio::MixSource>> sources;
  std::vector<const BlockSource*> blocks;
  for (int i = 0; i < 16; ++i) {
    auto source = std::make_shared<BlockSource>(static_cast<double>(i));
    // The raw pointer is taken before the move empties the shared pointer; the sources vector
    // keeps the object alive for the naive mix.
    blocks.push_back(source.get());
    sources.push_back(std::move(source));
  }
  audio::ListeningMixerLinks links;
  const auto list = std::make_shared<const audio::MixSourceList>(sources);
  // The lambda holds the list by reference, so the list has to outlive the mixer; being declared
  // earlier, it is destroyed later.
  links.sources = [&list] { return list; };
  // The loop below calls OnTimer itself, so that one iteration times one block period.
  links.runTicker = false;
  audio::CSoundListeningMixer mixer(links);

  using Clock = std::chrono::steady_clock;
  Clock::duration mixerTime{}, naiveTime{};
  std::array<int16_t, kBlockSamples> naive{};
  for (auto _ : state) {
    const auto start = Clock::now();
    mixer.OnTimer();
    const auto middle = Clock::now();
    // Sixteen samples of up to 9000 could add up to 144000, beyond 16 bits, so the sum stays wide
    // until the single clamp.
    std::array<int32_t, kBlockSamples> sum{};
    for (const BlockSource* source : blocks)
      for (int i = 0; i < kBlockSamples; ++i)
        sum[static_cast<size_t>(i)] += source->block()[static_cast<size_t>(i)];
    for (int i = 0; i < kBlockSamples; ++i)
      naive[static_cast<size_t>(i)] = audio::saturateSample(sum[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(naive);
    naiveTime += Clock::now() - middle;
    mixerTime += middle - start;
  }
  const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const auto share = [iterations](Clock::duration d) {
    // Average seconds per iteration over the 0.008 s period, in millionths: 80 microseconds gives
    // 0.01, or 10000 ppm.
    return std::chrono::duration<double>(d).count() / iterations / 0.008 * 1e6;
  };
  state.counters["mixer_ppm_of_8ms"] = share(mixerTime);
  state.counters["naive_ppm_of_8ms"] = share(naiveTime);
  // The floor avoids a division by zero should the naive mix measure no time at all.
  state.counters["mixer_to_naive"] = share(mixerTime) / std::max(share(naiveTime), 1e-9);
}
BENCHMARK(ListeningMixerSixteenSources);

}  // namespace
