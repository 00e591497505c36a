// One pass of the best-signal voter over two units (16 candidate channels), in its costliest form: a
// transmission that has filled the whole history, with a hang time of 0 so that every pass decides over
// the full window. Prints the pass time as a share of the voter's 50 ms period.
#include "engine/bss_voter.h"
#include "foundation/message_codes.h"

#include "support/run_results.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace foundation;

BSS_CONFIG_MSG TwoUnits() {
  BSS_CONFIG_MSG config{};
  config.count = 2;
  config.hangTime = 0;
  config.earlyDecisionTime = 100;
  config.resetTime = 1000;
  for (int j = 0; j < 2; ++j) {
    copyText(config.devices[j].szDevice, j == 0 ? "rc1" : "rc2");
    for (auto& state : config.devices[j].channelState) state = 2;
  }
  return config;
}

void PostLevels(Queue& input, int pass) {
  for (const char* device : {"rc1", "rc2"}) {
    BSS_RESULT_MSG levels{};
    copyText(levels.szDevice, device);
    for (int k = 0; k < 8; ++k) levels.levels[k] = 0.5f + 0.05f * static_cast<float>((k + pass) % 8);
    input.Post(BSS_DEVICE_LEVELS, sizeof levels, &levels);
  }
}


void BM_VoterPass16Channels(benchmark::State& state) {
  Queue input, owner;
  engine::Pelvar_proxy voter(input, owner, TwoUnits(), engine::Pelvar_proxy::ReportChanges);
  auto now = engine::Pelvar_proxy::Clock::time_point{};
  int pass = 0;
  auto step = [&] {
    PostLevels(input, pass++);
    now += engine::Pelvar_proxy::kPassPause;
    voter.Pass(now);
    for (LINK_MSG msg; owner.Get(msg);) {
    }
  };
  for (std::size_t i = 0; i < engine::Pelvar_proxy::kRingLength; ++i) step();
  for (auto _ : state) step();
}
BENCHMARK(BM_VoterPass16Channels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RunResults reporter;
  if (!reporter.RunFromCommandLine(argc, argv)) return 1;
  const double passNs = reporter.times["BM_VoterPass16Channels"] * 1000.0;
  const double periodNs = std::chrono::duration<double, std::nano>(engine::Pelvar_proxy::kPassPause).count();
  std::printf("voter pass over 16 channels %.1f us, share of the 50 ms period %.4f\n", passNs / 1000.0,
              passNs / periodNs);
  benchmark::Shutdown();
  return 0;
}
