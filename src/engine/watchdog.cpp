#include "engine/watchdog.h"

#include "foundation/globals.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <cstdlib>
#include <future>
#include <thread>

namespace engine {

namespace {
constexpr int kWatchdogExit = 255;
/// Firings in a row allowed while USB devices are missing: the process ends at the seventh.
constexpr std::uint32_t kMissingDeviceFirings = 5;
}  // namespace

CWatchdog::CWatchdog(platform::TimerService& service, Terminator terminate)
    : m_terminate(std::move(terminate)),
      m_timer(std::make_unique<platform::Timer>(service, [this](platform::Timer&) { PeriodicTimer(); })) {}

CWatchdog::~CWatchdog() { m_timer.reset(); }

void CWatchdog::Arm(std::chrono::milliseconds period) {
  m_count.store(0);
  m_timer->startPeriodic(period);
}

bool CWatchdog::Kill() {
  if (!m_timer->isRunning()) return false;
  m_timer->stop();
  return true;
}

void CWatchdog::PeriodicTimer() {
  CTRACE(5, "Enter - PeriodicTimer");
  if (foundation::g_UsbDevicesMissing.load() != 0) {
    if (m_count.load() > kMissingDeviceFirings) {
      CTRACE(0, "Перезагрузка - превышено время ожидания подключения USB устройств");
      m_terminate(kWatchdogExit);
    } else {
      CTRACE(0, "PeriodicTimer\tCounter:{}", ++m_count);
    }
  } else if (foundation::g_SetupMode.load() == 0 && foundation::g_HiddenMode.load() == 0) {
    CTRACE(0, "Перезагрузка - превышено время ожидания");
    m_terminate(kWatchdogExit);
  }
  CTRACE(5, "Exit - PeriodicTimer");
}

void TerminateProcess(int code, std::chrono::milliseconds bound) {
  // The stores keep unsaved writes in memory: write them first, on a thread of their own so that a
  // flush blocked by another writer only costs the bound.
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  std::thread([written] {
    platform::settingsStore().flush();
    platform::statisticsStore().flush();
    written->set_value();
  }).detach();
  if (done.wait_for(bound) != std::future_status::ready)
    CTRACE(1, "Process exit: the settings were not written within {} ms", bound.count());
  CTRACE(1, "Process exit with code {}", code);
  std::_Exit(code);
}

}  // namespace engine
