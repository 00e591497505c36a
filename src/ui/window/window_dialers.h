// ui/window/window_dialers.h - WindowDialers, dialling a number that has no button as a press of a button
// for it would: the request of the button that has the address (shown pushed in), else one built for the
// address, posted to the dispatch thread. The gateway dialers do nothing without an endpoint.
// User-interface thread.
#pragma once

#include "foundation/queue.h"
#include "ui/window/dial_requests.h"

#include <functional>
#include <string>

namespace call {
class CMyEndPoint;
}

namespace ui {

class CallButton;

/// What the dialers reach on the window.
struct DialerLinks {
  std::function<call::CMyEndPoint*()> endPoint;
  /// The first button (in panel creation order) whose address is the given one; null: none.
  std::function<CallButton*(const std::string& address)> findButton;
  std::function<void()> clearDialString;
};

class WindowDialers {
public:
  WindowDialers(foundation::Queue& linkQueue, foundation::Queue& dispatchQueue, DialerLinks links);

  /// The ATC prefix and number through the ATC gateway; the dial string stays.
  void DialViaAtcGateway(const std::string& number);
  /// The city prefix and number through the city gateway; the dial string is emptied first.
  void DialViaCityGateway(const std::string& number);
  /// The number as it stands; the dial string is emptied first.
  void DialNumber(const std::string& number);
  /// The call generator's call to `address` starts (a press) or stops (a release).
  void OnGeneratorCallStart(const std::string& address);
  void OnGeneratorCallStop(const std::string& address);

private:
  void dial(DialOperation operation, const std::string& number);

  foundation::Queue& m_linkQueue;
  foundation::Queue& m_dispatchQueue;
  DialerLinks m_links;
};

}  // namespace ui
