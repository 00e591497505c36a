// engine/call_sets.h - CCallSets, the engine's eight call sets (call token -> the other party's address)
// and the bookkeeping that reads or moves calls between them and nothing else.
//
// Threads: the link thread only, but the construction on the owner's thread; the tone signals read the
// established set on the link thread too, and the test harness fills and reads the sets while the link
// thread idles between syncs. Each set keeps its own lock, so one operation on a set is atomic; a sequence
// of them (find, then delete) is not, and needs no more as the link thread alone changes the sets.
#pragma once

#include "foundation/call_token_queue.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

/// The engine's call sets, by the calls they hold.
enum class CallSet { RemoteHold, Held, Established, Incoming, Outgoing, OutgoingListening, IncomingListening, Radio };

class CCallSets {
public:
  CCallSets() = default;
  CCallSets(const CCallSets&) = delete;
  CCallSets& operator=(const CCallSets&) = delete;

  foundation::CCallTokenQueue& CallsOf(CallSet set);
  const foundation::CCallTokenQueue& CallsOf(CallSet set) const;

  // Each set by name, for the operations of one set.
  foundation::CCallTokenQueue& RemoteHold() { return m_RemoteHoldCalls; }
  foundation::CCallTokenQueue& Held() { return m_HeldCalls; }
  foundation::CCallTokenQueue& Established() { return m_EstablishedCalls; }
  const foundation::CCallTokenQueue& Established() const { return m_EstablishedCalls; }
  foundation::CCallTokenQueue& Incoming() { return m_IncomingCalls; }
  foundation::CCallTokenQueue& Outgoing() { return m_OutgoingCalls; }
  foundation::CCallTokenQueue& OutgoingListening() { return m_OutgoingListeningCalls; }
  foundation::CCallTokenQueue& IncomingListening() { return m_IncomingListeningCalls; }
  foundation::CCallTokenQueue& Radio() { return m_RadioCalls; }

  /// Whether the set files a call with `address` exactly.
  bool HasAddress(CallSet set, std::string_view address) const;
  /// The token of a call with `address` in the first of `sets`, in the given order, that files one; false
  /// (token untouched) when none does.
  bool FindAddressIn(std::initializer_list<CallSet> sets, std::string_view address, std::string& token) const;
  /// The oldest token of the first of `sets`, in the given order, that has one; false when all are empty.
  bool FirstTokenIn(std::initializer_list<CallSet> sets, std::string& token) const;
  /// Whether any of the seven sets but the radio calls files `address`.
  bool IsAddressInCalls(std::string_view address) const;
  /// No call is established, held or held by the far end.
  bool HasNoActiveCalls() const;
  /// A held, outgoing listening or established call has `host` as its address.
  bool HasCallWithHost(std::string_view host) const;
  /// The held calls pair `token` with another call and either leg is a local loudspeaker-line control
  /// channel.
  bool IsHeldPairGgsControl(const std::string& token) const;

  /// True (traced) when the offered call of the record is in the incoming set already.
  bool IsOfferedAgain(const foundation::INCOMING_CALL_PROPERTY_MSG& record) const;
  /// Files the offered call of the record unless it is offered again; false when it was not filed.
  bool AddOffered(const foundation::INCOMING_CALL_PROPERTY_MSG& record);
  /// Takes the call out of the incoming set, or with `orItsPair` its other leg when the call is not filed
  /// there itself; true when the incoming set is then empty.
  bool LeaveIncoming(const std::string& token, bool orItsPair);
  /// Takes the call out of the outgoing set; true when the outgoing set is then empty.
  bool LeaveOutgoing(const std::string& token);
  /// Moves `token` from one set to the other under the address it was filed under, which `address` gets;
  /// false, nothing moved, when `from` does not file it.
  bool Move(CallSet from, CallSet to, const std::string& token, std::string& address);
  /// Drops a token whose connection is gone from the established, offered and held calls.
  void Forget(const std::string& token);

private:
  foundation::CCallTokenQueue m_RemoteHoldCalls;
  foundation::CCallTokenQueue m_HeldCalls;
  foundation::CCallTokenQueue m_EstablishedCalls;
  foundation::CCallTokenQueue m_IncomingCalls;
  foundation::CCallTokenQueue m_OutgoingCalls;
  foundation::CCallTokenQueue m_OutgoingListeningCalls;
  foundation::CCallTokenQueue m_IncomingListeningCalls;
  foundation::CCallTokenQueue m_RadioCalls;
};

}  // namespace engine
