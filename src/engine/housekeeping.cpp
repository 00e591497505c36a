// engine/housekeeping.cpp - The link thread's heartbeat: on the 100 ms tick, about once a second, the up
// time, the state broadcast and the main window's heartbeat, the one-time start-up work with the
// watchdog, the restart request, the remote forwarding setting, feeding the watchdog, the minute and day
// steps of the load statistics and the unit imitation. Also the intercom's default devices on a USB
// sound device's start.
#include "engine/link_thread.h"

#include "engine/load_statistics.h"
#include "engine/watchdog.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <chrono>

namespace engine {
namespace {

using namespace std::chrono_literals;

/// The once-a-second step runs on a tick whose microseconds are within this of the last step's.
constexpr std::int32_t kSecondWindowUs = 250000;
constexpr std::uint32_t kTicksPerStep = 9;
constexpr auto kFirstWatchdogPeriod = 30000ms;
constexpr auto kWatchdogPeriod = 6000ms;
/// The main window's last answer may be this old for the watchdog to be fed.
constexpr std::int64_t kAckAgeSeconds = 6;
constexpr auto kFreqRequestDelay = 3000ms;
/// The unit imitation sends on every third step.
constexpr std::uint32_t kImitationSteps = 2;

/// The 8-byte record of LINK_HEARTBEAT; the main window reads neither value.
struct LinkHeartbeat {
  std::uint32_t microseconds;
  std::uint32_t unused;
};
static_assert(sizeof(LinkHeartbeat) == 8);

}  // namespace

void CLinkThread::Housekeeping() {
  const auto part = static_cast<std::int32_t>(foundation::NowMicroseconds() % 1000000);
  if (m_LastSecondPart < 0) m_LastSecondPart = part;
  if (m_HousekeepingTicks >= kTicksPerStep && part - m_LastSecondPart < kSecondWindowUs) {
    m_HousekeepingTicks = 0;
    m_LastSecondPart = static_cast<std::int32_t>(foundation::NowMicroseconds() % 1000000);
    OnceASecond();
  }
  ++m_HousekeepingTicks;
}

void CLinkThread::OnceASecond() {
  ++m_TerminalUpTime;
  // Written every second, so they ride along with the next flush instead of asking for one.
  m_Config.setInt64Quietly("RunTime", "TerminalUpTime", m_TerminalUpTime);
  const std::int64_t nowSeconds = foundation::NowMicroseconds() / 1000000;
  platform::statisticsStore().setInt64Quietly(kStatTerminal, "CurrentTime", nowSeconds);

  PostToNotify(foundation::NOTIFY_SEND_STATE);
  const LinkHeartbeat heartbeat{static_cast<std::uint32_t>(m_LastSecondPart), 0};
  PostToWindow(foundation::LINK_HEARTBEAT, sizeof heartbeat, &heartbeat);

  if (m_StartupDone == 0 && foundation::g_StartupComplete.load() != 0 && foundation::g_UsbDevicesReady.load() != 0) {
    PostToLink(foundation::CHECK_AUDIO_MODES);
    AddOneShotTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnStartRadiostationFreqRequest), kFreqRequestDelay);
    m_StartupDone = 1;
    CTRACE(5, "Set PeriodicTimer on 30 sec.");
    m_Watchdog->Arm(kFirstWatchdogPeriod);
  }

  const int initialize = m_Config.getInteger("RunTime", "TerminalInitialize", 0);
  if (initialize == 1) {
    m_LastRemoteForwardingEnable = 0;
    PostToWindow(foundation::WEB_SERVICE_INITIALISE);
  } else if (initialize == 2) {
    m_Config.setInteger("RunTime", "TerminalInitialize", 0);
    CTRACE(1, "LinkThread: restart requested by TerminalInitialize");
    m_Terminate(0);
    return;
  }

  SyncRemoteForwarding();

  if (nowSeconds - m_LastDialogAck <= kAckAgeSeconds && m_Watchdog->Kill()) {
    if (foundation::g_UsbDevicesReady.load() == 0) CTRACE(2, "Beep 1000 Hz 500 ms: the USB devices are not ready");
    CTRACE(5, "Set PeriodicTimer on 6 sec.");
    m_Watchdog->Arm(kWatchdogPeriod);
  }

  const std::int64_t minute = nowSeconds / 60;
  if (minute != m_LastMinute) {
    m_LastMinute = minute;
    CloseLoadMinute(m_RadioLoadStart, LoadKind::Radio);
    CloseLoadMinute(m_GroundLoadStart, LoadKind::Ground);
  }
  const std::int64_t day = LocalDay(nowSeconds);
  if (day != m_LastDay) {
    PostToWindow(foundation::TRACE_REINIT);
    m_LastDay = day;
    RollOverLoadDay();
  }

  if (foundation::g_bBsrImitation.load() != 0 && ++m_BsrImitationPass > kImitationSteps) {
    m_BsrImitationPass = 0;
    SendBsrImitation();
  }
}

void CLinkThread::CloseLoadMinute(std::int64_t& openSince, LoadKind kind) {
  const auto count = [&](std::int64_t durationUs, int close) {
    if (kind == LoadKind::Radio)
      AddRadioLoad(durationUs, {}, close);
    else
      AddGroundLoad(durationUs, {}, close);
  };
  if (openSince != 0) {
    const std::int64_t now = foundation::NowMicroseconds();
    count(now - openSince, 0);
    count(0, 1);
    openSince = now;
  } else {
    count(0, 1);
  }
}

void CLinkThread::SyncRemoteForwarding() {
  const int enable = m_Config.getBoolean("EndPointParameters", "RemoteForwardingEnable", false) ? 1 : 0;
  const std::string number = m_Config.getString("EndPointParameters", "RemoteForwardingNumber", "");
  if (enable == m_LastRemoteForwardingEnable && number == m_LastRemoteForwardingNumber) return;
  if (enable != 0) {
    const std::string address = ConvertNumber2Ip(number);
    const std::string current = m_EndPoint ? m_EndPoint->GetForwardingAddress() : std::string();
    if (!address.empty() && address != current && Forwarding_Enable(address)) {
      m_Config.setInteger("RunTime", "LocalForwardingEnable", 0);
      m_Config.setString("RunTime", "LocalForwardingNumber", "");
    } else {
      m_Config.setBoolean("EndPointParameters", "RemoteForwardingEnable", false);
    }
  } else if (Forwarding_Disable()) {
    m_Config.setInteger("RunTime", "LocalForwardingEnable", 0);
    m_Config.setString("RunTime", "LocalForwardingNumber", "");
  }
  m_LastRemoteForwardingEnable = enable;
  m_LastRemoteForwardingNumber = number;
}

void CLinkThread::OnUsbSoundThreadStarted(const std::string& device) {
  if (device.empty()) return;
  foundation::CCommonCfg intercom;
  intercom.Load("");
  const bool transmit = intercom.m_nTransmitMode == -1 && intercom.GetTransmitDevice(6) == device;
  const bool receive = intercom.m_nReciveMode == -1 && intercom.GetReciveDevice(4) == device;
  if (transmit) intercom.m_nTransmitMode = 6;
  if (receive) intercom.m_nReciveMode = 4;
  if (!transmit && !receive) return;
  intercom.Save();
  if (transmit) ApplyTransmitDeviceToCalls();
  if (receive) ApplyReciveDeviceToCalls();
}

}  // namespace engine
