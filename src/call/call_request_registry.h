// call/call_request_registry.h - Which call button each call belongs to: call token -> a copy of the
// button's request, ordered by token, plus the order in which tokens were registered.
//
// Used from the link thread and from the stack's signalling threads; one mutex guards both containers
// and no operation calls out while holding it.
#pragma once

#include "foundation/button_records.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace call {

class CallRequestRegistry {
public:
  /// Stores a copy of `request` under `token`; a token already registered keeps its first request.
  void RegisterCallRequest(const std::string& token, const foundation::USER_REQUEST_MSG& request);
  /// The first entry in token order whose button id is `buttonId`: its token and, when asked, its request.
  bool FindCallByButton(std::uint32_t buttonId, std::string& token, foundation::USER_REQUEST_MSG* request) const;
  /// True when `token` is registered; copies the button record (without the time stamp) when asked.
  bool GetCallRequest(const std::string& token, foundation::BUTTON_PROPERTY_MSG* button) const;
  /// Replaces the button record of a registered token; the stored time stamp stays.
  bool UpdateButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request);
  /// Removes `token`, handing its request back when asked; false when it was not registered.
  bool UnregisterCallRequest(const std::string& token, foundation::USER_REQUEST_MSG* request);

  bool IsCallRegistryEmpty() const;
  /// The registered tokens in ascending order.
  std::vector<std::string> RegisteredTokens() const;
  /// The token registered longest ago; empty when there is none.
  std::string GetOldestRegisteredToken() const;

private:
  mutable std::mutex m_mutex;
  std::map<std::string, foundation::USER_REQUEST_MSG> m_requests;
  std::deque<std::string> m_order;  // newest at the front
};

}  // namespace call
