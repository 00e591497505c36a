/*
 * Keeps calls findable by token, address or call reference and also remembers the order in which
 * they were added. Each Add overload ends in the two-view form, which writes to m_entries and
 * m_arrival under one lock. Searches, the count and the full token list read m_entries, whereas
 * the oldest token and the token at an index come from m_arrival. DeleteAsToken and Clear take
 * from both containers but DeleteDeque only from m_arrival, so their sizes can differ.
 */
#include "foundation/call_token_queue.h"

#include "foundation/record_text.h"
#include "platform/trace.h"

#include <algorithm>
#include <exception>

namespace foundation {
namespace {

// Runs `work`; a failure inside it (an allocation) is traced with the operation's text and read as false.
template <typename Work>
bool guarded(const char* failureText, Work&& work) {
  // The callers lock inside `work`, so unwinding has already released the mutex when the handler
  // traces.
  try {
    return work();
  } catch (const std::exception&) {
    CTRACE(5, "{}", failureText);
    return false;
  }
}

// The call reference of a token: the part from its first "/" to the end.
std::string_view callReference(std::string_view token) {
  const std::size_t slash = token.find('/');
  return slash == std::string_view::npos ? std::string_view() : token.substr(slash);
}

}  // namespace

bool CCallTokenQueue::Add(std::string_view address, std::string_view token) {
  return guarded("Exeption in CCallTokenQueue::Add(std::string address, std::string token)!!!", [&] {
    if (address.empty() || token.empty())
      return false;
    const std::size_t dollar = address.find('$');
    if (dollar != std::string_view::npos)
      address.remove_prefix(dollar + 1);
    std::lock_guard lock(m_mutex);
    // A multimap accepts a token that is already present, so adding it again keeps the older
    // entry, and the arrival order then holds the token twice as well.
    m_entries.emplace(std::string(token), std::string(address));
    m_arrival.emplace_back(token);
    return true;
  });
}

bool CCallTokenQueue::Add(const INCOMING_CALL_PROPERTY_MSG* record) {
  if (!record) {
    CTRACE(5, "Exeption in CCallTokenQueue::Add(INCOMING_CALL_PROPERTY_MSG *pic)");
    return false;
  }
  return Add(fieldText(record->szAddress), fieldText(record->szToken));
}

bool CCallTokenQueue::Add(const CONNECTION_ESTABLISHED_PROPERTY_MSG* record) {
  if (!record) {
    CTRACE(5, "Exeption in CCallTokenQueue::Add(CONNECTION_ESTABLISHED_PROPERTY_MSG *pcep)");
    return false;
  }
  return Add(fieldText(record->szRemoteName), fieldText(record->szToken));
}

bool CCallTokenQueue::Add(const USER_REQUEST_MSG*, std::string_view token, std::string_view address) {
  // The arguments change places: this overload takes the token first, the one it calls takes the
  // address first.
  return Add(address, token);
}

bool CCallTokenQueue::IsEmpty() const {
  std::lock_guard lock(m_mutex);
  return m_entries.empty();
}

int CCallTokenQueue::GetCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_entries.size());
}

bool CCallTokenQueue::GetFirstToken(std::string& token) const {
  std::lock_guard lock(m_mutex);
  if (m_arrival.empty())
    return false;
  token = m_arrival.front();
  return !token.empty();
}

bool CCallTokenQueue::GetToken(std::string& token, int index) const {
  std::lock_guard lock(m_mutex);
  // The sign is tested before the cast, since a negative index turned into size_t would become a
  // huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= m_arrival.size())
    return false;
  token = m_arrival[static_cast<std::size_t>(index)];
  return !token.empty();
}

bool CCallTokenQueue::GetAllToken(std::vector<std::string>& list) const {
  return guarded("Exeption in CCallTokenQueue::GetAllToken(STRINGLIST & list)!!!", [&] {
    std::lock_guard lock(m_mutex);
    if (m_entries.empty())
      return false;
    for (const auto& entry : m_entries)
      list.push_back(entry.first);
    return true;
  });
}

bool CCallTokenQueue::Find(std::string_view token, std::string& address) const {
  return guarded("Exeption in CCallTokenQueue::Find(const std::string &token, std::string &address)!!!", [&] {
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(token);
    if (entry == m_entries.end())
      return false;
    address = entry->second;
    return true;
  });
}

bool CCallTokenQueue::FindAddress(std::string_view address, std::string& token) const {
  return guarded("Exeption in CCallTokenQueue::FindAddress(std::string address)!!!", [&] {
    std::lock_guard lock(m_mutex);
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const auto& e) { return e.second == address; });
    if (entry == m_entries.end())
      return false;
    token = entry->first;
    return true;
  });
}

bool CCallTokenQueue::FindContaining(std::string_view text, std::string& token) const {
  return guarded("Exeption in CCallTokenQueue::FindContaining(std::string text, std::string &token)!!!", [&] {
    std::lock_guard lock(m_mutex);
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) {
      return e.second.find(text) != std::string::npos;
    });
    if (entry == m_entries.end())
      return false;
    token = entry->first;
    return true;
  });
}

bool CCallTokenQueue::FindPair(std::string_view token, std::string& pair) const {
  constexpr const char* kFailure = "Exeption in CCallTokenQueue::FindPair(const std::string &token, std::string &pair )!!!";
  const std::string_view reference = callReference(token);
  // Without this test, two tokens that both lack a "/" would share the empty reference and pass as
  // a pair.
  if (reference.empty()) {
    CTRACE(5, "{}", kFailure);
    return false;
  }
  return guarded(kFailure, [&] {
    std::lock_guard lock(m_mutex);
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) {
      // The token has its own reference too, so it is excluded by name, duplicates included.
      return e.first != token && callReference(e.first) == reference;
    });
    if (entry == m_entries.end())
      return false;
    pair = entry->first;
    return true;
  });
}

bool CCallTokenQueue::DeleteAsToken(std::string_view token) {
  return guarded("Exeption in CCallTokenQueue::DeleteAsToken(std::string token)!!!", [&] {
    std::lock_guard lock(m_mutex);
    const auto [first, last] = m_entries.equal_range(token);
    if (first == last)
      return false;
    m_entries.erase(first, last);
    // The lock is already held and std::mutex is not recursive, so the Locked helper is called
    // instead of DeleteDeque. If DeleteDeque took the token out earlier, the entries still go but
    // the result is false.
    return deleteDequeLocked(token);
  });
}

bool CCallTokenQueue::DeleteDeque(std::string_view token) {
  return guarded("Exeption in CCallTokenQueue::DeleteDeque(std::string token)", [&] {
    std::lock_guard lock(m_mutex);
    return deleteDequeLocked(token);
  });
}

// The caller must hold m_mutex. Later tokens move up to lower indexes when one is erased.
bool CCallTokenQueue::deleteDequeLocked(std::string_view token) {
  const auto removed = std::erase_if(m_arrival, [&](const std::string& t) { return t == token; });
  return removed > 0;
}

void CCallTokenQueue::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
  m_arrival.clear();
}

}  // namespace foundation
