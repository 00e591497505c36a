// Admission of a call by the endpoint's gatekeeper before it is placed or answered, and the disengage
// that tells the gatekeeper the call has ended.
#include "h323stack/h323_connection.h"

#include "h323stack/h323_endpoint.h"
#include "h323stack/h323_gatekeeper.h"
#include "h323stack/pdu_fields.h"
#include "platform/trace.h"

#include <fmt/format.h>

namespace h323 {

namespace {

std::optional<IpEndpoint> endpointOf(std::string_view text, uint16_t port = 0) {
  if (text.starts_with("ip$")) text.remove_prefix(3);
  const auto address = platform::SocketAddress::parse(text, port);
  if (!address) return std::nullopt;
  return IpEndpoint{{static_cast<uint8_t>(address->ip >> 24), static_cast<uint8_t>(address->ip >> 16),
                     static_cast<uint8_t>(address->ip >> 8), static_cast<uint8_t>(address->ip)},
                    address->port};
}

/// What admission and disengage both say of a call.
H323Gatekeeper::CallInfo callInfo(const std::string& token, bool answering, unsigned callReference,
                                  const Guid& callIdentifier, const Guid& conferenceID) {
  H323Gatekeeper::CallInfo call;
  call.token = token;
  call.answering = answering;
  call.callReference = callReference;
  call.callIdentifier = callIdentifier;
  call.conferenceID = conferenceID;
  return call;
}

}  // namespace

// Returns true when the call may go on. On false ClearCall has already been given the reason, so
// callers just return. Without a registered gatekeeper the call passes unless the endpoint
// requires one.
bool H323Connection::admitCall() {
  auto gatekeeper = m_endpoint.GetGatekeeper();
  if (!gatekeeper || !gatekeeper->IsRegistered()) {
    if (!m_endpoint.IsGatekeeperRequired()) return true;
    CTRACE(2, "H323\tCall {} refused: a gatekeeper is required and none has us registered", m_callToken);
    ClearCall(EndedByGatekeeper);
    return false;
  }
  H323Gatekeeper::CallInfo call =
      callInfo(m_callToken, m_answeringCall, m_callReference, m_callIdentifier, m_conferenceID);
  // This is a pointer to the live flag, not a copy, so a clear requested during the admission
  // request shows through it.
  call.abandoned = &m_clearRequested;
  call.destinationAlias = GetDestinationAlias();
  if (m_answeringCall) {
    for (const auto& [kind, alias] : aliasList(bodyField(m_setupPDU, "sourceAddress"))) call.sourceAliases.push_back(alias);
    call.sourceAddress = endpointOf(GetSignallingRemoteAddress());
  } else {
    call.destinationAddress = endpointOf(m_remoteHost, m_remotePort);
    call.sourceAliases = m_endpoint.GetAliasNames();
  }
  const H323Gatekeeper::Admission admission = gatekeeper->AdmissionRequest(call);
  if (!admission.admitted) {
    CTRACE(2, "H323\tGatekeeper did not admit call {}", m_callToken);
    ClearCall(admission.reason);
    return false;
  }
  // Holding the gatekeeper marks that a disengage is owed, and to whom, even if the endpoint's
  // gatekeeper changes during the call.
  m_admittedBy = std::move(gatekeeper);
  if (!m_answeringCall && admission.destination) {
    const IpEndpoint& to = *admission.destination;
    m_remoteHost = fmt::format("{}.{}.{}.{}", to.ip[0], to.ip[1], to.ip[2], to.ip[3]);
    m_remotePort = to.port;
    const std::string alias = GetDestinationAlias();
    std::lock_guard guard(m_partyMutex);
    const std::string transport = "ip$" + m_remoteHost + ':' + std::to_string(m_remotePort);
    m_remotePartyAddress = alias.empty() ? transport : alias + '@' + transport;
  }
  return true;
}

// Does nothing for a call that was not admitted, and the reset makes a second call harmless.
void H323Connection::disengageCall() {
  if (!m_admittedBy) return;
  m_admittedBy->DisengageRequest(
      callInfo(m_callToken, m_answeringCall, m_callReference, m_callIdentifier, m_conferenceID), m_answeringCall);
  m_admittedBy.reset();
}

}  // namespace h323
