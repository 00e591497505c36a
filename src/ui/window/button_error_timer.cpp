// The button error timer: a failed hold leaves its buttons blinking in the error list, and each tick of
// this 1000 ms timer makes one of them steady again. The timer's notifier runs on the timer thread and
// only posts the tick to the window's queue; the list and the buttons are touched on this thread alone.
#include "ui/window/main_window.h"

#include "foundation/message_codes.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"

#include <chrono>

namespace ui {

namespace {

constexpr std::chrono::milliseconds kButtonErrorPeriod{1000};

}  // namespace

void CCorvaneDlg::StartButtonErrorTimer() {
  if (!m_ButtonErrorTimer)
    m_ButtonErrorTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) {
      const std::uint32_t schedule = m_buttonErrorSchedule.load();
      m_DialogQueue.Post(foundation::BUTTON_ERROR_TICK, sizeof schedule, &schedule);
    });
  // A tick of the old schedule that is still on its way is dropped, so the next comes a full period later.
  ++m_buttonErrorSchedule;
  m_ButtonErrorTimer->startPeriodic(kButtonErrorPeriod);
}

void CCorvaneDlg::OnButtonErrorTimer(std::uint32_t schedule) {
  if (schedule != m_buttonErrorSchedule.load()) return;
  CTRACE(5, "Enter - OnButtonErrorTimer");
  if (!m_ErrorButtons.empty()) {
    const std::uint32_t id = m_ErrorButtons.front();
    m_ErrorButtons.erase(m_ErrorButtons.begin());
    if (CallButton* button = Button_FindById(id, nullptr, nullptr)) {
      Button_SetBlinkMode(id, kBlinkSteady);
      button->update();
    }
  }
  CTRACE(5, "Exit - OnButtonErrorTimer");
}

}  // namespace ui
