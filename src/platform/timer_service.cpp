/*
 * Keeps scheduled timers in a map by id and fires them from one thread, which works in rounds:
 * read the clock, run what is due by then, sleep until the earliest deadline or a wake. Starting a
 * timer, moving the clock, settling and shutdown all go through the wake flag. The map, the firing
 * id and the round counters share m_mutex, which is released while a notifier runs, so notifiers
 * can start and stop timers. Destroying a Timer waits for its running notifier unless it happens
 * on the service's own thread.
 */
#include "platform/timer_service.h"

#include "platform/contained_work.h"
#include "platform/trace.h"

#include <algorithm>

namespace platform {

struct TimerService::Entry {
  std::uint64_t id = 0;
  Timer* timer = nullptr;
  // A copy of the timer's function, so that it stays alive while it runs even if it destroys its
  // Timer.
  Timer::Notifier notifier;
  Clock::time_point deadline;
  Clock::duration period{0};  // zero for a one-shot
};

namespace {
// A periodic timer that fell further behind than this many periods skips the missed expiries.
constexpr int kMaxCatchUpPeriods = 10;
}  // namespace

TimerService::TimerService(Clock& clock, std::string name) : m_clock(clock), m_name(std::move(name)) {
  m_listenerKey = m_clock.addListener([this] { wake(); });
  m_thread = std::thread([this] { run(); });
}

TimerService::~TimerService() {
  {
    std::lock_guard lock(m_mutex);
    // Set before the wake, so the round that the wake causes is sure to see it and return.
    m_stopping = true;
  }
  m_clock.removeListener(m_listenerKey);
  wake();
  m_thread.join();
}

void TimerService::wake() {
  {
    std::lock_guard lock(m_wakeMutex);
    // The flag stays set until the thread's next wait, so a wake that comes while notifiers run is
    // not lost.
    m_wakeRequested = true;
  }
  m_wakeCv.notify_one();
}

void TimerService::settle() {
  std::uint64_t round;
  {
    std::lock_guard lock(m_mutex);
    // The round in progress may have read the clock too early. With 4 rounds begun, this waits
    // until round 5 is done.
    round = m_roundsBegun + 1;
  }
  wake();
  std::unique_lock lock(m_mutex);
  m_progressCv.wait(lock, [&] { return m_stopping || m_roundsDone >= round; });
}

bool TimerService::fireOneDue(Clock::time_point now) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(m_mutex);
    auto due = std::min_element(m_entries.begin(), m_entries.end(),
                                [](const auto& a, const auto& b) { return a.second->deadline < b.second->deadline; });
    if (due == m_entries.end() || due->second->deadline > now) return false;
    entry = due->second;
    // Removed before the notifier runs, so that a restart from inside the notifier adds a new
    // entry that stays.
    if (entry->period == Clock::duration::zero()) {
      m_entries.erase(due);
    } else {
      entry->deadline += entry->period;
      // With a period of 100 ms and a deadline of 0, a thread that comes at 1000 moves it to 100
      // and catches up one expiry at a time; at 1200, 100 lies before 200, so the next deadline is
      // 1300.
      if (entry->deadline < now - kMaxCatchUpPeriods * entry->period) entry->deadline = now + entry->period;
    }
    // Marked in the same locked section that picks the entry, so release() either removes the
    // entry first or waits for the notifier.
    m_firingId = entry->id;
  }
  runContained(m_name, "A timer's notifier", [&] { entry->notifier(*entry->timer); });
  {
    std::lock_guard lock(m_mutex);
    m_firingId = 0;
  }
  m_progressCv.notify_all();
  return true;
}

void TimerService::run() {
  trace::setThreadName(m_name);
  for (;;) {
    std::uint64_t round;
    {
      std::lock_guard lock(m_mutex);
      round = ++m_roundsBegun;
    }
    const Clock::time_point now = m_clock.now();
    while (fireOneDue(now)) {
    }
    Clock::time_point next = Clock::time_point::max();
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      m_roundsDone = round;
      for (const auto& [id, entry] : m_entries) next = std::min(next, entry->deadline);
    }
    m_progressCv.notify_all();
    // Asked before m_wakeMutex is taken: the clock's listener takes that mutex under the clock's
    // lock, and the opposite order could deadlock.
    const Clock::time_point wakeAt = next == Clock::time_point::max() ? next : m_clock.wakeAt(next);
    std::unique_lock lock(m_wakeMutex);
    if (wakeAt == Clock::time_point::max()) {
      m_wakeCv.wait(lock, [&] { return m_wakeRequested; });
    } else {
      m_wakeCv.wait_until(lock, wakeAt, [&] { return m_wakeRequested; });
    }
    m_wakeRequested = false;
  }
}

void TimerService::start(Timer& timer, Clock::duration after, Clock::duration period) {
  const Clock::time_point deadline = m_clock.now() + after;
  {
    std::lock_guard lock(m_mutex);
    auto entry = std::make_shared<Entry>();
    entry->id = timer.m_id;
    entry->timer = &timer;
    entry->notifier = timer.m_notifier;
    entry->deadline = deadline;
    entry->period = period;
    m_entries[timer.m_id] = std::move(entry);
  }
  wake();
}

void TimerService::stop(std::uint64_t id) {
  // No wake is needed: the thread at most wakes at the old deadline, finds nothing due and sleeps
  // again.
  std::lock_guard lock(m_mutex);
  m_entries.erase(id);
}

bool TimerService::isRunning(std::uint64_t id) const {
  std::lock_guard lock(m_mutex);
  return m_entries.count(id) != 0;
}

void TimerService::release(std::uint64_t id) {
  std::unique_lock lock(m_mutex);
  m_entries.erase(id);
  // On the service's thread a wait would be for the very notifier that is calling, and would not
  // end.
  if (std::this_thread::get_id() == m_thread.get_id()) return;
  m_progressCv.wait(lock, [&] { return m_firingId != id; });
  // A notifier that was running may have restarted its own timer meanwhile; that entry must not outlive
  // the timer.
  m_entries.erase(id);
}

Timer::Timer(TimerService& service, Notifier notifier)
    : m_service(service), m_id([&] {
        std::lock_guard lock(service.m_mutex);
        return service.m_nextId++;
      }()),
      m_notifier(std::move(notifier)) {}

Timer::~Timer() { m_service.release(m_id); }

void Timer::startOnce(Clock::duration after) { m_service.start(*this, after, Clock::duration::zero()); }

void Timer::startPeriodic(Clock::duration period) {
  // An entry with period zero counts as a one-shot, so it must not come from here.
  if (period <= Clock::duration::zero()) {
    CTRACE(2, "Timer: periodic interval must be positive, timer stopped");
    stop();
    return;
  }
  m_service.start(*this, period, period);
}

void Timer::stop() { m_service.stop(m_id); }

bool Timer::isRunning() const { return m_service.isRunning(m_id); }

TimerService& timerService() {
  static TimerService service(steadyClock(), "PTimerThread");
  return service;
}

}  // namespace platform
