// engine/call_state_codes.h - The names under which the engine posts codes that the shared catalogue
// lists under other names (the number is what counts).
#pragma once

#include "foundation/message_codes.h"

#include <cstdint>

namespace engine {

/// No offered call is left (no data).
inline constexpr std::uint32_t INCOMING_CALLS_EMPTY = foundation::HOST_BUTTONS_REFRESH;
/// No established, held or remote-held call is left (no data).
inline constexpr std::uint32_t NO_ACTIVE_CALLS = foundation::HOST_BUTTONS_REFRESH_2;
/// The connection refused a retrieve (HOLD_STATE_PROPERTY_MSG).
inline constexpr std::uint32_t CONNECTION_RETRIEVE_FAILED = foundation::CONNECTION_HOLD_REFUSED;
/// A conference hold held the paired call of a member (HOLD_STATE_PROPERTY_MSG).
inline constexpr std::uint32_t CONNECTION_PAIR_HELD = foundation::CONNECTION_REMOTE_HELD_2;
/// An incoming call the endpoint answered by itself (INCOMING_CALL_PROPERTY_MSG).
inline constexpr std::uint32_t CONNECTION_AUTO_ANSWERED = foundation::INCOMING_CALL_ALERT;
/// The button of the address a call-back waits for gets the call-back mark (the address as a text).
inline constexpr std::uint32_t CALLBACK_MARK = foundation::AUTO_DIAL_ON;
/// The call-back mark of a button is taken off (the address as a text).
inline constexpr std::uint32_t CALLBACK_UNMARK = foundation::AUTO_DIAL_OFF;
/// A listening call offered as an incoming call (INCOMING_CALL_PROPERTY_MSG).
inline constexpr std::uint32_t INCOMING_LISTENING_QUEUED = foundation::INCOMING_CALL_QUEUED_2;

/// The tone that tells the operator why a call ended.
enum class CallEndTone { None, Error, Busy, Unreachable };

/// The tone for an H.323 call end reason: the error tone when the call could not be made or carried,
/// the busy tone when a side was busy, the unreachable tone when the far host is offline.
CallEndTone CallEndToneOf(std::uint32_t reason);

}  // namespace engine
