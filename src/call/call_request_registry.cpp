// call/call_request_registry.cpp - The call-request registry.
#include "call/call_request_registry.h"

#include <algorithm>

namespace call {

using foundation::USER_REQUEST_MSG;

// Both containers must hold the same tokens, once each. The token goes into the order list only
// when the map inserted it, so registering a token again neither replaces its request nor makes it
// newer.
void CallRequestRegistry::RegisterCallRequest(const std::string& token, const USER_REQUEST_MSG& request) {
  std::lock_guard guard(m_mutex);
  if (m_requests.emplace(token, request).second) m_order.push_front(token);
}

bool CallRequestRegistry::FindCallByButton(std::uint32_t buttonId, std::string& token, USER_REQUEST_MSG* request) const {
  std::lock_guard guard(m_mutex);
  // The map is keyed by token, so a button id needs a scan of the entries. When "a" and "b" both
  // carry button 5, "a" is found. Without a match both outputs stay as the caller passed them.
  const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                               [&](const auto& entry) { return entry.second.property.buttonId == buttonId; });
  if (it == m_requests.end()) return false;
  token = it->first;
  if (request) *request = it->second;
  return true;
}

bool CallRequestRegistry::GetCallRequest(const std::string& token, foundation::BUTTON_PROPERTY_MSG* button) const {
  std::lock_guard guard(m_mutex);
  const auto it = m_requests.find(token);
  if (it == m_requests.end()) return false;
  if (button) *button = it->second.property;
  return true;
}

bool CallRequestRegistry::UpdateButtonReference(const std::string& token, const USER_REQUEST_MSG& request) {
  std::lock_guard guard(m_mutex);
  const auto it = m_requests.find(token);
  if (it == m_requests.end()) return false;
  // Changes the entry in place, so the token keeps its age in m_order.
  it->second.property = request.property;
  return true;
}

bool CallRequestRegistry::UnregisterCallRequest(const std::string& token, USER_REQUEST_MSG* request) {
  std::lock_guard guard(m_mutex);
  const auto it = m_requests.find(token);
  if (it == m_requests.end()) return false;
  // The copy comes before the erase, which destroys the entry that it points to.
  if (request) *request = it->second;
  m_requests.erase(it);
  // Without this step GetOldestRegisteredToken could return a token that is no longer in the map.
  std::erase(m_order, token);
  return true;
}

bool CallRequestRegistry::IsCallRegistryEmpty() const {
  std::lock_guard guard(m_mutex);
  return m_requests.empty();
}

std::vector<std::string> CallRequestRegistry::RegisteredTokens() const {
  std::lock_guard guard(m_mutex);
  std::vector<std::string> tokens;
  tokens.reserve(m_requests.size());
  for (const auto& entry : m_requests) tokens.push_back(entry.first);
  return tokens;
}

std::string CallRequestRegistry::GetOldestRegisteredToken() const {
  std::lock_guard guard(m_mutex);
  // Tokens enter at the front: after registering A, B and C the list is C, B, A and the answer is
  // A; once A is unregistered it is B.
  return m_order.empty() ? std::string() : m_order.back();
}

}  // namespace call
