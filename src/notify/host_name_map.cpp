/*
 * Keeps the pairs in two indexes, by host and by name, so that a lookup from either side needs no
 * scan. Add, Remove, RemoveHost and Clear change both indexes and m_size under one lock, which
 * keeps them in step; a host or name without pairs has no entry. CMySaveList is a separate locked
 * set whose AddUnique and RemoveAll report whether they changed it.
 */
#include "notify/host_name_map.h"

namespace notify {

bool CHostNameMap::Add(std::uint32_t host, const std::string& name) {
  std::lock_guard lock(m_mutex);
  // May create the host's entry but never leaves it empty: a name can only be a duplicate in an
  // entry that already holds it.
  HostNames& names = m_byHost[host];
  if (!names.order.emplace(name, m_nextOrder).second) return false;
  names.byOrder.emplace(m_nextOrder++, name);
  m_byName[name].insert(host);
  ++m_size;
  return true;
}

// The caller must hold m_mutex, which is not recursive and so cannot be locked again here.
void CHostNameMap::forgetHostOfName(const std::string& name, std::uint32_t host) {
  const auto it = m_byName.find(name);
  if (it == m_byName.end()) return;
  it->second.erase(host);
  if (it->second.empty()) m_byName.erase(it);
}

bool CHostNameMap::Remove(std::uint32_t host, const std::string& name) {
  std::lock_guard lock(m_mutex);
  const auto hostIt = m_byHost.find(host);
  if (hostIt == m_byHost.end()) return false;
  HostNames& names = hostIt->second;
  const auto it = names.order.find(name);
  if (it == names.order.end()) return false;
  // The sequence number is read through the iterator that the next line invalidates, so byOrder
  // goes first.
  names.byOrder.erase(it->second);
  names.order.erase(it);
  if (names.order.empty()) m_byHost.erase(hostIt);
  forgetHostOfName(name, host);
  --m_size;
  return true;
}

std::vector<std::string> CHostNameMap::RemoveHost(std::uint32_t host) {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  const auto hostIt = m_byHost.find(host);
  if (hostIt == m_byHost.end()) return names;
  for (auto& [order, name] : hostIt->second.byOrder) {
    // Needs the name before the move below empties it; the host's entry is erased only after the
    // loop that walks it.
    forgetHostOfName(name, host);
    names.push_back(std::move(name));
  }
  m_size -= names.size();
  m_byHost.erase(hostIt);
  return names;
}

bool CHostNameMap::Contains(std::uint32_t host, const std::string& name) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_byHost.find(host);
  return it != m_byHost.end() && it->second.order.contains(name);
}

std::vector<std::string> CHostNameMap::GetNamesOfHost(std::uint32_t host) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  const auto it = m_byHost.find(host);
  if (it == m_byHost.end()) return names;
  for (const auto& [order, name] : it->second.byOrder) names.push_back(name);
  return names;
}

std::vector<std::uint32_t> CHostNameMap::GetHostsOfName(const std::string& name) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_byName.find(name);
  if (it == m_byName.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::size_t CHostNameMap::CountOfHost(std::uint32_t host) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_byHost.find(host);
  return it == m_byHost.end() ? 0 : it->second.order.size();
}

std::size_t CHostNameMap::Size() const {
  std::lock_guard lock(m_mutex);
  return m_size;
}

void CHostNameMap::Clear() {
  std::lock_guard lock(m_mutex);
  m_byHost.clear();
  m_byName.clear();
  // m_nextOrder runs on, as only the relative order of the numbers matters.
  m_size = 0;
}

bool CMySaveList::Contains(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  return m_ids.contains(id);
}

bool CMySaveList::AddUnique(const std::string& id) {
  std::lock_guard lock(m_mutex);
  return m_ids.insert(id).second;
}

bool CMySaveList::RemoveAll(const std::string& id) {
  std::lock_guard lock(m_mutex);
  return m_ids.erase(id) > 0;
}

}  // namespace notify
