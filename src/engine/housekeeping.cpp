// engine/housekeeping.cpp - The link thread's heartbeat: the tick's pacing and the once-a-second step.
#include "engine/housekeeping.h"

#include "engine/load_statistics.h"
#include "engine/one_shot_timers.h"
#include "engine/ports/notify_port.h"
#include "engine/test_mode_line.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <chrono>
#include <mutex>

namespace engine {
namespace {

using namespace std::chrono_literals;

/// The once-a-second step runs on a tick whose microseconds are within this of the last step's.
constexpr std::int32_t kSecondWindowUs = 250000;
// A due tick leaves Tick's counter at 1, so the count reaches 9 on the ninth tick after it, about
// 900 ms later with the 100 ms timer. Only then does the microsecond window decide.
constexpr std::uint32_t kTicksPerStep = 9;
constexpr auto kFirstWatchdogPeriod = 30000ms;
constexpr auto kWatchdogPeriod = 6000ms;
/// The main window's last answer may be this old for the watchdog to be fed.
constexpr std::int64_t kAckAgeSeconds = 6;
constexpr auto kFreqRequestDelay = 3000ms;

/// The 8-byte record of LINK_HEARTBEAT; the main window reads neither value.
struct LinkHeartbeat {
  std::uint32_t microseconds;
  std::uint32_t unused;
};
static_assert(sizeof(LinkHeartbeat) == 8);

}  // namespace

CHousekeeping::CHousekeeping(platform::ConfigStore& config, platform::TimerService& timers,
                             foundation::Queue& linkQueue, foundation::Queue& dialogQueue, NotifyPort& notify,
                             COneShotTimers& oneShots, CLoadStatistics& loadStatistics, CTestModeLine& testModeLine,
                             platform::TimerService* watchdogTimers, CWatchdog::Terminator terminate)
    : m_Config(config),
      m_Timers(timers),
      m_LinkQueue(linkQueue),
      m_DialogQueue(dialogQueue),
      m_Notify(notify),
      m_OneShots(oneShots),
      m_LoadStatistics(loadStatistics),
      m_TestModeLine(testModeLine),
      m_Terminate(std::move(terminate)) {
  if (watchdogTimers == nullptr)
    m_OwnWatchdogTimers = std::make_unique<platform::TimerService>(platform::steadyClock(), "Watchdog");
  // The parameter `terminate` has been moved from by now, so the watchdog must get m_Terminate,
  // the same terminator that BeginSecond calls for a restart request.
  m_Watchdog = std::make_unique<CWatchdog>(watchdogTimers ? *watchdogTimers : *m_OwnWatchdogTimers, m_Terminate);
}

void CHousekeeping::Start() {
  m_TerminalUpTime = m_Config.getInteger("RunTime", "TerminalUpTime", 0);
  // The callback captures the queue and not `this`: the counting in Tick stays on the link thread
  // and needs no lock.
  m_UpTimeTimer.emplace(m_Timers, [queue = &m_LinkQueue](platform::Timer&) {
    queue->Post(foundation::TERMINAL_UP_TIME_TICK);
  });
  m_UpTimeTimer->startPeriodic(100ms);
}

void CHousekeeping::Stop() {
  m_UpTimeTimer.reset();
  m_Watchdog->Kill();
}

bool CHousekeeping::Tick() {
  const auto part = static_cast<std::int32_t>(foundation::NowMicroseconds() % 1000000);
  if (m_LastSecondPart < 0) m_LastSecondPart = part;
  // The difference is signed, so a wrap into a new second passes. With the last step at 50000, the
  // ninth tick at 950000 gives 900000 and is not due; the tenth at 50000 gives 0 and is due.
  const bool due = m_HousekeepingTicks >= kTicksPerStep && part - m_LastSecondPart < kSecondWindowUs;
  if (due) {
    m_HousekeepingTicks = 0;
    m_LastSecondPart = static_cast<std::int32_t>(foundation::NowMicroseconds() % 1000000);
  }
  ++m_HousekeepingTicks;
  return due;
}

bool CHousekeeping::BeginSecond(std::int64_t nowSeconds) {
  ++m_TerminalUpTime;
  // Written every second, so they ride along with the next flush instead of asking for one.
  m_Config.setInt64Quietly("RunTime", "TerminalUpTime", m_TerminalUpTime);
  platform::statisticsStore().setInt64Quietly(kStatTerminal, "CurrentTime", nowSeconds);

  m_Notify.NotifyQueue().Post(foundation::NOTIFY_SEND_STATE);
  // The cast relies on Tick having run, since m_LastSecondPart is -1 until then.
  const LinkHeartbeat heartbeat{static_cast<std::uint32_t>(m_LastSecondPart), 0};
  m_DialogQueue.Post(foundation::LINK_HEARTBEAT, sizeof heartbeat, &heartbeat);

  // Until both flags are set, each step tests again. m_StartupDone then keeps the block from
  // running twice, which would repeat the frequency request and arm the watchdog for another 30
  // seconds.
  if (m_StartupDone == 0 && foundation::g_StartupComplete.load() != 0 && foundation::g_UsbDevicesReady.load() != 0) {
    m_LinkQueue.Post(foundation::CHECK_AUDIO_MODES);
    m_OneShots.AddOneShotTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnStartRadiostationFreqRequest),
                               kFreqRequestDelay);
    m_StartupDone = 1;
    CTRACE(5, "Set PeriodicTimer on 30 sec.");
    m_Watchdog->Arm(kFirstWatchdogPeriod);
  }

  const int initialize = m_Config.getInteger("RunTime", "TerminalInitialize", 0);
  if (initialize == 1) {
    // With the last taken value back at 0, an enabled setting differs again (1 against 0) even if
    // its number is unchanged, so TakeRemoteForwardingChange hands it out once more. The request
    // value 1 is not cleared here; a step that still reads 1 posts again.
    m_LastRemoteForwardingEnable = 0;
    m_DialogQueue.Post(foundation::WEB_SERVICE_INITIALISE);
  } else if (initialize == 2) {
    // Cleared before the terminator runs, as a 2 left in the store would end the next run too.
    m_Config.setInteger("RunTime", "TerminalInitialize", 0);
    CTRACE(1, "LinkThread: restart requested by TerminalInitialize");
    m_Terminate(0);
    return false;
  }
  return true;
}

void CHousekeeping::EndSecond(std::int64_t nowSeconds) {
  // An answer at second 1000 still counts at 1006 but not at 1007. The age is tested first: with
  // an old answer Kill is not called, and an armed watchdog keeps running towards its expiry.
  // Arming again depends on Kill returning true, so this line does not start a watchdog by itself.
  if (nowSeconds - m_LastDialogAck <= kAckAgeSeconds && m_Watchdog->Kill()) {
    if (foundation::g_UsbDevicesReady.load() == 0) CTRACE(2, "Beep 1000 Hz 500 ms: the USB devices are not ready");
    CTRACE(5, "Set PeriodicTimer on 6 sec.");
    m_Watchdog->Arm(kWatchdogPeriod);
  }

  m_LoadStatistics.StepMinute(nowSeconds);
  if (m_LoadStatistics.BeginsNewDay(nowSeconds)) {
    m_DialogQueue.Post(foundation::TRACE_REINIT);
    m_LoadStatistics.RollOverLoadDay();
  }

  m_TestModeLine.ImitationStep();
}

std::optional<RemoteForwarding> CHousekeeping::TakeRemoteForwardingChange() {
  RemoteForwarding setting;
  {
    // A post of the web page stores the check box and the number under this lock: both come from one post.
    const std::lock_guard config(foundation::ConfigMutex);
    setting.enable = m_Config.getBoolean("EndPointParameters", "RemoteForwardingEnable", false) ? 1 : 0;
    setting.number = m_Config.getString("EndPointParameters", "RemoteForwardingNumber", "");
  }
  // Either a new switch state or a new number counts as a change. The members start as 0 and an
  // empty text, so a disabled setting without a number yields nothing on the first call.
  if (setting.enable == m_LastRemoteForwardingEnable && setting.number == m_LastRemoteForwardingNumber)
    return std::nullopt;
  m_LastRemoteForwardingEnable = setting.enable;
  m_LastRemoteForwardingNumber = setting.number;
  return setting;
}

}  // namespace engine
