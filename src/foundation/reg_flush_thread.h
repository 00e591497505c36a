// foundation/reg_flush_thread.h - Writes the configuration to disk 5 seconds after the last of a burst
// of saves, and no later than 30 seconds after its first. Every change of a configuration store asks for
// the flush (the store's change listener is RequestRegistryFlush); savers of whole records also ask.
#pragma once

#include "foundation/message_codes.h"
#include "foundation/my_thread.h"

#include "platform/timer_service.h"

#include <chrono>
#include <functional>
#include <optional>

namespace foundation {

/// Flushes the settings and the statistics stores.
void FlushConfigStores();

class CRegFlushThread final : public CMyThread {
public:
  using FlushFunction = std::function<void()>;
  static constexpr std::chrono::milliseconds kFlushDelay{5000};
  /// Bounds the wait under a steady stream of saves (a setting written every second), so that changes
  /// still reach the file while the stream goes on.
  static constexpr std::chrono::seconds kMaxFlushDelay{30};

  /// Starts the thread ("RegFlusherThread", lowest priority). The delay runs on `timers`; `flush` does the
  /// writing (the configuration stores unless a test gives its own).
  explicit CRegFlushThread(platform::TimerService& timers = platform::timerService(),
                           FlushFunction flush = FlushConfigStores);
  /// Stops the thread, then flushes once more on the caller's thread, so no saved change is lost.
  ~CRegFlushThread() override;

private:
  bool OnLinkMessage(LINK_MSG& msg) override;
  /// Timer thread: hands the flush to the flush thread's own queue.
  void OnFlushRegistry(platform::Timer& timer);

  FlushFunction m_flush;
  platform::Clock& m_clock;
  std::optional<platform::Clock::time_point> m_firstPending;  // first request not yet flushed; flush thread only
  platform::Timer m_flushTimer;
};

/// Makes `thread` the one that RequestRegistryFlush reaches (nullptr: none) and makes every change of a
/// configuration store request a flush. The thread's destructor unsets it.
void SetRegistryFlushThread(CRegFlushThread* thread);
/// Posts REGISTRY_FLUSH_REQUEST to the flush thread; does nothing while there is none. Any thread.
void RequestRegistryFlush();

}  // namespace foundation
