// engine/making_room.cpp - Making room for a new or answered call: the call the operator talks on is put
// on hold, or cleared when the endpoint's hang-up mode says so.
#include "engine/link_thread.h"

#include "engine/call_legs.h"
#include "engine/end_reasons.h"

#include "foundation/channel_address.h"
#include "foundation/radio_channel_groups.h"
#include "platform/trace.h"

namespace engine {
namespace {

using foundation::RadioChannelGroups;

bool IsLocalReceiveOrTransmitChannel(const std::string& address) {
  return RadioChannelGroups::IsLocalGroup1Address(address) || RadioChannelGroups::IsLocalGroup2Address(address);
}

}  // namespace

int CLinkThread::EstablishedCall_FirstHold() {
  int count = m_CallSets.Established().GetCount();
  for (int i = 0; i < count; ++i) {
    std::string token;
    if (!m_CallSets.Established().GetToken(token, i)) continue;
    // Of a line call's two legs, the leg on the local line is held.
    const Legs legs = LegsOf(m_CallSets.Established(), token);
    std::string held = token;
    if (legs.paired && !foundation::IsLocalChannelAddress(legs.address) &&
        foundation::IsLocalChannelAddress(legs.pairAddress))
      held = legs.pair;
    // A call that carries a local radio receive or transmit channel stays as it is.
    if (IsLocalReceiveOrTransmitChannel(legs.address) || IsLocalReceiveOrTransmitChannel(legs.pairAddress)) continue;

    CTRACE(0, "EstablishedCall_FirstHold - 11 {}", i);
    if (HoldCall(held) != 0) {
      CTRACE(0, "EstablishedCall_FirstHold - 12 {}", i);
      return 1;
    }
    CTRACE(0, "EstablishedCall_FirstHold - 13 {}", i);
    count = m_CallSets.Established().GetCount();
  }
  return 1;
}

int CLinkThread::EstablishedCall_FirstClear() {
  for (int i = 0; i < m_CallSets.Established().GetCount(); ++i) {
    std::string token;
    if (!m_CallSets.Established().GetToken(token, i)) continue;
    // Of a line call's two legs, the leg away from the local line is cleared.
    const std::string cleared = AwayLegOf(m_CallSets.Established(), token);
    if (m_EndPoint && m_EndPoint->ClearCall(cleared, kEndedByLocalUser)) return 1;
  }
  return 1;
}

}  // namespace engine
