// Calls set up and cleared per second between two endpoints on 127.0.0.1, and the process CPU time each
// call costs (both ends, all threads).
#include "h323stack/h323_endpoint.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;

/// Counts established and cleared calls so the benchmark can wait for each step.
class CountingEndPoint : public h323::H323EndPoint {
public:
  ~CountingEndPoint() override { ShutDown(); }
  void OnConnectionEstablished(h323::H323Connection&, const std::string&) override { bump(m_established); }
  void OnConnectionCleared(h323::H323Connection&, const std::string&) override { bump(m_cleared); }
  bool waitFor(const size_t& counter, size_t value) {
    std::unique_lock guard(m_mutex);
    return m_changed.wait_for(guard, 10s, [&] { return counter >= value; });
  }
  size_t m_established = 0;
  size_t m_cleared = 0;

private:
  void bump(size_t& counter) {
    {
      std::lock_guard guard(m_mutex);
      ++counter;
    }
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_CallSetUpAndClear(benchmark::State& state) {
  CountingEndPoint caller;
  CountingEndPoint callee;
  caller.DisableFastStart(true);
  callee.DisableH245Tunneling(state.range(0) == 0);
  if (!callee.StartListener("ip$127.0.0.1:0")) {
    state.SkipWithError("no listener");
    return;
  }
  const std::string address = callee.GetListenerAddresses().front().substr(3);
  size_t calls = 0;
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) {
    std::string token;
    caller.MakeCall("1234@" + address, token);
    ++calls;
    if (!caller.waitFor(caller.m_established, calls) || !callee.waitFor(callee.m_established, calls)) {
      state.SkipWithError("call not established");
      return;
    }
    caller.ClearCallSynchronous(token);
    if (!callee.waitFor(callee.m_cleared, calls)) {
      state.SkipWithError("call not cleared");
      return;
    }
  }
  const double cpu = processCpuSeconds() - cpuBefore;
  state.SetItemsProcessed(static_cast<int64_t>(calls));
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
  state.counters["cpu_us_per_call"] = calls ? cpu * 1e6 / static_cast<double>(calls) : 0;
}
BENCHMARK(BM_CallSetUpAndClear)->ArgName("tunnelled")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
