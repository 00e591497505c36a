// notify/host_name_map.h - CHostNameMap, a set of (host, name) pairs: which terminal holds which line,
// station or receiver. Hosts are IPv4 values in network byte order. Every operation holds the map's own
// lock and calls nothing else meanwhile, so the map may be used under the notify lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace notify {

class CHostNameMap {
public:
  /// False when the pair is present; otherwise stores it.
  bool Add(std::uint32_t host, const std::string& name);
  /// True when the pair was present.
  bool Remove(std::uint32_t host, const std::string& name);
  /// Removes every pair of the host and returns its names in the order they were added.
  std::vector<std::string> RemoveHost(std::uint32_t host);
  bool Contains(std::uint32_t host, const std::string& name) const;
  std::vector<std::string> GetNamesOfHost(std::uint32_t host) const;
  /// The hosts that hold the name, each once, in ascending order of their 32-bit values.
  std::vector<std::uint32_t> GetHostsOfName(const std::string& name) const;
  /// The number of pairs.
  std::size_t Size() const;
  void Clear();

private:
  bool containsLocked(std::uint32_t host, const std::string& name) const;

  mutable std::mutex m_mutex;
  std::multimap<std::uint32_t, std::string> m_byHost;
  std::multimap<std::string, std::uint32_t> m_byName;
};

/// CMySaveList: a thread-safe list of station ids; the notify thread keeps the stations that other
/// terminals took with a non-zero priority in one.
class CMySaveList {
public:
  bool Contains(const std::string& id) const;
  /// False when the id is present; otherwise appends it.
  bool AddUnique(const std::string& id);
  /// Removes every entry with the id; true when one was removed.
  bool RemoveAll(const std::string& id);

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_ids;
};

}  // namespace notify
