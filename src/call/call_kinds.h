// call/call_kinds.h - The kinds of a call that travel in its call data record: four plain kinds and four
// that carry a text, each present exactly when the record's flag of that kind is set.
#pragma once

#include <optional>
#include <string>

namespace call {

/// A connection holds two: the kinds requested for its Setup and the kinds in force.
struct CallKinds {
  bool mixListeningCall = false;
  bool simplexCall = false;
  bool listeningCall = false;
  bool duplexPttCall = false;
  std::optional<std::string> callDataText;    // present: the record carries this text
  std::optional<std::string> lineAddress;     // present: a line call
  std::optional<std::string> ggsLineAddress;  // present: a GGS line call
  std::optional<std::string> switchAddress;   // present: a call with a switch address
};

}  // namespace call
