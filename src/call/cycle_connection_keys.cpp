/*
 * Keeps the held keys in a vector without duplicates, in the order they were added. Searching and
 * changing happen under one lock, so when two threads add the same key at once, exactly one gets
 * true.
 */
#include "call/cycle_connection_keys.h"

#include <algorithm>

namespace call {

bool CycleConnectionKeys::Add(const std::string& key) {
  if (key.empty()) return false;
  std::lock_guard guard(m_mutex);
  if (std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end()) return false;
  m_keys.push_back(key);
  return true;
}

bool CycleConnectionKeys::Remove(const std::string& key) {
  if (key.empty()) return false;
  std::lock_guard guard(m_mutex);
  const auto found = std::find(m_keys.begin(), m_keys.end(), key);
  if (found == m_keys.end()) return false;
  m_keys.erase(found);
  return true;
}

std::vector<std::string> CycleConnectionKeys::Keys() const {
  std::lock_guard guard(m_mutex);
  return m_keys;
}

}  // namespace call
