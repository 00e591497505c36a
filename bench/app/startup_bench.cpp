// Start-up and takeover of the whole terminal with the five simulated devices of scripts/run, as a control
// room meets them: the program is started with the settings of a first start, alone in a network namespace,
// and timed until its control socket reports the window with its panels ready; then its main copy is killed
// (SIGKILL) again and again and each time the standby copy is timed until it reports the same. Prints every
// figure and the medians against the goal of 0.8 s. Needs root (network and PID namespaces).
// Beside each figure stands how long the terminal's main thread, where the start-up runs, was on a processor
// and how long it waited in the run queue for one (the kernel's schedstat): a figure that grows with the wait
// and not with the time on a processor is the machine's load, not the terminal's.
//   startup_bench [program]   times `program` in place of the terminal built beside the bench
#include "terminal_pair.h"

#include "support/wait_until.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStarts = 3;
constexpr int kTakeoversPerStart = 3;
constexpr double kGoalMs = 800;

/// The time a thread has spent on a processor and waiting in the run queue for one, in milliseconds.
struct ThreadTimes {
  long long running = 0;
  long long waiting = 0;
  ThreadTimes operator-(const ThreadTimes& earlier) const {
    return {running - earlier.running, waiting - earlier.waiting};
  }
};

/// The times of the main thread of process `pid`; zero when it is gone or the kernel keeps no schedstat.
ThreadTimes mainThreadTimes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  unsigned long long running = 0, waiting = 0;
  in >> running >> waiting;
  return {static_cast<long long>(running / 1000000), static_cast<long long>(waiting / 1000000)};
}

long long median(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void print(const char* what, const std::vector<long long>& values) {
  std::printf("  %-28s median %5lld ms  (", what, median(values));
  for (std::size_t i = 0; i < values.size(); ++i) std::printf("%s%lld", i ? " " : "", values[i]);
  std::printf(")%s\n", median(values) > kGoalMs ? "  OVER the 800 ms goal" : "");
}

void printTimes(const char* what, const std::vector<long long>& running, const std::vector<long long>& waiting) {
  std::printf("  %-28s median %5lld ms on a processor, %5lld ms waiting  (", what, median(running), median(waiting));
  for (std::size_t i = 0; i < running.size(); ++i) std::printf("%s%lld/%lld", i ? " " : "", running[i], waiting[i]);
  std::printf(")\n");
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
  std::vector<long long> starts, takeovers, startRunning, startWaiting, takeoverRunning, takeoverWaiting;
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
    const ThreadTimes started = mainThreadTimes(terminal.MainInstancePid());
    startRunning.push_back(started.running);
    startWaiting.push_back(started.waiting);
    for (int i = 0; i < kTakeoversPerStart; ++i) {
      const pid_t main = terminal.MainInstancePid();
      // The standby copy is started once the main copy is up; it must hold its lock before the kill.
      if (main <= 0 || !testsupport::waitUntil([&] { return terminal.StandbyRuns(); }, 10s)) {
        std::fprintf(stderr, "no main copy with a standby copy beside it\n%s\n", terminal.OutputTail().c_str());
        status = 1;
        break;
      }
      // The standby copy's main thread has already loaded the program; only what follows the kill counts.
      const ThreadTimes waited = mainThreadTimes(terminal.StandbyPid());
      const auto killed = Clock::now();
      ::kill(main, SIGKILL);
      if (!terminal.WaitTakeover(main, failure)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        status = 1;
        break;
      }
      takeovers.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count());
      const ThreadTimes tookOver = mainThreadTimes(terminal.MainInstancePid()) - waited;
      takeoverRunning.push_back(tookOver.running);
      takeoverWaiting.push_back(tookOver.waiting);
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  std::printf("terminal start-up and takeover with five simulated devices (%s)\n", argc > 1 ? argv[1] : CORVANE_PROGRAM);
  print("start to ready window", starts);
  print("kill -9 to standby's window", takeovers);
  std::printf("the main thread in those windows, on a processor and waiting for one:\n");
  printTimes("start-up", startRunning, startWaiting);
  printTimes("takeover", takeoverRunning, takeoverWaiting);
  return status;
}
