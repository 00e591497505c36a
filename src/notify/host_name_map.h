// notify/host_name_map.h - CHostNameMap, a set of (host, name) pairs: which terminal holds which line,
// station or receiver. Hosts are IPv4 values in network byte order. Every operation holds the map's own
// lock and calls nothing else meanwhile, so the map may be used under the notify lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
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
  /// The number of names the host holds.
  std::size_t CountOfHost(std::uint32_t host) const;
  /// The number of pairs.
  std::size_t Size() const;
  void Clear();

private:
  // Every operation is logarithmic in the number of pairs, so that a table filled from the network costs
  // no more per datagram as it grows. Each host's names keep the order of their Add.
  struct HostNames {
    std::map<std::uint64_t, std::string> byOrder;  // by the sequence number of the Add
    std::map<std::string, std::uint64_t> order;    // name -> its sequence number
  };

  void forgetHostOfName(const std::string& name, std::uint32_t host);

  mutable std::mutex m_mutex;
  std::map<std::uint32_t, HostNames> m_byHost;
  std::map<std::string, std::set<std::uint32_t>> m_byName;
  std::uint64_t m_nextOrder = 0;
  std::size_t m_size = 0;
};

/// CMySaveList: a thread-safe set of station ids; the notify thread keeps the stations that other
/// terminals took with a non-zero priority in one.
class CMySaveList {
public:
  bool Contains(const std::string& id) const;
  /// False when the id is present; otherwise stores it.
  bool AddUnique(const std::string& id);
  /// Removes the id; true when it was present.
  bool RemoveAll(const std::string& id);

private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_ids;
};

}  // namespace notify
