// engine/call_legs.h - The two legs of one call in a call set (a line call's leg on the local line and
// its leg to the far party share the call reference of their tokens), and which leg an operation on
// the call takes.
#pragma once

#include "foundation/call_token_queue.h"

#include <string>

namespace engine {

/// The other leg's token and the addresses filed for both; all empty for a call without a second leg.
struct Legs {
  std::string pair;
  std::string address;
  std::string pairAddress;
  bool paired = false;
};

Legs LegsOf(const foundation::CCallTokenQueue& calls, const std::string& token);

/// Moves `token` from one set to the other under `address`, and its other leg, if any, under the address
/// filed for that leg. Returns the legs as they were filed in `from`.
Legs MoveWithPair(foundation::CCallTokenQueue& from, foundation::CCallTokenQueue& to, const std::string& token,
                  const std::string& address);

/// The leg that hold and switching act on: of a paired call the leg filed under a local channel address
/// (`token` first), otherwise `token`.
std::string LocalChannelLegOf(const foundation::CCallTokenQueue& calls, const std::string& token);

/// The leg away from the local line: of a paired call whose `token` is filed under a local channel address
/// and whose other leg is not, the other leg; otherwise `token`.
std::string AwayLegOf(const foundation::CCallTokenQueue& calls, const std::string& token);

}  // namespace engine
