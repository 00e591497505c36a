// web/login_throttle.h - Slows down the guessing of the administrator's password, per source address.
//
// The first few wrong logins from an address cost nothing; from then on each one bars further tries from
// that address for a while that doubles with every failure, up to a ceiling. A right login clears the
// address. A barred try is answered at once without checking the password, so that guessing gains
// nothing from sending faster. Any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace web {

class LoginThrottle {
public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr int kFreeFailures = 3;
  static constexpr std::chrono::seconds kFirstBar{1};
  static constexpr std::chrono::seconds kLongestBar{30};

  explicit LoginThrottle(Now now = Clock::now) : m_now(std::move(now)) {}

  /// True while tries from `source` are barred.
  bool Barred(const std::string& source) const;
  /// Counts a wrong login from `source`; returns how many in a row it has sent.
  int Failed(const std::string& source);
  void Succeeded(const std::string& source);

private:
  struct Record {
    int failures = 0;
    Clock::time_point barredUntil{};
  };
  /// Keeps the table small: addresses whose bar has passed are forgotten once it is large.
  void prune(Clock::time_point now);

  Now m_now;
  mutable std::mutex m_mutex;
  std::map<std::string, Record> m_sources;
};

}  // namespace web
