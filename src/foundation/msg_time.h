// foundation/msg_time.h - The time text (FormatTime) of the stamp that closes a record.
#pragma once

#include "foundation/button_records.h"
#include "foundation/call_records.h"
#include "foundation/device_records.h"

#include <string>

namespace foundation {

std::string GetMsgTime(const INCOMING_CALL_PROPERTY_MSG& msg);
std::string GetMsgTime(const CONNECTION_ESTABLISHED_PROPERTY_MSG& msg);
std::string GetMsgTime(const CONNECTION_CLEARED_PROPERTY_MSG& msg);
std::string GetMsgTime(const CONNECTION_CLEARED_SHORT_MSG& msg);
std::string GetMsgTime(const INTERFACE_CHANNEL_MSG& msg);
std::string GetMsgTime(const USER_REQUEST_MSG& msg);

}  // namespace foundation
