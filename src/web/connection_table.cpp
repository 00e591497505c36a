// web/connection_table.cpp - Connection caps with eviction of the longest-waiting connection.
#include "web/connection_table.h"

#include <tuple>

namespace web {

// The source's own cap is tested first, so a source at its cap gives up one of its own connections
// even when the table is full too. The evicted entry leaves the table here; closing the connection
// is left to the caller.
ConnectionTable::Admission ConnectionTable::Admit(const std::string& source, bool patient) {
  Admission result;
  if (countFrom(source) >= m_perSource) {
    result.evicted = victim(&source);
    // victim() ranks answered connections first, so when its choice is not answered, the source
    // has no answered one waiting.
    if (patient && (!result.evicted || !m_entries.at(*result.evicted).answered)) {
      result.evicted.reset();
      result.mayWait = true;
      return result;
    }
    if (!result.evicted) return result;
  } else if (m_entries.size() >= m_total) {
    result.evicted = victim(nullptr);
    if (!result.evicted) return result;
  }
  if (result.evicted) m_entries.erase(*result.evicted);
  const Id id = m_nextId++;
  m_entries.emplace(id, Entry{source, false, false, ++m_order});
  result.admitted = id;
  return result;
}

void ConnectionTable::SetBusy(Id id, bool busy) {
  const auto it = m_entries.find(id);
  if (it == m_entries.end()) return;
  it->second.busy = busy;
  if (busy) return;
  it->second.answered = true;
  it->second.idleSince = ++m_order;
}

// Clearing `answered` ranks the connection with the new ones, and the fresh order number starts
// its wait again.
void ConnectionTable::SetReadingBody(Id id) {
  const auto it = m_entries.find(id);
  if (it == m_entries.end()) return;
  it->second.busy = false;
  it->second.answered = false;
  it->second.idleSince = ++m_order;
}

void ConnectionTable::Remove(Id id) { m_entries.erase(id); }

std::size_t ConnectionTable::countFrom(const std::string& source) const {
  std::size_t count = 0;
  for (const auto& [id, entry] : m_entries)
    if (entry.source == source) ++count;
  return count;
}

std::optional<ConnectionTable::Id> ConnectionTable::victim(const std::string* source) const {
  // Ranked by the source's count (more goes first), then answered before new, then the longer wait.
  const auto rank = [&](const Entry& entry) {
    // The smallest tuple is evicted: counts 3 and 1 become -3 and -1, so the source with 3 loses
    // one. Within one source the count is the same and is left at 0.
    const std::size_t count = source ? 0 : countFrom(entry.source);
    return std::make_tuple(-static_cast<std::int64_t>(count), !entry.answered, entry.idleSince);
  };
  std::optional<Id> best;
  for (const auto& [id, entry] : m_entries) {
    if (entry.busy || (source && entry.source != *source)) continue;
    if (!best || rank(entry) < rank(m_entries.at(*best))) best = id;
  }
  return best;
}

}  // namespace web
