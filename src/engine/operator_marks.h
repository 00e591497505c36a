// engine/operator_marks.h - OperatorMarks, what the operator's keys leave behind for later records: the
// call held for a switch, the room the next call joins and the pair of the last switch.
//
// Threads: link thread only.
#pragma once

#include <optional>
#include <string>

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
};

}  // namespace engine
