// The connection's side of the H.450 supplementary services: the APDUs of received messages go to the
// dispatcher, those the handlers attach ride on our messages, and those sent on their own go in a Facility
// written by the signalling thread.
#include "h323stack/h323_connection.h"

#include "h323stack/h323_endpoint.h"

#include "platform/trace.h"

namespace h323 {

namespace {

// Names the messages on which handlers may attach APDUs. Every other type gives nullopt, so
// attachServiceApdus() adds nothing to a Facility, whose APDU comes from writeServiceFacility().
std::optional<H450Message> serviceMessage(Q931::MsgType type) {
  switch (type) {
    case Q931::MsgType::Setup: return H450Message::Setup;
    case Q931::MsgType::Alerting: return H450Message::Alerting;
    case Q931::MsgType::Connect: return H450Message::Connect;
    case Q931::MsgType::ReleaseComplete: return H450Message::ReleaseComplete;
    default: return std::nullopt;
  }
}

/// Appends the components as one APDU to the message's h4501SupplementaryService list.
bool appendApdu(H323SignalPDU& pdu, const std::vector<RosComponent>& components, std::string* error) {
  Octets apdu;
  // Encoding comes before the message is touched, so a failure leaves no empty entry in its list.
  if (!encodeH450(components, apdu, error)) return false;
  pdu.uuPdu().field("h4501SupplementaryService").append().setOctets(std::move(apdu));
  return true;
}

}  // namespace

// Takes ownership and destroys the handler it replaces. A null pointer is ignored, here and in the
// two setters below, because the methods that use these handlers call through them without a
// check.
void H323Connection::SetH4504Handler(std::unique_ptr<H4504Handler> handler) {
  if (handler) m_h4504 = std::move(handler);
}

void H323Connection::SetH45011Handler(std::unique_ptr<H45011Handler> handler) {
  if (handler) m_h45011 = std::move(handler);
}

void H323Connection::SetH4502Handler(std::unique_ptr<H4502Handler> handler) {
  if (handler) m_h4502 = std::move(handler);
}

void H323Connection::ConsultationTransfer(const std::string& primaryToken) { m_h4502->ConsultationTransfer(primaryToken); }

bool H323Connection::TransferCall(const std::string& remoteParty, const std::string& callIdentity) {
  return m_h4502->TransferCall(remoteParty, callIdentity);
}

void H323Connection::SetAssociatedCallToken(const std::string& token) { m_h4502->SetAssociatedCallToken(token); }

// Neither argument matters here: the arrival of the transferred call's Setup is itself the event
// the handler needs.
void H323Connection::HandleConsultationTransfer(const std::string&, H323Connection&) { m_h4502->OnTransferSetupArrived(); }

void H323Connection::HandleTransferCall(const std::string& remoteParty, const std::string& callIdentity) {
  std::string newToken;
  // A new call that cannot be started is reported at once through the same path as one that fails
  // later, so the transfer does not stay open.
  if (!m_endpoint.SetupTransfer(m_callToken, callIdentity, remoteParty, newToken))
    HandleCallTransferFailure(h4502::kEstablishmentFailure);
}

void H323Connection::HandleCallTransferFailure(int64_t errorCode) { m_h4502->CompleteInitiate(false, errorCode); }

// The success is recorded on the secondary call's handler, not on this connection's own.
void H323Connection::OnConsultationTransferSuccess(H323Connection& secondaryCall) {
  secondaryCall.GetH4502Handler().SetConsultationTransferSuccess();
}

void H323Connection::OnTransferAbandoned() {}

void H323Connection::SetIntrusionImpending() { m_h45011->SetIntrusionImpending(); }

void H323Connection::SetForcedReleaseAccepted() { m_h45011->SetForcedReleaseAccepted(); }

void H323Connection::SetIntrusionNotAuthorized() { m_h45011->SetIntrusionNotAuthorized(); }

bool H323Connection::HoldCall(bool localHold) {
  // Hold is refused until the call is established, before the handler is asked.
  if (m_state != EstablishedConnection) return false;
  return m_h4504->HoldCall(localHold);
}

bool H323Connection::RetrieveCall() { return m_h4504->RetrieveCall(); }

// Facilities are written on the signalling thread alone. A call from another thread returns before
// anything is sent, so encoding errors and dropped APDUs show up only in the trace.
void H323Connection::sendServiceApdu(std::vector<RosComponent> components) {
  if (onSignallingThread())
    writeServiceFacility(components);
  else
    post([this, components = std::move(components)] { writeServiceFacility(components); });
}

void H323Connection::serviceTimerStarted() {
  // The signal wakes the signalling thread to take note of a timer started elsewhere; when that
  // thread starts the timer itself, it is already awake.
  if (!onSignallingThread()) m_wake.signal();
}

void H323Connection::writeServiceFacility(const std::vector<RosComponent>& components) {
  // Tested here rather than in sendServiceApdu(), since the call may be released between posting
  // the task and running it.
  if (!signalConnected() || m_releaseSent || m_releaseReceived) {
    CTRACE(3, "H4501\tService APDU on {} dropped: the call has no signalling channel", m_callToken);
    return;
  }
  H323SignalPDU facility = makePDU(Q931::MsgType::Facility);
  // The Facility merely carries the APDU, so its reason claims nothing more specific.
  facility.body().field("reason").select("undefinedReason");
  std::string error;
  // Without its APDU this message would have no purpose, so a failure sends nothing at all.
  if (!appendApdu(facility, components, &error)) {
    CTRACE(1, "H4501\tCannot encode a service APDU on {}: {}", m_callToken, error);
    return;
  }
  writeSignal(facility);
}

void H323Connection::attachServiceApdus(H323SignalPDU& pdu) {
  const auto message = serviceMessage(pdu.q931().type());
  if (!message) return;
  const std::vector<RosComponent> components = m_h450.Attach(*message);
  // Returning here keeps an APDU without components out of the message.
  if (components.empty()) return;
  std::string error;
  // Unlike a Facility written for the APDU alone, this message has its own job in the call, so a
  // failure is only logged and the message is left without the APDU.
  if (!appendApdu(pdu, components, &error))
    CTRACE(1, "H4501\tCannot encode the service APDU of {} on {}: {}", pdu.q931().typeName(), m_callToken, error);
}

void H323Connection::receiveServiceApdus(const H323SignalPDU& pdu) {
  // Both tests guard the dereference: a message may lack user information altogether, or have it
  // without the h323-uu-pdu component.
  if (const AsnValue* uuPdu = pdu.hasUserInformation() ? pdu.findUuPdu() : nullptr) m_h450.HandleSignalApdus(*uuPdu);
}

}  // namespace h323
