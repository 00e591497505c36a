// The cost of one name datagram (a station taken, then released) at the notify thread while its name
// tables hold 10 and 40,000 entries from admitted peers. Prints the ratio of the two, which stays near 1
// when the lookups do not grow with the tables.
#include "notify/notify_fixture.h"

#include "support/run_results.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Peers that hold the names; each holds at most 1000, below the bound of one peer's names.
constexpr std::uint32_t kNamesPerPeer = 1000;

std::uint32_t peerAddress(std::uint32_t n) { return htonl(0x0A010000 + n); }

void BM_NameDatagram(benchmark::State& state) {
  notify::testing::BroadcastBus bus;
  platform::ManualClock clock;
  notify::testing::Terminal terminal(bus, clock, "10.0.0.1");
  notify::CNotifyThread& notify = terminal.notify;
  const auto entries = static_cast<std::uint32_t>(state.range(0));
  const std::uint32_t peers = (entries + kNamesPerPeer - 1) / kNamesPerPeer;
  for (std::uint32_t p = 0; p < peers; ++p) {
    const notify::Header h{0, peerAddress(p), 1};
    notify.HandleDatagram(notify::MakeBusyState(h, notify::STATE_FREE, false).bytes(), h.sender);
  }
  for (std::uint32_t i = 0; i < entries; ++i) {
    const notify::Header h{0, peerAddress(i / kNamesPerPeer), 1};
    notify.HandleDatagram(notify::MakeStationDown(h, std::to_string(i % kNamesPerPeer), 0).bytes(), h.sender);
  }
  terminal.clearEvents();

  const notify::Header h{0, peerAddress(0), 1};
  const notify::StateDatagram down = notify::MakeStationDown(h, "x", 1);
  const notify::StateDatagram up = notify::MakeStationUp(h, "x");
  for (auto _ : state) {
    notify.HandleDatagram(down.bytes(), h.sender);
    notify.HandleDatagram(up.bytes(), h.sender);
    terminal.linkQueue.Clear();
    terminal.dialogQueue.Clear();
  }
  state.counters["names"] = static_cast<double>(notify.NameCount());
}

BENCHMARK(BM_NameDatagram)->Arg(10)->Arg(40000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RunResults reporter;
  if (!reporter.RunFromCommandLine(argc, argv)) return 1;
  const auto small = reporter.times.find("BM_NameDatagram/10");
  const auto large = reporter.times.find("BM_NameDatagram/40000");
  if (small != reporter.times.end() && large != reporter.times.end())
    std::printf("one taken and released station: %.3f us at 10 names, %.3f us at 40000, ratio %.2f\n", small->second,
                large->second, large->second / small->second);
  benchmark::Shutdown();
  return 0;
}
