#include "notify/host_name_map.h"

#include <algorithm>

namespace notify {

bool CHostNameMap::containsLocked(std::uint32_t host, const std::string& name) const {
  const auto [first, last] = m_byHost.equal_range(host);
  return std::any_of(first, last, [&](const auto& pair) { return pair.second == name; });
}

bool CHostNameMap::Add(std::uint32_t host, const std::string& name) {
  std::lock_guard lock(m_mutex);
  if (containsLocked(host, name)) return false;
  m_byHost.emplace(host, name);
  m_byName.emplace(name, host);
  return true;
}

bool CHostNameMap::Remove(std::uint32_t host, const std::string& name) {
  std::lock_guard lock(m_mutex);
  const auto [first, last] = m_byHost.equal_range(host);
  const auto it = std::find_if(first, last, [&](const auto& pair) { return pair.second == name; });
  if (it == last) return false;
  m_byHost.erase(it);
  const auto [nameFirst, nameLast] = m_byName.equal_range(name);
  m_byName.erase(std::find_if(nameFirst, nameLast, [&](const auto& pair) { return pair.second == host; }));
  return true;
}

std::vector<std::string> CHostNameMap::RemoveHost(std::uint32_t host) {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  const auto [first, last] = m_byHost.equal_range(host);
  for (auto it = first; it != last; ++it) {
    names.push_back(it->second);
    const auto [nameFirst, nameLast] = m_byName.equal_range(it->second);
    m_byName.erase(std::find_if(nameFirst, nameLast, [&](const auto& pair) { return pair.second == host; }));
  }
  m_byHost.erase(first, last);
  return names;
}

bool CHostNameMap::Contains(std::uint32_t host, const std::string& name) const {
  std::lock_guard lock(m_mutex);
  return containsLocked(host, name);
}

std::vector<std::string> CHostNameMap::GetNamesOfHost(std::uint32_t host) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  const auto [first, last] = m_byHost.equal_range(host);
  for (auto it = first; it != last; ++it) names.push_back(it->second);
  return names;
}

std::vector<std::uint32_t> CHostNameMap::GetHostsOfName(const std::string& name) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::uint32_t> hosts;
  for (const auto& [host, held] : m_byHost)
    if (held == name && (hosts.empty() || hosts.back() != host)) hosts.push_back(host);
  return hosts;
}

std::size_t CHostNameMap::Size() const {
  std::lock_guard lock(m_mutex);
  return m_byHost.size();
}

void CHostNameMap::Clear() {
  std::lock_guard lock(m_mutex);
  m_byHost.clear();
  m_byName.clear();
}

bool CMySaveList::Contains(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

bool CMySaveList::AddUnique(const std::string& id) {
  std::lock_guard lock(m_mutex);
  if (std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end()) return false;
  m_ids.push_back(id);
  return true;
}

bool CMySaveList::RemoveAll(const std::string& id) {
  std::lock_guard lock(m_mutex);
  return std::erase(m_ids, id) > 0;
}

}  // namespace notify
