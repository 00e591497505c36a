// engine/housekeeping.h - CHousekeeping, the link thread's heartbeat: the 100 ms tick and, about once a
// second, the up time, the state broadcast and the main window's heartbeat, the one-time start-up work, the
// initialise and restart requests, the watchdog fed while the main window answers, the minute and day steps
// of the load statistics and the unit imitation. The engine runs the remote forwarding setting between
// BeginSecond and EndSecond, as that changes its own forwarding.
//
// Threads: link thread only, but the construction on the owner's thread. The tick's notifier only posts
// TERMINAL_UP_TIME_TICK to the link queue; the watchdog fires on its own timer thread (see CWatchdog).
#pragma once

#include "engine/watchdog.h"
#include "platform/timer_service.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace foundation {
class Queue;
}
namespace platform {
class ConfigStore;
}

namespace engine {

class CLoadStatistics;
class COneShotTimers;
class CTestModeLine;
class NotifyPort;
namespace test {
class EngineHarness;
}

/// The remote forwarding setting of "EndPointParameters".
struct RemoteForwarding {
  int enable = 0;
  std::string number;
};

class CHousekeeping {
public:
  /// The neighbours the step posts to, and the engine's components it steps. The watchdog runs on
  /// `watchdogTimers`, which must not be `timers` of the link thread; none: on a timer thread of its own.
  CHousekeeping(platform::ConfigStore& config, platform::TimerService& timers, foundation::Queue& linkQueue,
                foundation::Queue& dialogQueue, NotifyPort& notify, COneShotTimers& oneShots,
                CLoadStatistics& loadStatistics, CTestModeLine& testModeLine, platform::TimerService* watchdogTimers,
                CWatchdog::Terminator terminate);
  CHousekeeping(const CHousekeeping&) = delete;
  CHousekeeping& operator=(const CHousekeeping&) = delete;

  /// Loads the stored up time and starts the tick; at the link thread's start.
  void Start();
  /// Stops the tick and kills the watchdog; at the link thread's exit.
  void Stop();
  /// Counts a tick; true when the once-a-second step is due: nine ticks since the last one, on a tick
  /// whose microseconds are within a quarter second of the last step's.
  bool Tick();
  /// The step up to the remote forwarding; false when a restart request ended the process, and with it
  /// the step.
  bool BeginSecond(std::int64_t nowSeconds);
  /// The rest of the step.
  void EndSecond(std::int64_t nowSeconds);
  /// The configured remote forwarding when it differs from the one last taken (none after an initialise
  /// request), which it then becomes.
  std::optional<RemoteForwarding> TakeRemoteForwardingChange();

  /// Whether the one-time start-up work was done.
  bool IsStartupDone() const { return m_StartupDone != 0; }
  /// The main window's answer to a heartbeat, with its time in seconds since 1970.
  void OnDialogAck(std::int64_t seconds) { m_LastDialogAck = seconds; }
  std::int64_t LastDialogAck() const { return m_LastDialogAck; }

private:
  // The tests' seam: marks the start-up done while the link thread idles between syncs.
  friend class test::EngineHarness;

  platform::ConfigStore& m_Config;
  platform::TimerService& m_Timers;
  foundation::Queue& m_LinkQueue;
  foundation::Queue& m_DialogQueue;
  NotifyPort& m_Notify;
  COneShotTimers& m_OneShots;
  CLoadStatistics& m_LoadStatistics;
  CTestModeLine& m_TestModeLine;

  int m_StartupDone = 0;
  int m_TerminalUpTime = 0;
  std::int64_t m_LastDialogAck = 0;
  std::uint32_t m_HousekeepingTicks = 0;
  std::int32_t m_LastSecondPart = -1;  // microseconds of the last once-a-second step; -1 before the first tick
  int m_LastRemoteForwardingEnable = 0;
  std::string m_LastRemoteForwardingNumber;
  std::optional<platform::Timer> m_UpTimeTimer;

  // The watchdog: its own timer thread unless the owner gave one, declared before the watchdog on it.
  CWatchdog::Terminator m_Terminate;
  std::unique_ptr<platform::TimerService> m_OwnWatchdogTimers;
  std::unique_ptr<CWatchdog> m_Watchdog;
};

}  // namespace engine
