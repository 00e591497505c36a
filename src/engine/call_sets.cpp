// engine/call_sets.cpp - The engine's call sets: lookups across them, the offered and outgoing queues'
// bookkeeping, and moving and forgetting calls.
#include "engine/call_sets.h"

#include "engine/call_legs.h"
#include "foundation/channel_address.h"
#include "foundation/record_text.h"
#include "platform/trace.h"

#include <algorithm>
#include <utility>

namespace engine {

// The const added by the other overload is taken off again, which is legal because this overload
// runs only on a non-const object. The mapping from set to member therefore exists once, in the
// switch below.
foundation::CCallTokenQueue& CCallSets::CallsOf(CallSet set) {
  return const_cast<foundation::CCallTokenQueue&>(std::as_const(*this).CallsOf(set));
}

const foundation::CCallTokenQueue& CCallSets::CallsOf(CallSet set) const {
  switch (set) {
    case CallSet::RemoteHold: return m_RemoteHoldCalls;
    case CallSet::Held: return m_HeldCalls;
    case CallSet::Established: return m_EstablishedCalls;
    case CallSet::Incoming: return m_IncomingCalls;
    case CallSet::Outgoing: return m_OutgoingCalls;
    case CallSet::OutgoingListening: return m_OutgoingListeningCalls;
    case CallSet::IncomingListening: return m_IncomingListeningCalls;
    // Radio leaves the switch for the return after it, so every path yields a reference to a real
    // queue.
    case CallSet::Radio: break;
  }
  return m_RadioCalls;
}

bool CCallSets::HasAddress(CallSet set, std::string_view address) const {
  std::string token;
  return CallsOf(set).FindAddress(address, token);
}

bool CCallSets::FindAddressIn(std::initializer_list<CallSet> sets, std::string_view address,
                              std::string& token) const {
  // The search stops at the first set that files the address, so the order of the list is a
  // priority: with {Outgoing, Established} and the address in both, the token is the outgoing
  // call's.
  return std::any_of(sets.begin(), sets.end(), [&](CallSet set) { return CallsOf(set).FindAddress(address, token); });
}

bool CCallSets::FirstTokenIn(std::initializer_list<CallSet> sets, std::string& token) const {
  return std::any_of(sets.begin(), sets.end(), [&](CallSet set) { return CallsOf(set).GetFirstToken(token); });
}

bool CCallSets::IsAddressInCalls(std::string_view address) const {
  std::string token;
  // The radio calls are left out, and the token found is dropped, so the order of the list has no
  // effect here.
  return FindAddressIn({CallSet::Established, CallSet::Incoming, CallSet::RemoteHold, CallSet::Held, CallSet::Outgoing,
                        CallSet::OutgoingListening, CallSet::IncomingListening},
                       address, token);
}

bool CCallSets::HasNoActiveCalls() const {
  return m_EstablishedCalls.IsEmpty() && m_HeldCalls.IsEmpty() && m_RemoteHoldCalls.IsEmpty();
}

bool CCallSets::HasCallWithHost(std::string_view host) const {
  return HasAddress(CallSet::Held, host) || HasAddress(CallSet::OutgoingListening, host) ||
         HasAddress(CallSet::Established, host);
}

bool CCallSets::IsHeldPairGgsControl(const std::string& token) const {
  const Legs legs = LegsOf(m_HeldCalls, token);
  // Pairing is tested first: a held call without a partner gives false even when its own address
  // is a control channel.
  return legs.paired &&
         (foundation::IsLocalGgsControl(legs.address) || foundation::IsLocalGgsControl(legs.pairAddress));
}

bool CCallSets::IsOfferedAgain(const foundation::INCOMING_CALL_PROPERTY_MSG& record) const {
  const std::string token(foundation::fieldText(record.szToken));
  // The token decides, not the address: a second call from the same party under another token is
  // no repeat. `known` only receives the address and is dropped.
  if (std::string known; !m_IncomingCalls.Find(token, known)) return false;
  CTRACE(3, "LinkThread: call {} is offered again; ignored", token);
  return true;
}

bool CCallSets::AddOffered(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  return !IsOfferedAgain(record) && m_IncomingCalls.Add(&record);
}

bool CCallSets::LeaveIncoming(const std::string& token, bool orItsPair) {
  std::string address;
  // The token itself goes before its pair, so at most one leg is removed by a call. The result
  // speaks of the set alone: an unknown token with an empty set still gives true.
  if (m_IncomingCalls.Find(token, address)) {
    m_IncomingCalls.DeleteAsToken(token);
  } else if (std::string pair; orItsPair && m_IncomingCalls.FindPair(token, pair)) {
    m_IncomingCalls.DeleteAsToken(pair);
  }
  return m_IncomingCalls.IsEmpty();
}

bool CCallSets::LeaveOutgoing(const std::string& token) {
  std::string address;
  // As with LeaveIncoming, true does not prove that this token was filed.
  if (m_OutgoingCalls.Find(token, address)) m_OutgoingCalls.DeleteAsToken(token);
  return m_OutgoingCalls.IsEmpty();
}

bool CCallSets::Move(CallSet from, CallSet to, const std::string& token, std::string& address) {
  foundation::CCallTokenQueue& source = CallsOf(from);
  // Find must run before the delete, because it fills `address`, under which Add files the token
  // in the target set.
  if (!source.Find(token, address)) return false;
  source.DeleteAsToken(token);
  CallsOf(to).Add(address, token);
  return true;
}

void CCallSets::Forget(const std::string& token) {
  // The other five sets are not touched; a token in one of them has to leave by its own path, such
  // as LeaveOutgoing.
  m_EstablishedCalls.DeleteAsToken(token);
  m_IncomingCalls.DeleteAsToken(token);
  m_HeldCalls.DeleteAsToken(token);
}

}  // namespace engine
