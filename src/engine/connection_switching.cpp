// engine/connection_switching.cpp - Handing a held party over to another party: function key 2 holds the
// current call and remembers it, the cancel key then joins it with the operator's second call (the
// endpoint's consultation transfer, or the engine's own switch for a line call's legs). Without a
// pending switch the cancel key clears a call.
#include "engine/link_thread.h"

#include "engine/call_legs.h"
#include "engine/call_state_codes.h"
#include "engine/end_reasons.h"
#include "engine/journal.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <algorithm>

namespace engine {
namespace {

constexpr int kSwitchJournal = 204;
constexpr int kDefaultEnforcedDurationLimit = 180;  // seconds

bool HasHost(const std::string& address) {
  std::string user, host;
  return foundation::SplitAddress(address, user, host);
}

/// The call of a set that the cancel key switches to, and the address handed to the switch.
struct ActiveCall {
  std::string token;
  std::string address;
  bool paired = false;
};

/// Of a paired call, the leg filed under a local channel address (the first one when neither is).
ActiveCall ActiveLegOf(const foundation::CCallTokenQueue& calls, const std::string& token) {
  const Legs legs = LegsOf(calls, token);
  ActiveCall active{token, legs.address, true};
  if (!foundation::IsLocalChannelAddress(legs.address) && foundation::IsLocalChannelAddress(legs.pairAddress))
    active = ActiveCall{legs.pair, legs.pairAddress, true};
  return active;
}

}  // namespace

void CLinkThread::StartSwitching() {
  if (std::string first; m_CallSets.Established().GetFirstToken(first)) {
    const std::string token = LocalChannelLegOf(m_CallSets.Established(), first);
    const HoldOutcome outcome = HoldCallOutcome(token);
    if (outcome == HoldOutcome::Held) {
      m_Marks.switchHeld = token;
    } else if (outcome == HoldOutcome::NotHeld) {
      // A refused hold has already been reported with its error tone.
      PostToWindow(foundation::CONNECTION_HOLD_FAILED);
      m_ToneSignals.SignalError();
    }
    return;
  }
  std::string first;
  if (!m_CallSets.Held().GetFirstToken(first)) {
    PostToWindow(foundation::CONNECTION_HOLD_FAILED);
    m_ToneSignals.SignalError();
    return;
  }
  m_Marks.switchHeld = LocalChannelLegOf(m_CallSets.Held(), first);
}

void CLinkThread::ProcessCancel() {
  std::string second;
  const bool hasSecond = m_CallSets.FirstTokenIn({CallSet::Established, CallSet::Outgoing}, second);
  if (m_Marks.switchHeld && hasSecond)
    SwitchPendingCall(second);
  else
    CancelFirstCall();
  if (m_CallSets.HasNoActiveCalls()) {
    PostToWindow(NO_ACTIVE_CALLS);
    PostToNotify(foundation::TERMINAL_FREE);
  }
}

void CLinkThread::CancelFirstCall() {
  m_Marks.switchHeld.reset();
  if (!m_EndPoint) return;
  if (std::string token;
      m_CallSets.FirstTokenIn({CallSet::Established, CallSet::Incoming, CallSet::Held, CallSet::Outgoing}, token)) {
    m_EndPoint->ClearCall(token, kEndedByLocalUser);
    return;
  }
  // No call of the operator's: the first connection the endpoint still has, when it is an ordinary call.
  for (const std::string& token : m_EndPoint->GetAllConnections()) {
    ConnectionLock call = FindCall(token);
    if (!call) continue;
    const bool special = call->IsListeningCall() || call->IsAudioPaired() || call->HasSwitchAddress() ||
                         call->IsLocalGroupChannelCall();
    call.reset();
    if (!special) m_EndPoint->ClearCall(token, kEndedByLocalUser);
    return;
  }
}

void CLinkThread::SwitchPendingCall(const std::string& second) {
  ActiveCall active{second, {}, false};
  if (std::string pair; m_CallSets.Established().FindPair(second, pair)) {
    active = ActiveLegOf(m_CallSets.Established(), second);
  } else if (m_CallSets.Outgoing().FindPair(second, pair)) {
    active = ActiveLegOf(m_CallSets.Outgoing(), second);
  } else if (!m_CallSets.Established().Find(second, active.address)) {
    m_CallSets.Outgoing().Find(second, active.address);
  }

  const std::string held = m_Marks.switchHeld.value_or(std::string());
  std::string heldPair;
  const bool heldPaired = m_CallSets.Held().FindPair(held, heldPair);
  std::string heldAddress;
  if (!m_CallSets.Held().Find(held, heldAddress)) {
    CTRACE(2, "ProcessCancel: the call {} held for the switch is gone; the switch is dropped", held);
    m_Marks.switchHeld.reset();
    m_ToneSignals.SignalError();
    return;
  }
  if ((HasHost(heldAddress) && active.paired) || (heldPaired && HasHost(active.address))) {
    m_ToneSignals.SignalError();
    return;
  }
  if (active.paired && heldPaired) {
    m_ToneSignals.SignalError();
    return;
  }

  if (active.paired) {
    SwitchConnection(held, active.token, active.address);
  } else {
    const std::string& primary = heldPaired ? heldPair : held;
    if (m_EndPoint) m_EndPoint->ConsultationTransfer(primary, active.token);
    PostInfoString(m_Ports.dialogQueue, kSwitchJournal, foundation::GetCurrentTimeString(), ConvertIp2Name(heldAddress),
                   ConvertIp2Name(active.address));
    m_Marks.lastSwitch = SwitchedPair{held, active.token};
  }
  m_Marks.switchHeld.reset();
}

void CLinkThread::SwitchConnection(const std::string& heldToken, const std::string& activeToken,
                                   const std::string& switchAddress) {
  ConnectionLock held = FindCall(heldToken);
  if (!held) return;
  if (ConnectionLock active = FindCall(activeToken)) {
    foundation::TIME_STAMP now{};
    foundation::GetTimeStamp(&now);
    const auto duration = static_cast<int>(std::max<std::int64_t>(0, now.seconds - held->GetConnectionStartTime()));
    const std::string heldParty = held->GetRemoteAddress();
    PostInfoString(m_Ports.dialogQueue, kSwitchJournal, foundation::GetCurrentTimeString(), ConvertIp2Name(heldParty),
                   ConvertIp2Name(active->GetRemoteAddress()));
    active->SetSwitchedAway(true);
    held->SetSwitchedIn(true);
    held->SetSwitchAddress(switchAddress);
    held->SetSecondSoundPlayDevice(active->GetSecondSoundPlayDevice());
    held->SetSecondSoundRecordDevice(active->GetSecondSoundRecordDevice());
    held->RetrieveCall();
    active.reset();
    m_EndPoint->ClearCall(activeToken, kEndedByLocalUser);
    Connection_NotifyReleased(heldParty, nullptr, 0, 0, duration);
    m_CallSets.Held().DeleteAsToken(heldToken);
  }
  const int limit = m_Ports.config.getInteger("EndPointParameters", "EnforcedDurationLimit", kDefaultEnforcedDurationLimit);
  held->SetEnforcedDurationLimit(static_cast<unsigned>(std::max(0, limit)));
}

}  // namespace engine
