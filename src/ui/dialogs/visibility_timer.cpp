/*
 * Runs a one-shot time-out that each use of the dialog restarts, unless the dialog is being kept
 * visible.
 */
#include "ui/dialogs/visibility_timer.h"

#include <chrono>

namespace ui {

VisibilityTimer::VisibilityTimer(const platform::ConfigStore& store, platform::TimerService& timers,
                                 std::function<void()> onTimeOut)
    : m_store(store), m_onTimeOut(std::move(onTimeOut)), m_timer(timers, [this](platform::Timer&) { m_onTimeOut(); }) {}

void VisibilityTimer::Restart() {
  if (m_keepVisible) return;
  const int seconds = m_store.getInteger("EndPointParameters", "CloseWindowTimeOut", 0);
  // Zero or a negative setting also stops a time-out started earlier under another value.
  if (seconds > 0)
    m_timer.startOnce(std::chrono::seconds(seconds));
  else
    m_timer.stop();
}

void VisibilityTimer::SetKeepVisible(bool keep) {
  // Set before the stop, so that a later Restart leaves the timer alone.
  m_keepVisible = keep;
  if (keep) m_timer.stop();
}

}  // namespace ui
