// Counts the registry flush requests that reach a flush thread running on a manual clock.
#pragma once

#include "foundation/reg_flush_thread.h"
#include "platform/clock.h"
#include "platform/timer_service.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace foundation::testing {

// The thread is registered globally in the constructor, once it has initialised, so code under
// test reaches it without being handed a reference.
class FlushRequests {
public:
  FlushRequests() {
    EXPECT_TRUE(m_flusher.WaitInitialised(std::chrono::seconds(20)));
    SetRegistryFlushThread(&m_flusher);
  }
  // Records are handled in order, so once the sentinel's trace line appears, requests posted
  // earlier have been traced too. The captured lines accumulate, hence the growing sentinel
  // number.
  std::size_t count() {
    m_flusher.GetQueue().Post(kSentinel);
    EXPECT_TRUE(m_capture.waitFor("Processed message LINK:\tType:000054FE", ++m_sentinels));
    return m_capture.count("Processed message LINK:\tType:0000544E");
  }

private:
  static constexpr std::uint32_t kSentinel = 0x54FE;
  TraceCapture m_capture;
  platform::ManualClock m_clock;
  platform::TimerService m_timers{m_clock};
  CRegFlushThread m_flusher{m_timers, [] {}};
  std::size_t m_sentinels = 0;
};

}  // namespace foundation::testing
