// engine/link_message_rules.cpp - The size table of the link queue's codes.
#include "engine/link_message_rules.h"

#include "engine/link_timers.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace engine {
namespace {

using namespace foundation;

/// The forwarded line and station state records of the radio-control and intercom-line units.
constexpr std::uint32_t kLineStateRecordSize = 160;

// The number of codes the dispatcher has a case for.
constexpr std::size_t kRuleCount = 149;

// The lambda is called on the spot, and since kRules is constexpr the filling and sorting happen
// while compiling. No start-up code runs, so the table is ready before any thread or static
// constructor can ask for it, and it needs no lock because it never changes afterwards. It also
// lets the static_assert below inspect the finished table. Everything used inside must therefore
// stay usable in constant expressions, including LinkCodeRule itself and std::sort, which is
// constexpr from C++20 on.
constexpr auto kRules = [] {
  // Each row gives the code, its name as text, the kind of check and the byte count for that
  // check. The count matters only for Exact and RequestOrNone; the None, Any and Text rows carry
  // 0, which AcceptsLinkRecord does not read. Rows may be added in any place, since the sort
  // follows, but kRuleCount must grow with them: one row too many does not compile. One row too
  // few leaves a default row at the end, and two such rows share a code and stop the build at the
  // static_assert, while a single one can slip through.
  std::array<LinkCodeRule, kRuleCount> rules{{
    {USER_CALL_BEGIN, "USER_CALL_BEGIN", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {USER_CALL_END, "USER_CALL_END", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {ENDPOINT_CONNECTION_ESTABLISHED, "ENDPOINT_CONNECTION_ESTABLISHED", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {ENDPOINT_CONNECTION_CLEARED, "ENDPOINT_CONNECTION_CLEARED", LinkRecordCheck::Exact, sizeof(CONNECTION_CLEARED_PROPERTY_MSG)},
    {ENDPOINT_INCOMING_CALL, "ENDPOINT_INCOMING_CALL", LinkRecordCheck::Exact, sizeof(INCOMING_CALL_PROPERTY_MSG)},
    {ENDPOINT_CONNECTION_CLEARED_2, "ENDPOINT_CONNECTION_CLEARED_2", LinkRecordCheck::Exact, sizeof(CONNECTION_CLEARED_PROPERTY_MSG)},
    {FUNCTION_KEY_3, "FUNCTION_KEY_3", LinkRecordCheck::None, 0},
    {CANCEL_KEY_IDLE, "CANCEL_KEY_IDLE", LinkRecordCheck::None, 0},
    {ATTACH_BUTTON_TO_CALL, "ATTACH_BUTTON_TO_CALL", LinkRecordCheck::Exact, sizeof(BUTTON_ATTACH_MSG)},
    {ATTACH_BUTTON_TO_CALL_2, "ATTACH_BUTTON_TO_CALL_2", LinkRecordCheck::Exact, sizeof(BUTTON_ATTACH_MSG)},
    {USER_HOLD, "USER_HOLD", LinkRecordCheck::None, 0},
    {CONNECTION_ALERTING, "CONNECTION_ALERTING", LinkRecordCheck::Exact, sizeof(ALERTING_PROPERTY_MSG)},
    {CONNECTION_REMOTE_HOLD, "CONNECTION_REMOTE_HOLD", LinkRecordCheck::Exact, sizeof(TOKEN_STAMP_MSG)},
    {CONNECTION_REMOTE_RETRIEVE, "CONNECTION_REMOTE_RETRIEVE", LinkRecordCheck::Exact, sizeof(TOKEN_STAMP_MSG)},
    {FUNCTION_KEY_2, "FUNCTION_KEY_2", LinkRecordCheck::None, 0},
    {INFO_MESSAGE_FORWARD, "INFO_MESSAGE_FORWARD", LinkRecordCheck::Any, 0},
    {ENDPOINT_TRANSFER_START, "ENDPOINT_TRANSFER_START", LinkRecordCheck::Exact, sizeof(INCOMING_CALL_PROPERTY_MSG)},
    {ENDPOINT_INCOMING_CALL_BEGIN, "ENDPOINT_INCOMING_CALL_BEGIN", LinkRecordCheck::Exact, sizeof(INCOMING_CALL_PROPERTY_MSG)},
    {INTERFACE_LINE_INCOMING, "INTERFACE_LINE_INCOMING", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {INTERFACE_LINE_FREE, "INTERFACE_LINE_FREE", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {INTERFACE_LINE_BREAK, "INTERFACE_LINE_BREAK", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {INTERFACE_LINE_BUSY, "INTERFACE_LINE_BUSY", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {DIALOG_CALL_REQUEST, "DIALOG_CALL_REQUEST", LinkRecordCheck::Exact, sizeof(BUTTON_ATTACH_MSG)},
    {BUTTON_DOWN_OTHER_REQUEST, "BUTTON_DOWN_OTHER_REQUEST", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {KEY_CLICK_SOUND, "KEY_CLICK_SOUND", LinkRecordCheck::None, 0},
    {PLAY_ERROR_SOUND, "PLAY_ERROR_SOUND", LinkRecordCheck::None, 0},
    {LINK_REQUEST_5420, "LINK_REQUEST_5420", LinkRecordCheck::RequestOrNone, sizeof(USER_REQUEST_MSG)},
    {ENDPOINT_GROUP_FOLLOW_UP, "ENDPOINT_GROUP_FOLLOW_UP", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {LINK_REQUEST_5422, "LINK_REQUEST_5422", LinkRecordCheck::None, 0},
    {FUNCTION_6_ADDRESS, "FUNCTION_6_ADDRESS", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {FUNCTION_KEY_7, "FUNCTION_KEY_7", LinkRecordCheck::None, 0},
    {CONNECTION_ESTABLISHED_NOTIFY, "CONNECTION_ESTABLISHED_NOTIFY", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {ENDPOINT_ESTABLISHED_BUSY, "ENDPOINT_ESTABLISHED_BUSY", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {ENDPOINT_ESTABLISHED_2, "ENDPOINT_ESTABLISHED_2", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {ENDPOINT_ESTABLISHED_3, "ENDPOINT_ESTABLISHED_3", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {FUNCTION_5_ADDRESS, "FUNCTION_5_ADDRESS", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {ENDPOINT_INCOMING_QUEUED, "ENDPOINT_INCOMING_QUEUED", LinkRecordCheck::Exact, sizeof(INCOMING_CALL_PROPERTY_MSG)},
    {FUNCTION_8_ADDRESS, "FUNCTION_8_ADDRESS", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {ENDPOINT_INCOMING_CALL_2, "ENDPOINT_INCOMING_CALL_2", LinkRecordCheck::Exact, sizeof(INCOMING_CALL_PROPERTY_MSG)},
    {CONNECTION_PROGRESS, "CONNECTION_PROGRESS", LinkRecordCheck::Exact, sizeof(CALL_PROGRESS_PROPERTY_MSG)},
    {USER_GGS_CALL, "USER_GGS_CALL", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {USER_GGS_RELEASE, "USER_GGS_RELEASE", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {BUTTON_UP_OTHER_REQUEST, "BUTTON_UP_OTHER_REQUEST", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {INCOMING_QUEUE_ANSWER, "INCOMING_QUEUE_ANSWER", LinkRecordCheck::Text, 0},
    {INCOMING_QUEUE_HANGUP, "INCOMING_QUEUE_HANGUP", LinkRecordCheck::Text, 0},
    {SET_RECEIVE_DEVICE, "SET_RECEIVE_DEVICE", LinkRecordCheck::Text, 0},
    {SET_TRANSMIT_DEVICE, "SET_TRANSMIT_DEVICE", LinkRecordCheck::Text, 0},
    {INTERNAL_RECEIVE_MODE_CHANGED, "INTERNAL_RECEIVE_MODE_CHANGED", LinkRecordCheck::None, 0},
    {INTERNAL_TRANSMIT_MODE_CHANGED, "INTERNAL_TRANSMIT_MODE_CHANGED", LinkRecordCheck::None, 0},
    {PTT_PEDAL_CONFIG_ON, "PTT_PEDAL_CONFIG_ON", LinkRecordCheck::Any, 0},
    {PTT_PEDAL_CONFIG_OFF, "PTT_PEDAL_CONFIG_OFF", LinkRecordCheck::Any, 0},
    {FOOT_PEDAL_DOWN, "FOOT_PEDAL_DOWN", LinkRecordCheck::None, 0},
    {FOOT_PEDAL_UP, "FOOT_PEDAL_UP", LinkRecordCheck::None, 0},
    {FORWARDING_CANCEL, "FORWARDING_CANCEL", LinkRecordCheck::None, 0},
    {FORWARDING_ADDRESS, "FORWARDING_ADDRESS", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {ENDPOINT_CALL_FORWARDED, "ENDPOINT_CALL_FORWARDED", LinkRecordCheck::Exact, sizeof(FORWARD_CALL_PROPERTY_MSG)},
    {CONNECTION_FORWARD_CALL, "CONNECTION_FORWARD_CALL", LinkRecordCheck::Exact, sizeof(FORWARD_CALL_PROPERTY_MSG)},
    {CHECK_AUDIO_MODES, "CHECK_AUDIO_MODES", LinkRecordCheck::None, 0},
    {USER_INPUT, "USER_INPUT", LinkRecordCheck::Text, 0},
    {TIMING_MARK, "TIMING_MARK", LinkRecordCheck::None, 0},
    {TIMING_MARK_2, "TIMING_MARK_2", LinkRecordCheck::None, 0},
    {CONNECTION_SWITCHED, "CONNECTION_SWITCHED", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {OUTGOING_INTRUSION_REFUSED, "OUTGOING_INTRUSION_REFUSED", LinkRecordCheck::Exact, sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG)},
    {REGISTRY_FLUSH_REQUEST, "REGISTRY_FLUSH_REQUEST", LinkRecordCheck::None, 0},
    {TERMINAL_UP_TIME_TICK, "TERMINAL_UP_TIME_TICK", LinkRecordCheck::None, 0},
    {DEVICE_COMMAND_REQUEST, "DEVICE_COMMAND_REQUEST", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {DEVICE_COMMAND_REQUEST_2, "DEVICE_COMMAND_REQUEST_2", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {USER_REVERSE_MUTE_ON, "USER_REVERSE_MUTE_ON", LinkRecordCheck::None, 0},
    {USER_REVERSE_MUTE_OFF, "USER_REVERSE_MUTE_OFF", LinkRecordCheck::None, 0},
    {CONNECTION_TOKEN_PAIR, "CONNECTION_TOKEN_PAIR", LinkRecordCheck::Exact, sizeof(TOKEN_PAIR_MSG)},
    {HOLD_CONFERENCE_CALL, "HOLD_CONFERENCE_CALL", LinkRecordCheck::Exact, sizeof(TOKEN_STAMP_MSG)},
    {RETRIEVE_CONFERENCE_CALL, "RETRIEVE_CONFERENCE_CALL", LinkRecordCheck::Exact, sizeof(TOKEN_STAMP_MSG)},
    {EXTERNAL_LINE_BUSY_HOST, "EXTERNAL_LINE_BUSY_HOST", LinkRecordCheck::Exact, sizeof(NAME_STATE_MSG)},
    {EXTERNAL_LINE_FREE_HOST, "EXTERNAL_LINE_FREE_HOST", LinkRecordCheck::Exact, sizeof(NAME_STATE_MSG)},
    {DIALOG_ACK, "DIALOG_ACK", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {REFRESH_CALL_STATE, "REFRESH_CALL_STATE", LinkRecordCheck::None, 0},
    {INTERFACE_RADIOSTATION_BUSY_EVENT, "INTERFACE_RADIOSTATION_BUSY_EVENT", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {INTERFACE_RADIOSTATION_FREE_EVENT, "INTERFACE_RADIOSTATION_FREE_EVENT", LinkRecordCheck::Exact, sizeof(INTERFACE_CHANNEL_MSG)},
    {START_SWITCH_BLOCKED_SOUND, "START_SWITCH_BLOCKED_SOUND", LinkRecordCheck::None, 0},
    {USER_RECORDING_ON, "USER_RECORDING_ON", LinkRecordCheck::None, 0},
    {USER_RECORDING_OFF, "USER_RECORDING_OFF", LinkRecordCheck::None, 0},
    {FUNCTION_KEY_16_DOWN, "FUNCTION_KEY_16_DOWN", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {FUNCTION_KEY_16_UP, "FUNCTION_KEY_16_UP", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {USER_PLAY_RECORDED_FILE, "USER_PLAY_RECORDED_FILE", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {USER_STOP_RECORDED_FILE, "USER_STOP_RECORDED_FILE", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {LISTENING_MIXER_EVENT, "LISTENING_MIXER_EVENT", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {FUNCTION_19_ADDRESS, "FUNCTION_19_ADDRESS", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {FUNCTION_19_CANCEL, "FUNCTION_19_CANCEL", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {SQUELCH_ON, "SQUELCH_ON", LinkRecordCheck::Exact, sizeof(RADIO_RECEIVE_MSG)},
    {SQUELCH_OFF, "SQUELCH_OFF", LinkRecordCheck::Exact, sizeof(RADIO_RECEIVE_MSG)},
    {RADIOSTATION_CONFIG_APPLY, "RADIOSTATION_CONFIG_APPLY", LinkRecordCheck::Text, 0},
    {FUNCTION_KEY_20_DOWN, "FUNCTION_KEY_20_DOWN", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {FUNCTION_KEY_20_UP, "FUNCTION_KEY_20_UP", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {CALL_INTRUSION_ERROR, "CALL_INTRUSION_ERROR", LinkRecordCheck::Text, 0},
    {CALL_INTRUSION_IMPENDING, "CALL_INTRUSION_IMPENDING", LinkRecordCheck::Text, 0},
    {CALL_INTRUSION_FORCE_RELEASED, "CALL_INTRUSION_FORCE_RELEASED", LinkRecordCheck::Text, 0},
    {FUNCTION_21_ADDRESS, "FUNCTION_21_ADDRESS", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {CALL_INTRUSION_DENIED, "CALL_INTRUSION_DENIED", LinkRecordCheck::Text, 0},
    {CALL_INTRUSION_ALLOWED, "CALL_INTRUSION_ALLOWED", LinkRecordCheck::Text, 0},
    {CALL_INTRUSION_IMPENDING_NO_TEXT, "CALL_INTRUSION_IMPENDING_NO_TEXT", LinkRecordCheck::Text, 0},
    {USER_SELECT_RADIOSTATION, "USER_SELECT_RADIOSTATION", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {USER_FREQUENCY_CHANGE, "USER_FREQUENCY_CHANGE", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {RADIOSTATION_FREQ_REQUEST, "RADIOSTATION_FREQ_REQUEST", LinkRecordCheck::Exact, sizeof(RADIOSTATION_REQUEST_MSG)},
    {RADIOSTATION_REQUEST_RESULT, "RADIOSTATION_REQUEST_RESULT", LinkRecordCheck::Exact, sizeof(RADIOSTATION_REQUEST_MSG)},
    {RADIOSTATION_FREQ_CHANGED_HOST, "RADIOSTATION_FREQ_CHANGED_HOST", LinkRecordCheck::Exact, sizeof(RADIOSTATION_REQUEST_MSG)},
    {FUNCTION_24_ADDRESS, "FUNCTION_24_ADDRESS", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {FUNCTION_24_CANCEL, "FUNCTION_24_CANCEL", LinkRecordCheck::Exact, sizeof(USER_REQUEST_MSG)},
    {AUTOHUNTING_NEXT, "AUTOHUNTING_NEXT", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {LINE_STATE_1_UP, "LINE_STATE_1_UP", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {LINE_STATE_1_DOWN, "LINE_STATE_1_DOWN", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {LINE_STATE_2_UP, "LINE_STATE_2_UP", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {LINE_STATE_2_DOWN, "LINE_STATE_2_DOWN", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {LINE_RADIOSTATION_UP, "LINE_RADIOSTATION_UP", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {LINE_RADIOSTATION_DOWN, "LINE_RADIOSTATION_DOWN", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {LINE_RADIOSTATION_STATE, "LINE_RADIOSTATION_STATE", LinkRecordCheck::Exact, kLineStateRecordSize},
    {EXTERNAL_LINE_BUSY_HOST_2, "EXTERNAL_LINE_BUSY_HOST_2", LinkRecordCheck::Exact, sizeof(NAME_STATE_MSG)},
    {EXTERNAL_LINE_FREE_HOST_2, "EXTERNAL_LINE_FREE_HOST_2", LinkRecordCheck::Exact, sizeof(NAME_STATE_MSG)},
    {LOCAL_FREE_SENT, "LOCAL_FREE_SENT", LinkRecordCheck::None, 0},
    {LOCAL_BUSY_SENT, "LOCAL_BUSY_SENT", LinkRecordCheck::None, 0},
    {LINE_STATE_3_UP, "LINE_STATE_3_UP", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {LINE_STATE_3_DOWN, "LINE_STATE_3_DOWN", LinkRecordCheck::Exact, sizeof(LINE_STATUS_MSG)},
    {GGS_STATE_1, "GGS_STATE_1", LinkRecordCheck::Exact, sizeof(TERMINAL_STATE_MSG)},
    {GGS_STATE_2, "GGS_STATE_2", LinkRecordCheck::Exact, sizeof(TERMINAL_STATE_MSG)},
    {GGS_STATE_3, "GGS_STATE_3", LinkRecordCheck::Exact, sizeof(TERMINAL_STATE_MSG)},
    {GGS_STATE_4, "GGS_STATE_4", LinkRecordCheck::Exact, sizeof(TERMINAL_STATE_MSG)},
    {GGS_STATE_5, "GGS_STATE_5", LinkRecordCheck::Exact, sizeof(TERMINAL_STATE_MSG)},
    {GGS_STATE_6, "GGS_STATE_6", LinkRecordCheck::Exact, sizeof(TERMINAL_STATE_MSG)},
    {GGS_LINE_STATE, "GGS_LINE_STATE", LinkRecordCheck::Exact, kLineStateRecordSize},
    {PLAY_SOUND_SIGNAL, "PLAY_SOUND_SIGNAL", LinkRecordCheck::Exact, sizeof(std::uint32_t)},
    {LINK_TIMER_EXPIRED, "LINK_TIMER_EXPIRED", LinkRecordCheck::Exact, sizeof(LINK_TIMER_MSG)},
    {USB_SOUND_THREAD_STOPPED, "USB_SOUND_THREAD_STOPPED", LinkRecordCheck::Text, 0},
    {USB_SOUND_THREAD_STARTED, "USB_SOUND_THREAD_STARTED", LinkRecordCheck::Exact, sizeof(ADDRESS_MSG)},
    {USB_DEVICE_DETACH, "USB_DEVICE_DETACH", LinkRecordCheck::Exact, sizeof(ADDRESS_MSG)},
    {USB_DEVICE_ATTACH, "USB_DEVICE_ATTACH", LinkRecordCheck::Exact, sizeof(ADDRESS_MSG)},
    {USB_STATISTIC, "USB_STATISTIC", LinkRecordCheck::Exact, sizeof(USB_STATISTIC_MSG)},
    {PTT_DOWN, "PTT_DOWN", LinkRecordCheck::Text, 0},
    {PTT_UP, "PTT_UP", LinkRecordCheck::Text, 0},
    {INSTRUCTOR_PTT_DOWN, "INSTRUCTOR_PTT_DOWN", LinkRecordCheck::Any, 0},
    {INSTRUCTOR_PTT_UP, "INSTRUCTOR_PTT_UP", LinkRecordCheck::Any, 0},
    {HOST_LOST, "HOST_LOST", LinkRecordCheck::Exact, sizeof(HOST_STATE_MSG)},
    {HOST_STATE_UPDATE, "HOST_STATE_UPDATE", LinkRecordCheck::Exact, sizeof(HOST_STATE_MSG)},
    {TERMINAL_BUSY, "TERMINAL_BUSY", LinkRecordCheck::Exact, sizeof(HOST_STATE_MSG)},
    {TERMINAL_FREE, "TERMINAL_FREE", LinkRecordCheck::Exact, sizeof(HOST_STATE_MSG)},
    {NOTIFY_CLEAR_PEERS, "NOTIFY_CLEAR_PEERS", LinkRecordCheck::None, 0},
    {RADIOSTATION_DOWN, "RADIOSTATION_DOWN", LinkRecordCheck::Exact, sizeof(NAME_STATE_MSG)},
    {RADIOSTATION_UP, "RADIOSTATION_UP", LinkRecordCheck::Exact, sizeof(NAME_STATE_MSG)},
    {BSS_DEVICE_LEVELS, "BSS_DEVICE_LEVELS", LinkRecordCheck::Exact, sizeof(BSS_RESULT_MSG)},
    {BSS_SELECTION, "BSS_SELECTION", LinkRecordCheck::Exact, sizeof(BSS_SELECTION_MSG)},
    {RADIOSTATION_TRANSMIT_TIME, "RADIOSTATION_TRANSMIT_TIME", LinkRecordCheck::Exact, sizeof(RADIO_TRANSMIT_TIME_MSG)},
  }};
  // The rows above are grouped by hand and not by number, while FindLinkCodeRule does a binary
  // search and hasDistinctCodes compares neighbours only. Both depend on this ascending order by
  // code. Change the sort key and the comparison in FindLinkCodeRule has to change with it, or
  // lookups will miss codes that are in the table. The sort is not stable, which does not matter
  // as long as no two rows have the same code.
  std::sort(rules.begin(), rules.end(), [](const LinkCodeRule& a, const LinkCodeRule& b) { return a.code < b.code; });
  // The sorted array becomes the value of kRules, so the order in which the rows were written is
  // not visible to any user of the table.
  return rules;
}();

// Checks the sorted table for repeated codes in one pass. Equal codes end up side by side after
// sorting, so comparing each row with the one before it is enough: codes 7, 3, 7 sort to 3, 7, 7
// and the last pair gives the repeat away. On an unsorted table the same loop would miss repeats
// that are apart.
constexpr bool hasDistinctCodes() {
  // Starts at 1 because each step looks back at row i - 1; starting at 0 would wrap the unsigned
  // index and read outside the array.
  for (std::size_t i = 1; i < kRules.size(); ++i)
    if (kRules[i - 1].code == kRules[i].code) return false;
  // Also the answer for a table of no rows or one row, where the loop body never runs.
  return true;
}
// Two rows with one code would leave the lookup returning whichever the sort happened to put
// first, perhaps with the wrong record size. The build stops here instead. This also catches two
// differently named constants that were given the same number, which is hard to see in the rows
// themselves.
static_assert(hasDistinctCodes(), "a code appears twice in the link table");

}  // namespace

// Hands out a view of the table and not a copy. The table has static storage, so the span and
// pointers taken from it stay valid for the whole run of the program. Rows come in ascending code
// order, not in the order they are written above.
std::span<const LinkCodeRule> LinkCodeRules() { return kRules; }

// Finds the rule of a code, or gives nullptr when the table has no row for it. Callers must test
// for nullptr before passing the result on, because AcceptsLinkRecord takes a reference. The
// pointer refers to the static table, so it never expires and must not be deleted.
const LinkCodeRule* FindLinkCodeRule(std::uint32_t code) {
  // The search halves the range at each step, so 149 rows take at most 8 comparisons. It yields
  // the first row whose code is not less than the one wanted, which need not be a match.
  const auto it = std::lower_bound(kRules.begin(), kRules.end(), code,
                                   [](const LinkCodeRule& rule, std::uint32_t c) { return rule.code < c; });
  // Both tests are needed, in this order. With rows 10, 20 and 30, a search for 25 stops at 30,
  // which the code comparison turns down; a search for 40 stops at end(), which must not be
  // dereferenced. The &* turns the iterator into a plain pointer to the row.
  return it != kRules.end() && it->code == code ? &*it : nullptr;
}

// Decides whether a record's size and pointer fit the rule of its code. It looks at the contents
// only for Text, so a true result says nothing about the values in the fields. The caller must
// pass the size that really belongs to data, since the Text check may read that many bytes.
bool AcceptsLinkRecord(const LinkCodeRule& rule, std::uint32_t size, const void* data) {
  // There is no default label, so compilers that warn about unhandled enumerators can point here
  // when a new kind of check is added.
  switch (rule.check) {
    // Neither kind puts a condition on the record: a None code that arrives with data is accepted
    // just like one without. A handler for either kind cannot rely on this check for a usable
    // pointer or size.
    case LinkRecordCheck::None:
    case LinkRecordCheck::Any:
      return true;
    // The size must match to the byte, longer records being refused as well as shorter ones. For
    // LINE_RADIOSTATION_STATE, 160 bytes pass while 159 and 161 do not. The pointer test lets a
    // handler read the whole structure after a true result.
    case LinkRecordCheck::Exact:
      return size == rule.size && data != nullptr;
    // The record may be left out altogether, but if there is one it must be complete. With size 0
    // the pointer is not looked at, so the handler of such a code has to test the size before it
    // reads the request.
    case LinkRecordCheck::RequestOrNone:
      return size == 0 || (size == rule.size && data != nullptr);
    // Text has no fixed length but must hold a zero byte within its size, so that string functions
    // stop inside the record. The bytes A, B, 0 with size 3 pass; A, B with size 2 do not. A
    // single zero byte passes as an empty text, and bytes after the first zero are allowed. The
    // size and pointer tests come first so that memchr is never given a null pointer.
    case LinkRecordCheck::Text:
      return size > 0 && data != nullptr && std::memchr(data, 0, size) != nullptr;
  }
  // Reached only when check holds a value outside the cases above; such a record is refused. A new
  // kind of check therefore rejects all its records until it gets a case here.
  return false;
}

}  // namespace engine
