// engine/call_road_support.h - Small builders and probes shared by the tests of placing, answering and
// filing calls.
#pragma once

#include "engine/support/engine_harness.h"
#include "engine/support/tone_probe.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine::test {

/// This terminal's address in every call-road test.
inline constexpr const char* kOwnHost = "10.0.0.1";

/// The request of an address button.
inline foundation::USER_REQUEST_MSG Request(std::string_view address, std::string_view gateway = "",
                                            std::uint32_t buttonId = 7) {
  foundation::USER_REQUEST_MSG request{};
  request.property.buttonId = buttonId;
  request.property.type = 1;
  request.property.fromButton = 1;
  foundation::copyText(request.property.address, address);
  foundation::copyText(request.property.gateway, gateway);
  foundation::copyText(request.property.speaker, "headset #1");
  foundation::copyText(request.property.microphone, "headset #1");
  return request;
}

/// The endpoint's report of an established call.
inline foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG Established(std::string_view token, std::string_view address,
                                                                   const foundation::USER_REQUEST_MSG& request = {}) {
  foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
  foundation::copyText(record.szToken, token);
  foundation::copyText(record.szRemoteName, address);
  record.request = request;
  return record;
}

/// The endpoint's report of an offered call that waits in the incoming queue.
inline foundation::INCOMING_CALL_PROPERTY_MSG Offered(std::string_view token, std::string_view address) {
  foundation::INCOMING_CALL_PROPERTY_MSG record{};
  foundation::copyText(record.szToken, token);
  foundation::copyText(record.szAddress, address);
  return record;
}

/// Times an entry of a later part was reached (each says in the trace that it is not handled yet).
inline std::size_t Reached(EngineHarness& h, std::string_view entry) {
  return h.traces().count(fmt::format("CLinkThread::{}: request not handled", entry));
}

/// Times a hold operation was entered (its "Enter - " trace line).
inline std::size_t Entered(EngineHarness& h, std::string_view operation) {
  return h.traces().count(fmt::format("Enter - {}\t", operation));
}

/// Runs Connection_Begin on the test thread while the link thread idles between two syncs.
inline int Press(EngineHarness& h, const foundation::USER_REQUEST_MSG& request,
                 const ConnectionBeginOptions& options = {}) {
  h.sync();
  const int result = h.engine().Connection_Begin(request, options);
  h.sync();
  return result;
}

/// The records of one code among those posted to the main window or the notify thread.
inline std::vector<PostedRecord> OfCode(const std::vector<PostedRecord>& records, std::uint32_t code) {
  std::vector<PostedRecord> found;
  for (const PostedRecord& record : records)
    if (record.code == code) found.push_back(record);
  return found;
}

}  // namespace engine::test
