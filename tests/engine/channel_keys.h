// engine/channel_keys.h - The channel keys the engine sent to one control device, as "press 11" or
// "release 12" in the order sent, for the radio tests.
#pragma once

#include "engine/support/engine_harness.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace engine::test {

inline std::vector<std::string> ChannelKeys(const EngineHarness& h, const std::string& device) {
  std::vector<std::string> out;
  for (const PostedRecord& record : h.controlRecords(device))
    if (record.code == foundation::USB_CHANNEL_PRESS || record.code == foundation::USB_CHANNEL_RELEASE)
      out.push_back(fmt::format("{} {}", record.code == foundation::USB_CHANNEL_PRESS ? "press" : "release",
                                record.as<foundation::INTERFACE_CHANNEL_MSG>().channel));
  return out;
}

}  // namespace engine::test
