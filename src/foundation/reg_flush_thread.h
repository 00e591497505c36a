// foundation/reg_flush_thread.h - Writes the configuration to disk 5 seconds after the last of a burst
// of saves. Savers call RequestRegistryFlush after writing their settings.
#pragma once

#include "foundation/message_codes.h"
#include "foundation/my_thread.h"

#include "platform/timer_service.h"

#include <chrono>
#include <functional>

namespace foundation {

/// Flushes the settings and the statistics stores.
void FlushConfigStores();

class CRegFlushThread final : public CMyThread {
public:
  using FlushFunction = std::function<void()>;
  static constexpr std::chrono::milliseconds kFlushDelay{5000};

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
  platform::Timer m_flushTimer;
};

/// Makes `thread` the one that RequestRegistryFlush reaches (nullptr: none). Its destructor unsets it.
void SetRegistryFlushThread(CRegFlushThread* thread);
/// Posts REGISTRY_FLUSH_REQUEST to the flush thread; does nothing while there is none. Any thread.
void RequestRegistryFlush();

}  // namespace foundation
