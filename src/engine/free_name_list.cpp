/*
 * Keeps a bounded set of names in order of arrival: a list holds the order, a map finds each
 * name's list node, and every change must update both.
 */
#include "engine/free_name_list.h"

#include "platform/trace.h"

namespace engine {

void FreeNameList::add(const std::string& name) {
  if (contains(name)) return;
  if (m_order.size() >= kMaxNames) {
    CTRACE(2, "LinkThread: the list of free hosts and lines is full; \"{}\" is forgotten", m_order.front());
    // The index goes first, because its key is read from the node that pop_front destroys.
    m_index.erase(m_order.front());
    m_order.pop_front();
  }
  m_order.push_back(name);
  m_index.emplace(name, std::prev(m_order.end()));
}

void FreeNameList::remove(const std::string& name) {
  const auto found = m_index.find(name);
  if (found == m_index.end()) return;
  m_order.erase(found->second);
  m_index.erase(found);
}

}  // namespace engine
