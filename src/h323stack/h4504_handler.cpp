/*
 * Tells the far end when the call is held or taken back at this end, and records the same news
 * from the far end. The two directions are kept apart in m_localHold and m_holdState, so both ends
 * can hold at the same time. HoldCall and RetrieveCall flip the first and send an invoke; an
 * incoming invoke is checked, then sets the second through an overridable step.
 */
#include "h323stack/h4504_handler.h"

#include "h323stack/h323_connection.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"
#include "platform/trace.h"

namespace h323 {

namespace {

/// The optional argument of a notification must decode as its type when present.
bool argumentValid(const RosComponent& invoke, const AsnType& type) {
  if (!invoke.contents) return true;
  AsnValue argument;
  std::string error;
  if (perDecode(type, *invoke.contents, argument, &error)) return true;
  CTRACE(2, "H4504\tMalformed argument of operation {}: {}", invoke.code, error);
  return false;
}

}  // namespace

H4504Handler::H4504Handler(H323Connection& connection, H450Dispatcher& dispatcher)
    : H450Handler(dispatcher), m_connection(connection) {
  dispatcher.AddOpCode(h4504::kHoldNotific, *this);
  dispatcher.AddOpCode(h4504::kRetrieveNotific, *this);
}

bool H4504Handler::OnReceivedInvoke(const RosComponent& invoke) {
  switch (invoke.code) {
    case h4504::kHoldNotific:
      // A malformed argument returns false before the step runs, leaving the hold state as it was.
      if (!argumentValid(invoke, h450::HoldNotificArg)) return false;
      OnReceivedLocalCallHold(invoke.invokeId);
      return true;
    case h4504::kRetrieveNotific:
      if (!argumentValid(invoke, h450::RetrieveNotificArg)) return false;
      OnReceivedLocalCallRetrieve(invoke.invokeId);
      return true;
    default: return false;
  }
}

bool H4504Handler::HoldCall(bool localHold) {
  if (!localHold) {
    CTRACE(2, "H4504\tRemote hold is not offered on {}", m_connection.GetCallToken());
    return false;
  }
  // exchange hands back the old value, so a second HoldCall gets true, returns false and sends no
  // second notification.
  if (m_localHold.exchange(true)) return false;
  CTRACE(3, "H4504\tHolding {}", m_connection.GetCallToken());
  m_dispatcher.Send({RosComponent::invoke(m_dispatcher.GetNextInvokeId(), h4504::kHoldNotific)});
  return true;
}

bool H4504Handler::RetrieveCall() {
  if (!m_localHold.exchange(false)) return false;
  CTRACE(3, "H4504\tRetrieving {}", m_connection.GetCallToken());
  m_dispatcher.Send({RosComponent::invoke(m_dispatcher.GetNextInvokeId(), h4504::kRetrieveNotific)});
  return true;
}

// No reply is sent; the id is used just for the trace.
void H4504Handler::OnReceivedLocalCallHold(int64_t invokeId) {
  CTRACE(3, "H4504\tHold notification {} on {}", invokeId, m_connection.GetCallToken());
  m_holdState = HeldByRemote;
}

void H4504Handler::OnReceivedLocalCallRetrieve(int64_t invokeId) {
  CTRACE(3, "H4504\tRetrieve notification {} on {}", invokeId, m_connection.GetCallToken());
  m_holdState = HoldIdle;
}

}  // namespace h323
