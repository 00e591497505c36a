// engine/operator_marks.h - OperatorMarks, what the operator's keys leave behind for later records: the
// call held for a switch, the room the next call joins, the pair of the last switch and the devices the
// recording switched on.
//
// Threads: link thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

/// The held and the active call of the last connection switch; an empty token: that call has gone.
struct SwitchedPair {
  std::string held;
  std::string active;
};

struct OperatorMarks {
  /// The call function key 2 held for the cancel key to switch with the operator's second call; none: no
  /// switch is pending.
  std::optional<std::string> switchHeld;
  /// The room the next placed call joins (function key 7), used up by that attempt; none: no join is
  /// pending.
  std::optional<std::string> joinRoom;
  SwitchedPair lastSwitch;
  /// The devices whose recording flag the last "on" set, for the "off" to clear.
  std::vector<std::string> recordingDevices;
};

}  // namespace engine
