// Start-up and takeover of the whole terminal with the five simulated devices of scripts/run, as a control
// room meets them: the program is started with the settings of a first start, alone in a network namespace,
// and timed until its control socket reports the window with its panels ready; then its main copy is killed
// (SIGKILL) again and again and each time the standby copy is timed until it reports the same. Prints every
// figure and the medians against the goal of 0.8 s. Needs root (network and PID namespaces).
//   startup_bench [program]   times `program` in place of the terminal built beside the bench
#include "terminal_pair.h"

#include "support/wait_until.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStarts = 3;
constexpr int kTakeoversPerStart = 3;
constexpr double kGoalMs = 800;

long long median(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void print(const char* what, const std::vector<long long>& values) {
  std::printf("  %-28s median %5lld ms  (", what, median(values));
  for (std::size_t i = 0; i < values.size(); ++i) std::printf("%s%lld", i ? " " : "", values[i]);
  std::printf(")%s\n", median(values) > kGoalMs ? "  OVER the 800 ms goal" : "");
}

}  // namespace

int main(int argc, char** argv) {
  systemtest::BridgeNetwork network;
  std::string failure;
  if (!network.build(failure)) {
    std::fprintf(stderr, "no namespaces for the terminal: %s\n", failure.c_str());
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("corvane-startup-" + std::to_string(::getpid()));
  std::vector<long long> starts, takeovers;
  int status = 0;
  for (int run = 0; run < kStarts && status == 0; ++run) {
    systemtest::Terminal terminal("A", network.node(0), network.address(0), network.broadcastAddress(),
                                  dir / std::to_string(run));
    if (argc > 1) terminal.UseProgram(argv[1]);
    terminal.UseDevices({"Headset #1,headset", "Handset #2,handset", "PTT Pedal,ptt", "Line Unit,line",
                         "Radio Control,radio"});
    if (!terminal.ConfigureFirstStart("Пульт 2", network.address(1))) {
      std::fprintf(stderr, "no %s\n", FIRST_START_SETTINGS);
      return 1;
    }
    if (!terminal.Start(failure, /*outliveMain=*/true)) {
      std::fprintf(stderr, "%s\n", failure.c_str());
      status = 1;
      break;
    }
    starts.push_back(terminal.StartupTime().count());
    for (int i = 0; i < kTakeoversPerStart; ++i) {
      const pid_t main = terminal.MainInstancePid();
      // The standby copy is started once the main copy is up; it must hold its lock before the kill.
      if (main <= 0 || !testsupport::waitUntil([&] { return terminal.StandbyRuns(); }, 10s)) {
        std::fprintf(stderr, "no main copy with a standby copy beside it\n%s\n", terminal.OutputTail().c_str());
        status = 1;
        break;
      }
      const auto killed = Clock::now();
      ::kill(main, SIGKILL);
      if (!terminal.WaitTakeover(main, failure)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        status = 1;
        break;
      }
      takeovers.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count());
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  std::printf("terminal start-up and takeover with five simulated devices (%s)\n", argc > 1 ? argv[1] : CORVANE_PROGRAM);
  print("start to ready window", starts);
  print("kill -9 to standby's window", takeovers);
  return status;
}
