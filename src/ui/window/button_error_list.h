// ui/window/button_error_list.h - ButtonErrorList, the buttons a failed hold left blinking: each tick of a
// 1000 ms timer makes one of them steady again. The timer's notifier runs on the timer thread and only
// posts the tick to the window's queue; the list and the buttons are touched on the user-interface thread.
#pragma once

#include "foundation/queue.h"
#include "platform/timer_service.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class ButtonErrorList {
public:
  /// The ticks go to `dialogQueue` as BUTTON_ERROR_TICK; `makeSteady` ends the blinking of a button.
  ButtonErrorList(platform::TimerService& timers, foundation::Queue& dialogQueue,
                  std::function<void(std::uint32_t id)> makeSteady);

  /// Lists the button unless it is listed already.
  void Add(std::uint32_t id);
  bool Contains(std::uint32_t id) const;
  void Clear() { m_ids.clear(); }
  /// Ids of the buttons waiting for their error indication to end, first first.
  const std::vector<std::uint32_t>& Ids() const { return m_ids; }
  /// Starts the periodic timer afresh, so the next tick comes a full period later.
  void Start();
  /// A tick: the first listed button blinks no more. A tick of a schedule that Start has since replaced
  /// is dropped.
  void OnTick(std::uint32_t schedule);

private:
  platform::TimerService& m_timers;
  foundation::Queue& m_dialogQueue;
  std::function<void(std::uint32_t id)> m_makeSteady;
  std::vector<std::uint32_t> m_ids;
  std::unique_ptr<platform::Timer> m_timer;
  std::atomic<std::uint32_t> m_schedule{0};  // counted up on each restart
};

}  // namespace ui
