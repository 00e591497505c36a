// bench/support/block_share.h - Reports the time of one benchmark iteration as a share of the 8 ms block
// period, in parts per million (ppm_of_8ms: 1250 is 10 microseconds a block, 1000000 the whole period).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace benchsupport {

// Times the benchmark loop itself and reports the time of one iteration per million of the block period.
class BlockShare {
public:
  explicit BlockShare(benchmark::State& state) : m_state(state), m_start(std::chrono::steady_clock::now()) {}
  ~BlockShare() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(m_state.iterations(), 1));
    m_state.counters["ppm_of_8ms"] = elapsed.count() / iterations / 0.008 * 1e6;
  }

private:
  benchmark::State& m_state;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace benchsupport
