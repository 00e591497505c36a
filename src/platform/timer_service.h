// platform/timer_service.h - One thread that runs the notifiers of one-shot and periodic timers, on an
// injected clock so that tests can move time by hand.
#pragma once

#include "platform/clock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class Timer;

/// Outlives every Timer made on it.
class TimerService {
public:
  explicit TimerService(Clock& clock = steadyClock(), std::string name = "TimerService");
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  Clock& clock() const { return m_clock; }
  /// Returns once every notifier due at the clock's present time has run. Tests call it after moving a
  /// ManualClock; not from a notifier.
  void settle();

private:
  friend class Timer;
  struct Entry;

  void run();
  void wake();
  bool fireOneDue(Clock::time_point now);
  void start(Timer& timer, Clock::duration after, Clock::duration period);
  void stop(std::uint64_t id);
  bool isRunning(std::uint64_t id) const;
  void release(std::uint64_t id);

  Clock& m_clock;
  std::string m_name;
  std::uint64_t m_listenerKey = 0;

  mutable std::mutex m_mutex;  // timers, firing state, progress
  std::condition_variable m_progressCv;
  std::map<std::uint64_t, std::shared_ptr<Entry>> m_entries;
  std::uint64_t m_nextId = 1;
  std::uint64_t m_firingId = 0;
  // Rounds of the thread's loop begun and completed; a settle waits for a round begun after it was called,
  // which sees every timer started before and a clock no earlier than the settle's.
  std::uint64_t m_roundsBegun = 0;
  std::uint64_t m_roundsDone = 0;
  bool m_stopping = false;

  std::mutex m_wakeMutex;  // taken under the clock's lock by its listener; never held while calling out
  std::condition_variable m_wakeCv;
  bool m_wakeRequested = false;

  std::thread m_thread;
};

/// A timer whose notifier runs on the service's thread. Restarting replaces the previous schedule. The
/// notifier may stop, restart or destroy its own timer; destroying a timer from another thread waits
/// for a notifier that is running at that moment.
class Timer {
public:
  using Notifier = std::function<void(Timer&)>;

  Timer(TimerService& service, Notifier notifier);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void startOnce(Clock::duration after);
  void startPeriodic(Clock::duration period);
  void stop();
  bool isRunning() const;

private:
  friend class TimerService;
  TimerService& m_service;
  const std::uint64_t m_id;
  Notifier m_notifier;
};

/// The process's timer service on the steady clock, started on first use.
TimerService& timerService();

}  // namespace platform
