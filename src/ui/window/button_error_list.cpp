/*
 * Ends the error blinking of listed buttons one at a time, in the order they were added. The
 * timer's notifier sends ticks through the dialog queue, and each accepted tick hands the front id
 * to the callback. A tick carries the schedule number read when it was posted, which OnTick
 * compares with the current one.
 */
#include "ui/window/button_error_list.h"

#include "foundation/message_codes.h"
#include "platform/trace.h"

#include <algorithm>
#include <chrono>

namespace ui {

namespace {

constexpr std::chrono::milliseconds kButtonErrorPeriod{1000};

}  // namespace

ButtonErrorList::ButtonErrorList(platform::TimerService& timers, foundation::Queue& dialogQueue,
                                 std::function<void(std::uint32_t id)> makeSteady)
    : m_timers(timers), m_dialogQueue(dialogQueue), m_makeSteady(std::move(makeSteady)) {}

void ButtonErrorList::Add(std::uint32_t id) {
  // An id already waiting keeps its place: with 7 and 9 listed, adding 7 again still ends 7 first
  // and 9 a tick later.
  if (!Contains(id)) m_ids.push_back(id);
}

bool ButtonErrorList::Contains(std::uint32_t id) const { return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end(); }

void ButtonErrorList::Start() {
  if (!m_timer)
    m_timer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) {
      const std::uint32_t schedule = m_schedule.load();
      m_dialogQueue.Post(foundation::BUTTON_ERROR_TICK, sizeof schedule, &schedule);
    });
  // A tick of the old schedule that is still on its way is dropped, so the next comes a full period later.
  ++m_schedule;
  m_timer->startPeriodic(kButtonErrorPeriod);
}

void ButtonErrorList::OnTick(std::uint32_t schedule) {
  if (schedule != m_schedule.load()) return;
  CTRACE(5, "Enter - OnButtonErrorTimer");
  // An empty list does not stop the timer, so an id added later is served by the next tick without
  // another Start.
  if (!m_ids.empty()) {
    const std::uint32_t id = m_ids.front();
    // The id is copied and removed before the callback, which may therefore change the list
    // itself.
    m_ids.erase(m_ids.begin());
    m_makeSteady(id);
  }
  CTRACE(5, "Exit - OnButtonErrorTimer");
}

}  // namespace ui
