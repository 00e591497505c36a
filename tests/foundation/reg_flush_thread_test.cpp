#include "foundation/reg_flush_thread.h"

#include "platform/config_store.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace foundation {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSentinel = 0x54FE;

class RegFlushTest : public ::testing::Test {
protected:
  RegFlushTest() {
    EXPECT_TRUE(flusher.WaitInitialised(20s));
    SetRegistryFlushThread(&flusher);
  }

  std::vector<platform::Clock::time_point> flushes() const {
    std::lock_guard lock(m_mutex);
    return m_flushes;
  }

  // Moves virtual time, lets due timers fire, then waits until the flush thread has handled everything
  // queued so far (a sentinel record posted last comes out last).
  void advance(platform::Clock::duration d) {
    clock.advance(d);
    sync();
  }
  void sync() {
    timers.settle();
    flusher.GetQueue().Post(kSentinel);
    ASSERT_TRUE(capture.waitFor("Processed message LINK:\tType:000054FE", ++m_sentinels));
  }

  testing::TraceCapture capture;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  mutable std::mutex m_mutex;
  std::vector<platform::Clock::time_point> m_flushes;
  std::size_t m_sentinels = 0;
  CRegFlushThread flusher{timers, [this] {
                            std::lock_guard lock(m_mutex);
                            m_flushes.push_back(clock.now());
                          }};
};

TEST_F(RegFlushTest, BurstOfRequestsGivesOneFlushFiveSecondsAfterTheLast) {
  RequestRegistryFlush();
  sync();
  advance(2s);
  RequestRegistryFlush();
  sync();
  advance(2s);
  RequestRegistryFlush();
  sync();
  const platform::Clock::time_point last = clock.now();
  advance(4999ms);
  EXPECT_TRUE(flushes().empty());
  advance(1ms);
  ASSERT_EQ(flushes().size(), 1u);
  EXPECT_EQ(flushes()[0], last + 5s);
  EXPECT_EQ(capture.count("RegFlusherThread save registry to disk"), 1u);
  advance(1h);
  EXPECT_EQ(flushes().size(), 1u);
}

// A setting written every second keeps asking; the flush still comes 30 s after the first request of
// each stretch.
TEST_F(RegFlushTest, SteadyStreamOfRequestsFlushesEveryThirtySeconds) {
  const platform::Clock::time_point start = clock.now();
  for (int second = 0; second < 65; ++second) {
    RequestRegistryFlush();
    sync();
    advance(1s);
  }
  EXPECT_EQ(flushes(), (std::vector<platform::Clock::time_point>{start + 30s, start + 60s}));
}

TEST_F(RegFlushTest, RequestWithoutFlushThreadDoesNothing) {
  SetRegistryFlushThread(nullptr);
  RequestRegistryFlush();
  sync();
  advance(1h);
  EXPECT_TRUE(flushes().empty());
}

// A change saved just before the terminal stops is flushed by the stopping thread, not dropped with the
// pending timer.
TEST(RegFlushStop, StopFlushesWhatIsPending) {
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  std::atomic<int> flushes{0};
  {
    CRegFlushThread flusher(timers, [&flushes] { ++flushes; });
    ASSERT_TRUE(flusher.WaitInitialised(20s));
    SetRegistryFlushThread(&flusher);
    RequestRegistryFlush();
  }
  EXPECT_EQ(flushes.load(), 1);
  RequestRegistryFlush();  // the stopped thread is no longer the target
  EXPECT_EQ(flushes.load(), 1);
}

TEST(RegFlushStores, FlushWritesTheSettingsAndStatisticsFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-flush-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    platform::ConfigStore settings(dir / "corvane.ini");
    platform::ConfigStore statistics(dir / "statistics.ini");
    platform::setSettingsStore(&settings);
    platform::setStatisticsStore(&statistics);
    settings.setInteger("EndPointParameters", "PcmPacketLen", 160);
    statistics.setInteger("Traffic", "Calls", 3);
    FlushConfigStores();
    platform::setSettingsStore(nullptr);
    platform::setStatisticsStore(nullptr);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "corvane.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir / "statistics.ini"));
  EXPECT_EQ(platform::ConfigStore(dir / "statistics.ini").getInteger("Traffic", "Calls"), 3);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace foundation
