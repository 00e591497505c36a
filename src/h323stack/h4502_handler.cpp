/*
 * Runs call transfer for one connection as a state machine driven by invokes, answers, timer
 * expiry and call clearing. m_state says what is awaited and m_invokeId which operation it belongs
 * to; startTimer enters a waiting state and toIdle leaves it. An answer counts when both its id
 * and the state fit, and then goes to the step for that state. Steps that reach the other call
 * copy its token, let their own locks go and then look it up. Replies tied to a call message wait
 * in pending lists until an Attach method moves them out.
 */
#include "h323stack/h4502_handler.h"

#include "h323stack/h225_fields.h"
#include "h323stack/h323_connection.h"
#include "h323stack/h323_endpoint.h"
#include "h323stack/h450_types.h"
#include "h323stack/party_address.h"
#include "h323stack/per_codec.h"
#include "platform/trace.h"

namespace h323 {

namespace {

// Absent and malformed contents both give nullopt, so a caller whose argument is optional must
// test component.contents itself. Serves results as well as invokes.
std::optional<AsnValue> decodeArgument(const RosComponent& component, const AsnType& type) {
  if (!component.contents) return std::nullopt;
  AsnValue value;
  std::string error;
  if (perDecode(type, *component.contents, value, &error)) return value;
  CTRACE(2, "H4502\tMalformed contents of operation {}: {}", component.code, error);
  return std::nullopt;
}

/// Fills an EndpointAddress from "[alias@]a.b.c.d[:port]": the transport address, then the alias.
bool setEndpointAddress(AsnValue& address, const std::string& party) {
  const auto parsed = PartyAddress::parse(party);
  if (!parsed || !parsed->address) return false;
  AsnValue& list = address.field("destinationAddress");
  const uint32_t ip = parsed->address->ip;
  // The first part of the address sits in the top byte: 0x01020304 gives the bytes 1, 2, 3 and 4.
  setIpEndpoint(list.append().select("transportID"),
                IpEndpoint{{static_cast<uint8_t>(ip >> 24), static_cast<uint8_t>(ip >> 16), static_cast<uint8_t>(ip >> 8),
                            static_cast<uint8_t>(ip)},
                           parsed->port});
  if (!parsed->alias.empty()) setAlias(list.append(), parsed->alias);
  return true;
}

/// "[alias@]a.b.c.d:port" of an EndpointAddress with a transport address; empty without one.
std::string partyOf(const AsnValue& address) {
  const AsnValue* list = address.find("destinationAddress");
  if (!list) return {};
  std::string alias;
  std::string host;
  // The first IP transport and the first non-empty alias win, in whatever order they come. An
  // alias alone gives an empty string, which makes the initiate invoke fail with error 1004.
  for (const AsnValue& element : list->elements()) {
    if (const AsnValue* transport = element.alternative("transportID")) {
      if (auto ip = ipEndpoint(*transport); ip && host.empty())
        host = fmt::format("{}.{}.{}.{}:{}", ip->ip[0], ip->ip[1], ip->ip[2], ip->ip[3], ip->port);
    } else if (auto text = aliasText(element); text && alias.empty()) {
      alias = *text;
    }
  }
  if (host.empty()) return {};
  return alias.empty() ? host : alias + '@' + host;
}

/// "ip$a.b.c.d:port" without its prefix.
std::string withoutTransportPrefix(const std::string& address) {
  return address.starts_with("ip$") ? address.substr(3) : address;
}

}  // namespace

H4502Handler::H4502Handler(H323Connection& connection, H450Dispatcher& dispatcher)
    : H450Handler(dispatcher), m_connection(connection) {
  // Relies on the opcodes 7 to 14 being consecutive; one outside that range needs its own
  // AddOpCode.
  for (int64_t opcode = h4502::kCallTransferIdentify; opcode <= h4502::kSubaddressTransfer; ++opcode)
    dispatcher.AddOpCode(opcode, *this);
}

// True means the operation was dealt with, even if the answer sent is an error; false means an
// unknown opcode or an argument that did not decode, and then nothing is sent or changed here.
bool H4502Handler::OnReceivedInvoke(const RosComponent& invoke) {
  H323EndPoint& endpoint = m_connection.GetEndPoint();
  switch (invoke.code) {
    case h4502::kCallTransferIdentify: OnReceivedCallTransferIdentify(invoke.invokeId); return true;
    case h4502::kCallTransferAbandon: OnReceivedCallTransferAbandon(invoke.invokeId); return true;
    case h4502::kCallTransferInitiate: {
      const auto argument = decodeArgument(invoke, h450::CTInitiateArg);
      if (!argument) return false;
      const std::string party = partyOf(*argument->find("reroutingNumber"));
      const std::string identity = argument->find("callIdentity")->text();
      if (party.empty()) {
        m_dispatcher.Send({RosComponent::error(invoke.invokeId, h4502::kInvalidReroutingNumber)});
      } else if (m_invokeId != 0 || !endpoint.OnCallTransferInitiate(m_connection, party)) {
        m_dispatcher.Send({RosComponent::error(invoke.invokeId, kH4501NotAvailable)});
      } else {
        CTRACE(3, "H4502\tTransfer of {} to {} with identity {} requested", m_connection.GetCallToken(), party, identity);
        // CompleteInitiate ignores an outcome while m_invokeId is 0, so the id is stored before
        // the transfer is handed on. m_state stays CtIdle, since the answer is owed by this end.
        m_invokeId = invoke.invokeId;
        m_connection.HandleTransferCall(party, identity);
      }
      return true;
    }
    case h4502::kCallTransferSetup: {
      const auto argument = decodeArgument(invoke, h450::CTSetupArg);
      if (!argument) return false;
      const std::string identity = argument->find("callIdentity")->text();
      const auto token = endpoint.FindCallIdentity(identity);
      // Carries the outcome out of the block, because m_pendingSetupReply belongs to this
      // connection and is written once its locks are back.
      bool replaced = false;
      if (token) {
        // Declared before `secondary` and so destroyed after it: the other call's lock is dropped
        // before these are taken again.
        ConnectionLocksReleased released;
        LockedConnection secondary = endpoint.FindConnectionWithLock(*token);
        if (secondary && secondary->GetH4502Handler().GetState() == CtAwaitSetup) {
          CTRACE(3, "H4502\tTransfer Setup for identity {} replaces {}", identity, *token);
          secondary->HandleConsultationTransfer(identity, m_connection);
          replaced = true;
        }
      }
      if (replaced) {
        m_pendingSetupReply = {RosComponent::result(invoke.invokeId, h4502::kCallTransferSetup)};
      } else {
        CTRACE(2, "H4502\tTransfer Setup for unknown identity {} on {}", identity, m_connection.GetCallToken());
        m_pendingSetupReply = {RosComponent::error(invoke.invokeId, h4502::kUnrecognizedCallIdentity)};
      }
      return true;
    }
    case h4502::kCallTransferActive: return !invoke.contents || decodeArgument(invoke, h450::CTActiveArg);
    case h4502::kCallTransferComplete: return !invoke.contents || decodeArgument(invoke, h450::CTCompleteArg);
    case h4502::kCallTransferUpdate: return !invoke.contents || decodeArgument(invoke, h450::CTUpdateArg);
    case h4502::kSubaddressTransfer: return !invoke.contents || decodeArgument(invoke, h450::SubaddressTransferArg);
    default: return false;
  }
}

// The id alone is not enough: in CtIdle or CtAwaitSetup m_invokeId can be one the far end chose.
// If its initiate had id 5, a result numbered 5 must not end it.
bool H4502Handler::OnReceivedReturnResult(const RosComponent& result) {
  const State state = m_state;
  if (m_invokeId == 0 || result.invokeId != m_invokeId || state == CtIdle || state == CtAwaitSetup) return false;
  OnReceivedReturnResultInState(result);
  return true;
}

void H4502Handler::OnReceivedReturnResultInState(const RosComponent& result) {
  switch (m_state.load()) {
    case CtAwaitIdentifyResponse: OnReceivedIdentifyReturnResult(result); break;
    case CtAwaitInitiateResponse: OnReceivedInitiateReturnResult(); break;
    case CtAwaitSetupResponse: OnReceivedSetupReturnResult(); break;
    default: break;
  }
}

bool H4502Handler::OnReceivedReturnError(const RosComponent& error) {
  const State state = m_state;
  if (m_invokeId == 0 || error.invokeId != m_invokeId || state == CtIdle || state == CtAwaitSetup) return false;
  CTRACE(2, "H4502\tError {} to invoke {} on {}", error.code, error.invokeId, m_connection.GetCallToken());
  switch (state) {
    case CtAwaitIdentifyResponse: OnReceivedIdentifyReturnError(false); break;
    case CtAwaitInitiateResponse: OnReceivedInitiateReturnError(false); break;
    case CtAwaitSetupResponse: OnReceivedSetupReturnError(error.code, false); break;
    default: break;
  }
  return true;
}

// A reject's code is a problem number, not an error code, so 1006 replaces it; otherwise problem 2
// would reach the transferred call as error 2.
bool H4502Handler::OnReceivedReject(const RosComponent& reject) {
  RosComponent asError = reject;
  asError.code = h4502::kEstablishmentFailure;
  return OnReceivedReturnError(asError);
}

// The invoke rides in the Setup instead of going through Send, so SetupTransferCall must already
// have taken its id and set the state.
void H4502Handler::AttachToSetup(std::vector<RosComponent>& out) {
  if (m_state != CtAwaitSetupResponse) return;
  AsnValue argument(h450::CTSetupArg);
  argument.field("callIdentity").setText(m_callIdentity);
  out.push_back(RosComponent::invoke(m_invokeId, h4502::kCallTransferSetup, encodeContents(argument)));
}

void H4502Handler::AttachToAlerting(std::vector<RosComponent>& out) {
  for (RosComponent& reply : m_pendingSetupReply) out.push_back(std::move(reply));
  // Whichever of Alerting and Connect goes first takes the reply; the later one finds the list
  // empty.
  m_pendingSetupReply.clear();
}

void H4502Handler::AttachToConnect(std::vector<RosComponent>& out) { AttachToAlerting(out); }

void H4502Handler::AttachToReleaseComplete(std::vector<RosComponent>& out) {
  for (RosComponent& reply : m_pendingInitiateReply) out.push_back(std::move(reply));
  m_pendingInitiateReply.clear();
}

void H4502Handler::ConsultationTransfer(const std::string& primaryToken) {
  if (m_state != CtIdle) {
    CTRACE(2, "H4502\tTransfer on {} refused: another one is running", m_connection.GetCallToken());
    return;
  }
  m_callToRelease = primaryToken;
  m_invokeId = m_dispatcher.GetNextInvokeId();
  m_dispatcher.Send({RosComponent::invoke(m_invokeId, h4502::kCallTransferIdentify)});
  startTimer(CtAwaitIdentifyResponse);
}

bool H4502Handler::TransferCall(const std::string& remoteParty, const std::string& callIdentity) {
  if (m_state != CtIdle) return false;
  AsnValue argument(h450::CTInitiateArg);
  argument.field("callIdentity").setText(callIdentity);
  // The address is checked before an id is taken and the state changes, so a false return leaves
  // the handler idle and ready for another try.
  if (!setEndpointAddress(argument.field("reroutingNumber"), remoteParty)) {
    CTRACE(2, "H4502\tCannot transfer {} to \"{}\": not a party address", m_connection.GetCallToken(), remoteParty);
    return false;
  }
  m_invokeId = m_dispatcher.GetNextInvokeId();
  m_dispatcher.Send({RosComponent::invoke(m_invokeId, h4502::kCallTransferInitiate, encodeContents(argument))});
  startTimer(CtAwaitInitiateResponse);
  return true;
}

// State and id are set before the Setup is built, so that AttachToSetup adds the invoke; the wait
// is timed from here, not from the sending.
void H4502Handler::SetupTransferCall(const std::string& callIdentity, const std::string& transferredToken) {
  m_callIdentity = callIdentity;
  m_transferredToken = transferredToken;
  m_invokeId = m_dispatcher.GetNextInvokeId();
  startTimer(CtAwaitSetupResponse);
}

void H4502Handler::OnReceivedCallTransferIdentify(int64_t invokeId) {
  H323EndPoint& endpoint = m_connection.GetEndPoint();
  if (m_state != CtIdle || !endpoint.OnCallTransferIdentify(m_connection)) {
    m_dispatcher.Send({RosComponent::error(invokeId, kH4501NotAvailable)});
    return;
  }
  m_callIdentity = endpoint.RegisterNewCallIdentity(m_connection.GetCallToken());
  AsnValue result(h450::CTIdentifyRes);
  result.field("callIdentity").setText(m_callIdentity);
  std::string party = withoutTransportPrefix(m_connection.GetSignallingLocalAddress());
  if (const std::string name = m_connection.GetLocalPartyName(); !name.empty()) party = name + '@' + party;
  if (!setEndpointAddress(result.field("reroutingNumber"), party)) {
    // The identity is already registered at this point, so a refusal must take it back or the
    // endpoint would keep finding this call by it.
    withdrawIdentity();
    m_dispatcher.Send({RosComponent::error(invokeId, kH4501NotAvailable)});
    return;
  }
  CTRACE(3, "H4502\tIdentity {} given to {}", m_callIdentity, m_connection.GetCallToken());
  m_dispatcher.Send({RosComponent::result(invokeId, h4502::kCallTransferIdentify, encodeContents(result))});
  m_invokeId = invokeId;
  startTimer(CtAwaitSetup);
}

void H4502Handler::OnReceivedCallTransferAbandon(int64_t invokeId) {
  if (m_state != CtAwaitSetup) {
    CTRACE(3, "H4502\tAbandon {} on {} ignored: no transfer awaits its Setup", invokeId, m_connection.GetCallToken());
    return;
  }
  CTRACE(3, "H4502\tTransfer to {} abandoned", m_connection.GetCallToken());
  toIdle();
  withdrawIdentity();
  m_connection.OnTransferAbandoned();
}

void H4502Handler::OnCallTransferTimeOut() {
  CTRACE(2, "H4502\tTransfer timer of state {} expired on {}", static_cast<int>(m_state.load()), m_connection.GetCallToken());
  // Expiry follows the far end's error path, with 1006 standing in for the code a silent Setup
  // never gave. In CtAwaitSetup it ends like an abandon, and in CtIdle it does nothing.
  switch (m_state.load()) {
    case CtAwaitIdentifyResponse: OnReceivedIdentifyReturnError(true); break;
    case CtAwaitInitiateResponse: OnReceivedInitiateReturnError(true); break;
    case CtAwaitSetupResponse: OnReceivedSetupReturnError(h4502::kEstablishmentFailure, true); break;
    case CtAwaitSetup:
      toIdle();
      withdrawIdentity();
      m_connection.OnTransferAbandoned();
      break;
    case CtIdle: break;
  }
}

void H4502Handler::OnReceivedIdentifyReturnResult(const RosComponent& result) {
  toIdle();
  const auto identify = decodeArgument(result, h450::CTIdentifyRes);
  const std::string party = identify ? partyOf(*identify->find("reroutingNumber")) : std::string();
  if (party.empty()) {
    CTRACE(2, "H4502\tIdentify result on {} without a usable rerouting address", m_connection.GetCallToken());
    return;
  }
  H323EndPoint& endpoint = m_connection.GetEndPoint();
  const std::string primaryToken = m_callToRelease;
  ConnectionLocksReleased released;
  LockedConnection primary = endpoint.FindConnectionWithLock(primaryToken);
  if (!primary) {
    CTRACE(2, "H4502\tCall {} to transfer is gone", primaryToken);
    return;
  }
  // The primary call needs this token later, to find the secondary call when its initiate is
  // answered or fails, so it is set before the transfer starts.
  primary->GetH4502Handler().SetAssociatedCallToken(m_connection.GetCallToken());
  endpoint.TransferCall(primaryToken, party, identify->find("callIdentity")->text());
}

void H4502Handler::OnReceivedInitiateReturnResult() {
  toIdle();
  CTRACE(3, "H4502\tTransfer of {} succeeded", m_connection.GetCallToken());
  {
    // OnConsultationTransferSuccess changes only the secondary call.
    const std::string secondaryToken = m_callToRelease;
    ConnectionLocksReleased released;
    if (LockedConnection secondary = m_connection.GetEndPoint().FindConnectionWithLock(secondaryToken))
      m_connection.OnConsultationTransferSuccess(*secondary);
  }
  m_connection.ClearCall(EndedByCallForwarded);
}

// The result came on the new call, but the initiate invoke it settles belongs to the transferred
// call, whose handler answers it. The 0 is not read on success.
void H4502Handler::OnReceivedSetupReturnResult() {
  toIdle();
  const std::string transferredToken = m_transferredToken;
  ConnectionLocksReleased released;
  if (LockedConnection transferred = m_connection.GetEndPoint().FindConnectionWithLock(transferredToken))
    transferred->GetH4502Handler().CompleteInitiate(true, 0);
}

void H4502Handler::OnReceivedIdentifyReturnError(bool timerExpiry) {
  if (!timerExpiry) StopTimer();
  toIdle();
}

void H4502Handler::OnReceivedInitiateReturnError(bool timerExpiry) {
  if (!timerExpiry) StopTimer();
  toIdle();
  // The transferred-to end keeps an identity for us until it hears that the transfer is off.
  const std::string secondaryToken = m_callToRelease;
  ConnectionLocksReleased released;
  // The abandon takes its id from the secondary call's dispatcher because it is sent there. The id
  // is not stored, so no step waits for an answer.
  if (LockedConnection secondary = m_connection.GetEndPoint().FindConnectionWithLock(secondaryToken))
    secondary->GetH450Dispatcher().Send(
        {RosComponent::invoke(secondary->GetH450Dispatcher().GetNextInvokeId(), h4502::kCallTransferAbandon)});
}

// toIdle comes before ClearCall so that OnCallClearing no longer finds CtAwaitSetupResponse and
// the failure is reported once.
void H4502Handler::OnReceivedSetupReturnError(int64_t errorCode, bool timerExpiry) {
  if (!timerExpiry) StopTimer();
  toIdle();
  {
    const std::string transferredToken = m_transferredToken;
    ConnectionLocksReleased released;
    if (LockedConnection transferred = m_connection.GetEndPoint().FindConnectionWithLock(transferredToken))
      transferred->HandleCallTransferFailure(errorCode);
  }
  m_connection.ClearCall(EndedByLocalUser);
}

// Takes effect once per initiate, since a zero id means nothing is pending. A failure is sent at
// once and the call goes on; a success has to be queued before ClearCall, as it leaves with the
// Release Complete that ends the call.
void H4502Handler::CompleteInitiate(bool success, int64_t errorCode) {
  if (m_invokeId == 0) return;
  if (success) {
    m_connection.SetTransferredCall();
    m_pendingInitiateReply = {RosComponent::result(m_invokeId, h4502::kCallTransferInitiate)};
    m_invokeId = 0;
    m_connection.ClearCall(EndedByCallForwarded);
    return;
  }
  m_dispatcher.Send({RosComponent::error(m_invokeId, errorCode)});
  m_invokeId = 0;
}

void H4502Handler::OnTransferSetupArrived() {
  toIdle();
  withdrawIdentity();
  m_connection.ClearCall(EndedByCallForwarded);
}

// Clearing during CtAwaitSetupResponse counts as a failed Setup, so that the transferred call's
// initiate is not left open.
void H4502Handler::OnCallClearing() {
  if (m_state == CtAwaitSetupResponse) OnReceivedSetupReturnError(h4502::kEstablishmentFailure, false);
  if (m_state == CtAwaitSetup) {
    toIdle();
    withdrawIdentity();
  }
}

void H4502Handler::startTimer(State state) {
  m_state = state;
  // The timeout index follows the timer's number, not the state's: state 1 uses 1, state 4 uses 2,
  // state 2 uses 3 and state 3 uses 4.
  const int index = state == CtAwaitIdentifyResponse ? 1 : state == CtAwaitSetup ? 2 : state == CtAwaitInitiateResponse ? 3 : 4;
  StartTimer(m_connection.GetEndPoint().GetCallTransferTimeout(index));
}

// Leaves the tokens and m_callIdentity alone, because callers still read them after going idle.
void H4502Handler::toIdle() {
  StopTimer();
  m_state = CtIdle;
  m_invokeId = 0;
}

void H4502Handler::withdrawIdentity() {
  if (m_callIdentity.empty()) return;
  m_connection.GetEndPoint().RemoveCallIdentity(m_callIdentity);
  m_callIdentity.clear();
}

}  // namespace h323
