// engine/released_report.cpp - The report that a button's connection is gone, which every part of the
// engine that ends or refuses a button's call sends to the main window and the notify thread.
#include "engine/link_thread.h"

#include "foundation/message_codes.h"

namespace engine {

void CLinkThread::Connection_NotifyReleased(const std::string& address, const foundation::USER_REQUEST_MSG* request,
                                            int reason, int notify, int value) {
  foundation::CONNECTION_CLEARED_PROPERTY_MSG report{};
  if (!address.empty() || request == nullptr) {
    foundation::copyText(report.szAddress, address);
  } else {
    std::string full(foundation::fieldText(request->property.address));
    const std::string_view gateway = foundation::fieldText(request->property.gateway);
    if (!gateway.empty()) full += "@" + std::string(gateway);
    foundation::copyText(report.szAddress, full);
  }
  report.callEndReason = static_cast<std::uint32_t>(reason);
  report.duration = static_cast<std::uint32_t>(value);
  if (request != nullptr) report.request = *request;
  foundation::GetTimeStamp(&report.stamp);
  PostToWindow(foundation::CONNECTION_RELEASED, sizeof report, &report);
  // The notify thread gets the address as given, an empty text included.
  if (notify != 0)
    PostToNotify(foundation::NOTIFY_UPDATE_HOST_STATE, static_cast<std::uint32_t>(address.size() + 1),
                 address.c_str());
}

}  // namespace engine
