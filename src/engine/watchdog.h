// engine/watchdog.h - The process watchdog: once armed it fires at its period until it is killed, and a
// firing ends the process unless the terminal is set up or hidden. The link thread's housekeeping kills
// and re-arms it while the main window answers; when the link thread or the window hangs, it fires.
#pragma once

#include "platform/timer_service.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class CWatchdog {
public:
  /// Ends the process with the exit code; a test's terminator may return.
  using Terminator = std::function<void(int exitCode)>;

  /// Fires on `service`'s thread, which must not be the link thread's timers (the watchdog guards them).
  CWatchdog(platform::TimerService& service, Terminator terminate);
  ~CWatchdog();
  CWatchdog(const CWatchdog&) = delete;
  CWatchdog& operator=(const CWatchdog&) = delete;

  /// Arms the watchdog to fire every `period` from now, with its firing count at 0. Link thread.
  void Arm(std::chrono::milliseconds period);
  /// Stops the firing; false when it was not armed. Link thread.
  bool Kill();
  /// Firings in a row while USB devices were missing.
  std::uint32_t Count() const { return m_count.load(); }

private:
  void PeriodicTimer();

  Terminator m_terminate;
  std::atomic<std::uint32_t> m_count{0};
  std::unique_ptr<platform::Timer> m_timer;
};

/// Ends the process with `code` after writing the settings and statistics stores, waiting at most `bound`
/// for the writes so that a writer stuck elsewhere cannot keep the process alive. Never returns.
[[noreturn]] void TerminateProcess(int code, std::chrono::milliseconds bound = std::chrono::seconds(2));

}  // namespace engine
