// The notify thread under a flood of full states with 255 in every count field and random entries, while
// neither the link thread nor the window takes a record: the cost of one datagram, and the rise of the
// process's peak resident size over 100,000 of them, from one host and from 1,000 forged hosts.
#include "notify/notify_fixture.h"

#include "support/run_results.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using notify::testing::BroadcastBus;
using notify::testing::Terminal;

constexpr int kStations = 16;
constexpr int kFloodDatagrams = 100000;

/// A terminal with kStations configured stations that has heard `hosts` flooding hosts announce themselves.
struct FloodedTerminal {
  explicit FloodedTerminal(std::uint32_t hosts) {
    for (int s = 1; s <= kStations; ++s) terminal.stations.allowed.push_back(std::to_string(s));
    for (std::uint32_t n = 0; n < hosts; ++n) {
      const notify::Header h{0, host(n), 1};
      terminal.notify.HandleDatagram(notify::MakeBusyState(h, notify::STATE_FREE, false).bytes(), h.sender);
    }
  }
  static std::uint32_t host(std::uint32_t n) { return htonl(0x0A050000 + n); }

  /// Handles one random full state from host n, as the main loop does, a millisecond after the last.
  void flood(std::uint32_t n) {
    const notify::Header h{0, host(n), 1};
    terminal.notify.HandleDatagram(notify::testing::RandomFullState(h, random).bytes(), h.sender);
    terminal.notify.FlushFrequencies();
    terminal.notify.CheckSilentHosts();
    clock.advance(std::chrono::milliseconds(1));
  }

  BroadcastBus bus;
  platform::ManualClock clock;
  Terminal terminal{bus, clock, "10.0.0.1"};
  std::mt19937 random{84};
};

long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
  return -1;
}

/// Prints the rise of the peak resident size while `hosts` hosts send kFloodDatagrams full states in turn,
/// measured in a child process of its own so that no earlier run's heap hides it.
void printResidentRise(std::uint32_t hosts) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child != 0) {
    ::waitpid(child, nullptr, 0);
    return;
  }
  const long before = statusKb("VmRSS:");
  FloodedTerminal flooded(hosts);
  for (int i = 0; i < kFloodDatagrams; ++i) flooded.flood(static_cast<std::uint32_t>(i) % hosts);
  std::printf("peak resident size rise for %d full states from %u host(s): %.1f MB (goal: under 16 MB); %zu names, "
              "%zu + %zu records waiting\n",
              kFloodDatagrams, hosts, static_cast<double>(statusKb("VmHWM:") - before) / 1024.0,
              flooded.terminal.notify.NameCount(), flooded.terminal.linkQueue.Count(),
              flooded.terminal.dialogQueue.Count());
  std::fflush(stdout);
  ::_exit(0);
}

void BM_FullStateFlood(benchmark::State& state) {
  FloodedTerminal flooded(static_cast<std::uint32_t>(state.range(0)));
  std::uint32_t n = 0;
  for (auto _ : state) {
    flooded.flood(n);
    n = (n + 1) % static_cast<std::uint32_t>(state.range(0));
  }
  state.counters["names"] = static_cast<double>(flooded.terminal.notify.NameCount());
  state.counters["dropped"] = static_cast<double>(flooded.terminal.notify.DroppedEvents());
}

BENCHMARK(BM_FullStateFlood)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  for (const std::uint32_t hosts : {1u, 1000u}) printResidentRise(hosts);
  benchsupport::RunResults reporter;
  if (!reporter.RunFromCommandLine(argc, argv)) return 1;
  benchmark::Shutdown();
  return 0;
}
