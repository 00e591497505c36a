/*
 * Calls a function on a dedicated thread at absolute monotonic deadlines. The constructor starts
 * the thread; run() sleeps until the deadline, calls the tick and moves the deadline on by one
 * period. stop() sets an atomic flag that run() checks before and after each sleep, then joins
 * unless it was called from the tick itself.
 */
#include "platform/periodic_ticker.h"

#include "platform/contained_work.h"
#include "platform/thread.h"
#include "platform/trace.h"

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

constexpr long kNanosPerSecond = 1000000000L;

// Keeps tv_nsec below one second, as clock_nanosleep requires: 5 s 800 ms plus 300 ms gives 1100
// ms of nanoseconds, carried to 6 s 100 ms. One carry is enough, since both parts are under a
// second.
void addNanos(timespec& t, std::int64_t nanos) {
  t.tv_sec += static_cast<time_t>(nanos / kNanosPerSecond);
  t.tv_nsec += static_cast<long>(nanos % kNanosPerSecond);
  if (t.tv_nsec >= kNanosPerSecond) {
    t.tv_nsec -= kNanosPerSecond;
    ++t.tv_sec;
  }
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

PeriodicTicker::PeriodicTicker(std::string name, std::chrono::nanoseconds period, std::function<void()> tick)
    : m_name(std::move(name)),
      m_period(period > std::chrono::nanoseconds::zero() ? period : std::chrono::milliseconds(1)),
      m_tick(std::move(tick)) {
  if (period <= std::chrono::nanoseconds::zero()) CTRACE(2, "{}: period must be positive, using 1 ms", m_name);
  // Started last, once the members that run() reads are initialised.
  m_thread = std::thread([this] { run(); });
}

PeriodicTicker::~PeriodicTicker() { stop(); }

void PeriodicTicker::stop() {
  m_stop = true;
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void PeriodicTicker::run() {
  trace::setThreadName(m_name);
  // A tick is due every period however busy the machine: the ticker runs at real-time priority where allowed.
  setCurrentThreadPriority(m_name, ThreadPriority::TimeCritical);
  const std::int64_t period = m_period.count();
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  addNanos(next, period);
  while (!m_stop) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    if (m_stop) break;
    runContained(m_name, "A tick", m_tick);
    addNanos(next, period);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec lateLimit = next;
    addNanos(lateLimit, period);
    // With a 10 ms period and a tick due at 100 ms, next is 110 and the limit 120. A tick ending
    // at 115 keeps 110, so the next sleep returns at once; one ending at 125 moves the deadline to
    // 135.
    if (before(lateLimit, now)) {
      next = now;
      addNanos(next, period);
    }
  }
}

}  // namespace platform
