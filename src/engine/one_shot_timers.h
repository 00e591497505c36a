// engine/one_shot_timers.h - COneShotTimers, the engine's one-shot timers made at run time (external lines,
// transfers, the start-up clean-up), by id.
//
// Threads: Initialise adds one on the user-interface thread, the link thread adds and takes all others, so
// the table is under m_OneShotMutex. A notifier runs on the timer thread and only posts LINK_TIMER_EXPIRED
// with the timer's id to the link queue; the link thread takes the timer out of the table and releases it
// once its handler has run.
#pragma once

#include "engine/link_timers.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace foundation {
class Queue;
}

namespace engine {

class COneShotTimers {
public:
  /// The timers run on `timers` and post their expiries to `linkQueue`.
  COneShotTimers(platform::TimerService& timers, foundation::Queue& linkQueue);
  COneShotTimers(const COneShotTimers&) = delete;
  COneShotTimers& operator=(const COneShotTimers&) = delete;

  /// Arms `timer` to expire `after` from now and files it; returns its id. Any thread.
  std::uint64_t AddOneShotTimer(std::unique_ptr<CMyTimer> timer, std::chrono::milliseconds after);
  /// The timer of an expiry, out of the table; nullptr when it was removed while its expiry was queued or
  /// the id now belongs to a timer of another notifier.
  std::unique_ptr<CMyTimer> Take(std::uint64_t timerId, LinkTimerNotifier notifier);
  /// Stops and removes the external lines' free timers, at the link thread's exit.
  void DeleteExternalLineTimers();
  /// Removes every timer; a notifier in flight is waited for.
  void Clear();

private:
  platform::TimerService& m_Timers;
  foundation::Queue& m_LinkQueue;
  std::mutex m_OneShotMutex;
  std::map<std::uint64_t, std::unique_ptr<CMyTimer>> m_OneShotTimers;
  std::uint64_t m_NextTimerId = 1;
};

}  // namespace engine
