// ui/dialogs/visibility_timer.h - The time after which an unused page dialog hides itself: every use of
// the dialog starts it again with "CloseWindowTimeOut" of "EndPointParameters" (seconds, 0: never), read
// at each start. A dialog that must stay up keeps it stopped.
#pragma once

#include "platform/config_store.h"
#include "platform/timer_service.h"

#include <atomic>
#include <functional>

namespace ui {

class VisibilityTimer {
public:
  /// `onTimeOut` runs on the timer service's thread.
  VisibilityTimer(const platform::ConfigStore& store, platform::TimerService& timers, std::function<void()> onTimeOut);

  /// Starts the time-out afresh; nothing while the dialog is kept visible, stopped for a time-out of 0.
  void Restart();
  /// Keeping visible stops the time-out; letting go does not start it.
  void SetKeepVisible(bool keep);
  bool IsKeptVisible() const { return m_keepVisible; }
  bool IsRunning() const { return m_timer.isRunning(); }

private:
  const platform::ConfigStore& m_store;
  std::atomic<bool> m_keepVisible{false};
  std::function<void()> m_onTimeOut;
  platform::Timer m_timer;  // last: stopped before the rest goes
};

}  // namespace ui
