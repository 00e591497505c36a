// web/connection_table.cpp - Connection caps with eviction of the longest-waiting connection.
#include "web/connection_table.h"

namespace web {

ConnectionTable::Admission ConnectionTable::Admit(const std::string& source) {
  Admission result;
  if (countFrom(source) >= m_perSource) {
    result.evicted = victim(&source);
    if (!result.evicted) return result;
  } else if (m_entries.size() >= m_total) {
    result.evicted = victim(nullptr);
    if (!result.evicted) return result;
  }
  if (result.evicted) m_entries.erase(*result.evicted);
  const Id id = m_nextId++;
  m_entries.emplace(id, Entry{source, false, ++m_order});
  result.admitted = id;
  return result;
}

void ConnectionTable::SetBusy(Id id, bool busy) {
  const auto it = m_entries.find(id);
  if (it == m_entries.end()) return;
  it->second.busy = busy;
  if (!busy) it->second.idleSince = ++m_order;
}

void ConnectionTable::Remove(Id id) { m_entries.erase(id); }

std::size_t ConnectionTable::countFrom(const std::string& source) const {
  std::size_t count = 0;
  for (const auto& [id, entry] : m_entries)
    if (entry.source == source) ++count;
  return count;
}

std::optional<ConnectionTable::Id> ConnectionTable::victim(const std::string* source) const {
  std::optional<Id> best;
  std::size_t bestCount = 0;
  std::uint64_t bestSince = 0;
  for (const auto& [id, entry] : m_entries) {
    if (entry.busy || (source && entry.source != *source)) continue;
    const std::size_t count = source ? 0 : countFrom(entry.source);
    if (!best || count > bestCount || (count == bestCount && entry.idleSince < bestSince)) {
      best = id;
      bestCount = count;
      bestSince = entry.idleSince;
    }
  }
  return best;
}

}  // namespace web
