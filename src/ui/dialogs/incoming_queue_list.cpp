/*
 * Keeps the waiting calls in one vector, where a row's name, time and token move together, and
 * works out the text that names a caller.
 */
#include "ui/dialogs/incoming_queue_list.h"

#include "foundation/channel_address.h"

#include <algorithm>

namespace ui {

std::string QueuedCallerName(const QueuedCaller& caller) {
  if (!caller.planName.empty()) return caller.planName;
  if (caller.remoteNumber.empty()) {
    if (!caller.remoteName.empty()) return caller.remoteName;
    if (!caller.address.empty()) return caller.address;
    return "Нет данных";
  }
  std::string name = caller.remoteNumber;
  std::string user;
  std::string host;
  // An empty host is kept out because it would equal a gateway that is itself empty and earn a
  // false mark.
  if (foundation::SplitAddress(caller.address, user, host) && !host.empty()) {
    if (host == caller.cityGateway)
      name += " [АТС]";
    else if (host == caller.atsGateway)
      name += " [МБ]";
  }
  return name;
}

void IncomingQueueList::Add(Row row) {
  // The check comes before the append, so a list of 100 still grows to 101; from then on the
  // newest row gives way and the oldest stay.
  if (m_rows.size() > kMaxRows) m_rows.pop_back();
  m_rows.push_back(std::move(row));
}

bool IncomingQueueList::Remove(const std::string& token) {
  const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) { return row.token == token; });
  if (it == m_rows.end()) return false;
  m_rows.erase(it);
  return true;
}

std::string IncomingQueueList::TokenAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_rows.size()) return {};
  return m_rows[static_cast<std::size_t>(index)].token;
}

std::string IncomingQueueList::Caption() const {
  return "Очередь входящих вызовов - " + std::to_string(m_rows.size());
}

}  // namespace ui
