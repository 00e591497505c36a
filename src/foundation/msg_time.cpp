/*
 * Turns the stamp of several record types into text through the same FormatTimeStamp call, so the
 * format does not depend on the record; the argument's type picks the overload at compile time.
 */
#include "foundation/msg_time.h"

#include "foundation/time_stamp.h"

namespace foundation {

std::string GetMsgTime(const INCOMING_CALL_PROPERTY_MSG& msg) { return FormatTimeStamp(msg.stamp); }
std::string GetMsgTime(const CONNECTION_ESTABLISHED_PROPERTY_MSG& msg) { return FormatTimeStamp(msg.stamp); }
std::string GetMsgTime(const CONNECTION_CLEARED_PROPERTY_MSG& msg) { return FormatTimeStamp(msg.stamp); }
std::string GetMsgTime(const CONNECTION_CLEARED_SHORT_MSG& msg) { return FormatTimeStamp(msg.stamp); }
std::string GetMsgTime(const INTERFACE_CHANNEL_MSG& msg) { return FormatTimeStamp(msg.stamp); }
std::string GetMsgTime(const USER_REQUEST_MSG& msg) { return FormatTimeStamp(msg.stamp); }

}  // namespace foundation
