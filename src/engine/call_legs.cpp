/*
 * Finds the second leg of a call through its token and derives from it which leg an operation
 * takes. LegsOf does the lookup for the other three functions; a call without a second leg falls
 * back to the token given.
 */
#include "engine/call_legs.h"

#include "foundation/channel_address.h"

namespace engine {

Legs LegsOf(const foundation::CCallTokenQueue& calls, const std::string& token) {
  Legs legs;
  if (calls.FindPair(token, legs.pair)) {
    legs.paired = true;
    calls.Find(token, legs.address);
    calls.Find(legs.pair, legs.pairAddress);
  }
  return legs;
}

Legs MoveWithPair(foundation::CCallTokenQueue& from, foundation::CCallTokenQueue& to, const std::string& token,
                  const std::string& address) {
  // Both legs are read before anything is deleted, because `from` holds the only copy of the
  // pair's token and address used here.
  const Legs legs = LegsOf(from, token);
  from.DeleteAsToken(token);
  to.Add(address, token);
  if (legs.paired) {
    from.DeleteAsToken(legs.pair);
    to.Add(legs.pairAddress, legs.pair);
  }
  return legs;
}

std::string LocalChannelLegOf(const foundation::CCallTokenQueue& calls, const std::string& token) {
  const Legs legs = LegsOf(calls, token);
  // With both legs on local channels the given token wins.
  if (!legs.paired || foundation::IsLocalChannelAddress(legs.address)) return token;
  return foundation::IsLocalChannelAddress(legs.pairAddress) ? legs.pair : token;
}

std::string AwayLegOf(const foundation::CCallTokenQueue& calls, const std::string& token) {
  const Legs legs = LegsOf(calls, token);
  if (legs.paired && foundation::IsLocalChannelAddress(legs.address) &&
      !foundation::IsLocalChannelAddress(legs.pairAddress))
    return legs.pair;
  return token;
}

}  // namespace engine
