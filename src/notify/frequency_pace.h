// notify/frequency_pace.h - FrequencyPace, what the notify thread passes on of the frequency changes that
// peers report: each station's newest change waits in one place, and a station's change goes to the link
// thread at most once per kPace. A peer that reports changes faster than a frequency is plausibly tuned
// is thereby throttled: the changes in between are replaced by the newest and never obeyed.
#pragma once

#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace notify {

class FrequencyPace {
public:
  static constexpr std::chrono::milliseconds kPace{250};

  using TimePoint = platform::Clock::time_point;

  struct Change {
    std::string station;
    float frequency = 0;
    std::uint32_t from = 0;  // the reporting peer, network byte order
  };

  struct Offered {
    std::optional<Change> due;  // the change to pass on now
    bool replaced = false;      // a change of the station that waited was replaced
  };

  /// Takes a station's newest change. It is due at once when `room` allows and the station's last change
  /// went out at least kPace ago; otherwise it waits in the station's place.
  Offered Offer(TimePoint now, Change change, bool room);
  /// The waiting changes that are due at `now`, at most `limit`, each counted as passed on at `now`.
  std::vector<Change> TakeDue(TimePoint now, std::size_t limit);
  void Clear();

private:
  struct Place {
    std::optional<TimePoint> passedOn;
    std::optional<Change> waiting;
  };

  bool isDue(const Place& place, TimePoint now) const { return !place.passedOn || now - *place.passedOn >= kPace; }

  std::map<std::string, Place> m_places;
  std::set<std::string> m_waiting;  // stations whose place holds a change
};

}  // namespace notify
