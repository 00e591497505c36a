// h323stack/connection_timers.h - The deadlines of one call, each tied to the state that needs it.
//
// The signalling thread owns them: a state arms its timers when it is entered and cancels them when it is
// left; the socket loop sleeps until the earliest deadline and hands each expired timer back as an event.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace h323 {

enum class ConnectionTimer {
  TransportConnect,  ///< the signalling channel's TCP connect
  ReadTimeout,       ///< the bound from Setup to Connect: ringing and the wait for the answer
  DurationLimit,     ///< the enforced call duration
  RoundTripDelay,    ///< the next H.245 round-trip delay request
  H245Connect,       ///< the separate H.245 channel's TCP connect
  CloseWait,         ///< the short wait for the far end to close after our Release Complete
  Count,
};

class ConnectionTimers {
public:
  using Clock = std::chrono::steady_clock;

  void arm(ConnectionTimer timer, Clock::duration after) { m_deadlines[index(timer)] = Clock::now() + after; }
  void cancel(ConnectionTimer timer) { m_deadlines[index(timer)].reset(); }
  bool armed(ConnectionTimer timer) const { return m_deadlines[index(timer)].has_value(); }

  /// The earliest deadline, Clock::time_point::max() when none is armed.
  Clock::time_point next() const {
    auto earliest = Clock::time_point::max();
    for (const auto& deadline : m_deadlines)
      if (deadline && *deadline < earliest) earliest = *deadline;
    return earliest;
  }

  /// The timers due at `now`, each disarmed.
  std::vector<ConnectionTimer> takeExpired(Clock::time_point now) {
    std::vector<ConnectionTimer> expired;
    for (size_t i = 0; i < m_deadlines.size(); ++i) {
      if (!m_deadlines[i] || *m_deadlines[i] > now) continue;
      m_deadlines[i].reset();
      expired.push_back(static_cast<ConnectionTimer>(i));
    }
    return expired;
  }

private:
  static size_t index(ConnectionTimer timer) { return static_cast<size_t>(timer); }

  std::array<std::optional<Clock::time_point>, static_cast<size_t>(ConnectionTimer::Count)> m_deadlines{};
};

}  // namespace h323
