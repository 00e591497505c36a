// Number-plan conversion of an address to its number with 2000 entries, the address matching the last
// entry (every entry is looked at). Next to it the former lookup, which folded every key of the section
// at each compare while looking each value up by its key. Also this host's address: the cached answer
// next to a fresh read of the interfaces and routes. Prints both ratios (former / current).
#include "foundation/host_address.h"
#include "foundation/number_plan.h"
#include "platform/config_store.h"
#include "platform/ini_text.h"

#include "support/run_results.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kEntries = 2000;

std::string entryAddress(int i) { return "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }

void BM_ConvertIp2Number(benchmark::State& state) {
  platform::ConfigStore store;
  for (int i = 0; i < kEntries; ++i) store.setString("NumberPlan", "Number" + std::to_string(i), entryAddress(i));
  platform::setSettingsStore(&store);
  foundation::NumberPlan::SetEngineAvailable(true);
  const std::string last = entryAddress(kEntries - 1);
  for (auto _ : state) benchmark::DoNotOptimize(foundation::NumberPlan::ConvertIp2Number(last));
  foundation::NumberPlan::SetEngineAvailable(false);
  platform::setSettingsStore(nullptr);
}

// The former lookup: each value found by a scan that folds every key it passes.
void BM_FoldEveryCompare(benchmark::State& state) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kEntries; ++i) entries.emplace_back("Number" + std::to_string(i), entryAddress(i));
  auto valueOf = [&](const std::string& key) -> std::string {
    const std::string folded = platform::ini::fold(key);
    for (const auto& [k, v] : entries)
      if (platform::ini::fold(k) == folded) return v;
    return {};
  };
  const std::string last = entryAddress(kEntries - 1);
  for (auto _ : state) {
    std::string found;
    for (const auto& entry : entries)
      if (valueOf(entry.first) == last) {
        found = entry.first;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}

void BM_HostAddressCached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(foundation::hostAddress());
}

void BM_HostAddressRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(foundation::systemHostAddress());
}

BENCHMARK(BM_ConvertIp2Number)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldEveryCompare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostAddressCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostAddressRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RunResults reporter;
  if (!reporter.RunFromCommandLine(argc, argv)) return 1;
  const std::pair<const char*, const char*> pairs[] = {{"BM_FoldEveryCompare", "BM_ConvertIp2Number"},
                                                       {"BM_HostAddressRead", "BM_HostAddressCached"}};
  for (const auto& [former, current] : pairs) {
    const auto f = reporter.times.find(former);
    const auto c = reporter.times.find(current);
    if (f == reporter.times.end() || c == reporter.times.end()) continue;
    std::printf("%s %.1f us, %s %.3f us, ratio former/current %.1f\n", former, f->second, current, c->second,
                f->second / c->second);
  }
  benchmark::Shutdown();
  return 0;
}
