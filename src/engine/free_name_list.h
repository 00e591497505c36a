// engine/free_name_list.h - The hosts and lines other terminals announce as free: looked up by name in
// constant time, kept in the order they were announced, and bounded, so that a peer announcing ever new
// names cannot make the list grow without end.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FreeNameList {
public:
  /// Far more than the hosts and lines of one dispatch network.
  static constexpr std::size_t kMaxNames = 1024;

  bool contains(const std::string& name) const { return m_index.contains(name); }
  bool empty() const { return m_order.empty(); }
  std::size_t size() const { return m_order.size(); }
  /// Adds a name not yet listed; a full list first forgets its oldest name.
  void add(const std::string& name);
  void remove(const std::string& name);
  /// The names in the order they were added.
  std::vector<std::string> names() const { return {m_order.begin(), m_order.end()}; }

private:
  std::list<std::string> m_order;
  std::unordered_map<std::string, std::list<std::string>::iterator> m_index;
};

}  // namespace engine
