/*
 * Passes a change on at once from Offer or keeps it until TakeDue collects it; both stamp
 * passedOn, from which the station's next kPace is measured.
 */
#include "notify/frequency_pace.h"

namespace notify {

FrequencyPace::Offered FrequencyPace::Offer(TimePoint now, Change change, bool room) {
  Place& place = m_places[change.station];
  Offered offered;
  offered.replaced = place.waiting.has_value();
  // After a change passed on at 1000 ms, one offered at 1100 waits and is due from 1250.
  if (room && isDue(place, now)) {
    place.passedOn = now;
    place.waiting.reset();
    // An older waiting change goes too, or TakeDue would later send it after this newer one.
    m_waiting.erase(change.station);
    offered.due = std::move(change);
    return offered;
  }
  m_waiting.insert(change.station);
  place.waiting = std::move(change);
  return offered;
}

std::vector<FrequencyPace::Change> FrequencyPace::TakeDue(TimePoint now, std::size_t limit) {
  std::vector<Change> due;
  for (auto it = m_waiting.begin(); it != m_waiting.end() && due.size() < limit;) {
    Place& place = m_places[*it];
    if (!isDue(place, now)) {
      ++it;
      continue;
    }
    place.passedOn = now;
    // Holds a value for each station in m_waiting, since the two are changed together.
    due.push_back(std::move(*place.waiting));
    place.waiting.reset();
    it = m_waiting.erase(it);
  }
  return due;
}

void FrequencyPace::Clear() {
  m_places.clear();
  m_waiting.clear();
}

}  // namespace notify
