// call/my_connection_setup.cpp - Call set-up and answer at the connection: the dialled number and call
// address of a Setup, the call kinds carried in its call data record, its conference goal, the switch
// address of a Connect, call progress reports, and the predicates that recognise a call to this terminal.
#include "call/call_property_data.h"
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/record_text.h"
#include "h323stack/h225_fields.h"
#include "platform/trace.h"

namespace call {

namespace {

using foundation::CALL_PROPERTY_DATA;

/// The destination aliases of a Setup with the kind of each.
std::vector<std::pair<std::string, std::string>> destinationAliases(const h323::H323SignalPDU& setup) {
  std::vector<std::pair<std::string, std::string>> aliases;
  const h323::AsnValue* body = setup.body("setup");
  const h323::AsnValue* list = body ? body->find("destinationAddress") : nullptr;
  // Without a destination list the result is empty, and readDialledNumbers then has only the
  // called-party number to go by.
  if (!list) return aliases;
  // An alias whose text can't be read is kept with an empty text, so a user of the list has to
  // check the text and not just the size.
  for (const h323::AsnValue& alias : list->elements())
    aliases.emplace_back(std::string(alias.choiceName()), h323::aliasText(alias).value_or(""));
  return aliases;
}

// Gives an empty string when the Setup carries no called-party number; readDialledNumbers takes
// that as its cue to fall back on the aliases.
std::string calledNumber(const h323::H323SignalPDU& setup) {
  const auto called = setup.q931().calledPartyNumber();
  return called ? called->digits : std::string();
}

/// The host part of "ip$host:port": the text before the ":".
std::string hostPart(const std::string& address) { return address.substr(0, address.find(':')); }

}  // namespace

// Fills the room and the call address from the same number, but with different fallbacks. With the
// called number "12" both become "12". With no number and the aliases ("h323_ID", "desk") and
// ("dialledDigits", "12"), the placing side gets the room "desk", its first non-empty alias, and
// the call address "12", because dialled digits go first there.
void CMyConnection::readDialledNumbers(const h323::H323SignalPDU& setupPDU, bool answering) {
  const auto aliases = destinationAliases(setupPDU);
  m_strRoom = calledNumber(setupPDU);
  if (m_strRoom.empty()) {
    // The answering side takes only a dial string (a channel address of a device is no room).
    for (const auto& [kind, text] : aliases) {
      if (text.empty() || (answering && !foundation::IsDialString(text))) continue;
      m_strRoom = text;
      break;
    }
  }
  m_strCallAddress = calledNumber(setupPDU);
  // A transferred call without a called number keeps an empty call address; the aliases are not
  // consulted for it.
  if (m_strCallAddress.empty() && !IsTransferredCall()) {
    // The emptiness test inside the loop lets the first non-empty dialled-digits alias win. Later
    // ones do not overwrite it.
    for (const auto& [kind, text] : aliases)
      if (kind == "dialledDigits" && m_strCallAddress.empty()) m_strCallAddress = text;
    if (m_strCallAddress.empty() && !aliases.empty()) m_strCallAddress = aliases.front().second;
  }
}

void CMyConnection::writeRequestedKinds(h323::H323SignalPDU& setupPDU) {
  // Each requested kind is written into the Setup's record and is then in force.
  const CallKinds& requested = m_requestedKinds;
  // The pointer to member lets one helper serve both the plain flags and the optional texts. An
  // optional counts as requested as soon as it holds a value, even an empty text. A kind that was
  // not requested is left alone both in the record and in m_kinds.
  const auto mark = [&](auto CallKinds::*kind, const std::function<void(CALL_PROPERTY_DATA&)>& write) {
    if (!(requested.*kind)) return;
    EditWireRecord(setupPDU, write);
    m_kinds.*kind = requested.*kind;
  };
  mark(&CallKinds::mixListeningCall, [](CALL_PROPERTY_DATA& r) { r.bMixListeningCall = 1; });
  mark(&CallKinds::simplexCall, [](CALL_PROPERTY_DATA& r) { r.bSimplexCall = 1; });
  mark(&CallKinds::duplexPttCall, [](CALL_PROPERTY_DATA& r) { r.bDuplexPttCall = 1; });
  mark(&CallKinds::listeningCall, [](CALL_PROPERTY_DATA& r) { r.bListeningCall = 1; });
  // The text can be dereferenced in this and the following writers because mark calls them only
  // after finding the optional set.
  mark(&CallKinds::callDataText, [&](CALL_PROPERTY_DATA& r) {
    r.bCallDataText = 1;
    SetWireText(r.szCallDataText, *requested.callDataText);
  });
  mark(&CallKinds::lineAddress, [&](CALL_PROPERTY_DATA& r) {
    r.bLineCall = 1;
    SetWireText(r.szLineAddress, *requested.lineAddress);
  });
  mark(&CallKinds::ggsLineAddress, [&](CALL_PROPERTY_DATA& r) {
    r.bGgsLineCall = 1;
    SetWireText(r.szGgsLineAddress, *requested.ggsLineAddress);
    // An invite carries its room in the switch-address field, its flag left as it was.
    if (m_bConferenceInvite) SetWireText(r.szSwitchAddress, m_strRequestedRoom);
  });
  // This has to stay after the intercom-line kind: both write szSwitchAddress, and a requested
  // switch address must replace an invite's room there. The set flag tells readCallKinds which of
  // the two the field holds.
  mark(&CallKinds::switchAddress, [&](CALL_PROPERTY_DATA& r) {
    r.bSwitchAddress = 1;
    SetWireText(r.szSwitchAddress, *requested.switchAddress);
  });
}

// The answering side's counterpart of writeRequestedKinds. A Setup without a record leaves every
// kind as it was. With one, the four plain flags are overwritten, while a text is replaced only if
// its own flag is set.
void CMyConnection::readCallKinds(const h323::H323SignalPDU& setupPDU) {
  const auto record = ReadWireRecord(setupPDU);
  if (!record) return;
  m_kinds.mixListeningCall = record->bMixListeningCall != 0;
  m_kinds.simplexCall = record->bSimplexCall != 0;
  m_kinds.duplexPttCall = record->bDuplexPttCall != 0;
  m_kinds.listeningCall = record->bListeningCall != 0;
  if (record->bCallDataText != 0) m_kinds.callDataText = WireText(record->szCallDataText);
  // A line or intercom-line call without a switch address names its room in the switch-address field.
  const auto roomOfLine = [&] {
    // With the flag set, the field belongs to the switch address and must not be taken for a room.
    if (record->bSwitchAddress == 0) m_strRequestedRoom = WireText(record->szSwitchAddress);
  };
  if (record->bLineCall != 0) {
    m_kinds.lineAddress = WireText(record->szLineAddress);
    roomOfLine();
  }
  if (record->bGgsLineCall != 0) {
    m_kinds.ggsLineAddress = WireText(record->szGgsLineAddress);
    roomOfLine();
  }
  if (record->bSwitchAddress != 0) m_kinds.switchAddress = WireText(record->szSwitchAddress);
}

// Chooses the goal and, with it, the room the call belongs to. The cases are tried in order: a
// room call to this terminal itself, an invite, a join, then an ordinary call. A false result
// makes OnSendSignalSetup fail. The room must already have been read, since IsLocalRoomCall
// depends on it.
bool CMyConnection::chooseConferenceGoal(h323::H323SignalPDU& setupPDU) {
  h323::AsnValue& goal = setupPDU.body().field("conferenceGoal");
  const std::string token = GetCallToken();
  if (IsLocalRoomCall() && IsSelfCall() && IsSignallingToSelf()) {
    m_bMcuMember = m_bConferenceCreate = true;
    goal.select("create");
    m_endpoint.McuAddMember(m_strRoom, token);
    return true;
  }
  if (m_bConferenceInvite) {
    // An invite to a local control channel only takes over the name of a room that exists; the
    // call is not added as a member here. If there is no such room, the goal and m_strRoom stay
    // unchanged and the Setup still goes ahead.
    if (foundation::IsLocalGgsControl(m_strRoom)) {
      const std::string room = m_strRequestedRoom.empty() ? m_endpoint.GetDefaultRoomName() : m_strRequestedRoom;
      if (m_endpoint.McuIsContainsRoom(room)) {
        m_bRoomExists = true;
        goal.select("invite");
        m_strRoom = room;
      }
      return true;
    }
    // The dialled text already names the room here, so it is kept. m_bRoomExists stands in for the
    // lookup when the room is known by other means.
    if (m_endpoint.McuIsContainsRoom(m_strRoom) || m_bRoomExists) {
      goal.select("invite");
      if (!m_endpoint.McuAddMember(m_strRoom, token)) {
        CTRACE(5, "Exit - 1 - OnSendSignalSetup");
        return false;
      }
      return true;
    }
    std::string user, host;
    // Only whether the address splits matters here. The dialled text is then replaced as the room
    // by the requested or default room.
    if (!foundation::SplitAddress(GetRemoteAddress(), user, host)) {
      CTRACE(5, "Exit - 3 - OnSendSignalSetup");
      return false;
    }
    m_strRoom = m_strRequestedRoom.empty() ? m_endpoint.GetDefaultRoomName() : m_strRequestedRoom;
    goal.select("invite");
    if (!m_endpoint.McuAddMember(m_strRoom, token)) {
      CTRACE(5, "Exit - 2 - OnSendSignalSetup");
      return false;
    }
    return true;
  }
  if (m_bConferenceJoin) {
    goal.select("join");
    return true;
  }
  goal.select("create");
  // An ordinary call must not keep its dialled number as a room: with an empty room,
  // IsLocalRoomCall and IsSelfInviteCall both answer false.
  m_strRoom.clear();
  return true;
}

bool CMyConnection::OnSendSignalSetup(h323::H323SignalPDU& setupPDU) {
  CTRACE(5, "Enter - OnSendSignalSetup");
  m_bAnsweringSide = false;
  // The group tests below work on the call address that this reads, and the goal is chosen from
  // the room, so it comes first.
  readDialledNumbers(setupPDU, false);
  m_localGroupCall[0] = foundation::CRadiostationCfg::IsLocalGroup1Address(m_strCallAddress);
  m_localGroupCall[1] = foundation::CRadiostationCfg::IsLocalGroup2Address(m_strCallAddress);
  m_localGroupCall[2] = foundation::CRadiostationCfg::IsLocalGroup3Address(m_strCallAddress);
  if (IsLocalGroupChannelCall()) {
    m_strRadiostationIdf = foundation::Radiostation_GetIdfOnNumber(m_strCallAddress);
    // The dialled group counts as already keyed. If group 3 was dialled,
    // SendRadioControlState11(true) finds no change and sends nothing, and the first string to go
    // out is the "off" one.
    m_groupControlOn = m_localGroupCall;
  }
  writeRequestedKinds(setupPDU);
  if (!chooseConferenceGoal(setupPDU)) return false;
  CTRACE(5, "Exit - OnSendSignalSetup");
  return true;
}

h323::H323Connection::AnswerCallResponse CMyConnection::OnAnswerCall(const std::string& callerName,
                                                                     const h323::H323SignalPDU& setupPDU,
                                                                     h323::H323SignalPDU& connectPDU) {
  m_bAnsweringSide = true;
  // This is tested before the Setup is read, so a refused call takes over no numbers, kinds or
  // conference flags.
  if (m_endpoint.GetAudioCapabilities().empty()) {
    CTRACE(2, "CMyConnection::OnAnswerCall {}: no audio codec is enabled; the call is refused", GetCallToken());
    return AnswerCallDenied;
  }
  readDialledNumbers(setupPDU, true);
  readCallKinds(setupPDU);
  if (const h323::AsnValue* body = setupPDU.body("setup")) {
    if (const h323::AsnValue* goal = body->find("conferenceGoal")) {
      // "create" marks a conference only when both ends of the signalling are this terminal; from
      // another host it is the goal of an ordinary call.
      if (goal->is("create"))
        m_bConferenceCreate = IsSignallingToSelf();
      else if (goal->is("join"))
        m_bConferenceJoin = true;
      else if (goal->is("invite"))
        m_bConferenceInvite = true;
    }
  }
  // A call from a local "ggs control" channel is a GGS line call; a text it already has stays.
  if (foundation::IsLocalGgsControl(GetRemotePartyAddress()) && !m_kinds.ggsLineAddress)
    m_kinds.ggsLineAddress = m_requestedKinds.ggsLineAddress.value_or("");
  // The endpoint gives the actual answer, and it gets the connection with its room, kinds and
  // conference flags already filled in.
  return m_endpoint.OnAnswerCall(*this, callerName, setupPDU, connectPDU);
}

bool CMyConnection::OnReceivedSignalConnect(const h323::H323SignalPDU& pdu) {
  // Here the Connect has the last word: without a record, or with the flag clear, even a switch
  // address requested in the Setup is dropped. A call on the second devices keeps the one it has.
  if (!m_bUseSecondDevices) {
    const auto record = ReadWireRecord(pdu);
    if (record && record->bSwitchAddress != 0)
      m_kinds.switchAddress = WireText(record->szSwitchAddress);
    else
      m_kinds.switchAddress.reset();
  }
  return H323Connection::OnReceivedSignalConnect(pdu);
}

bool CMyConnection::OnReceivedCallProceeding(const h323::H323SignalPDU& pdu) {
  foundation::CALL_PROGRESS_PROPERTY_MSG progress{};
  foundation::GetTimeStamp(&progress.stamp);
  // The button reference travels with the token so that the receiver can match the report to the
  // request that placed the call.
  progress.request = m_buttonReference;
  foundation::copyText(progress.szToken, GetCallToken());
  m_linkQueue.Post(foundation::CONNECTION_PROGRESS, sizeof progress, &progress);
  return H323Connection::OnReceivedCallProceeding(pdu);
}

// ----- Calls of this terminal to itself. A call placed here has the token "ip$localhost/N", the same
// call received "ip$host:port/N": both legs end in the same reference part.

namespace {
/// The call-reference part of a token: after the "/" (after the ":" without one; the whole token
/// without either).
std::string referenceOf(const std::string& token) {
  // The slash is looked for first so that a port is not taken for the reference: "ip$host:5000/7"
  // and "ip$localhost/7" both give "7", while "ip$host:5000" gives "5000".
  if (const auto slash = token.find('/'); slash != std::string::npos) return token.substr(slash + 1);
  const auto colon = token.find(':');
  return colon != std::string::npos ? token.substr(colon + 1) : token;
}
}  // namespace

std::string CMyConnection::referencePart() const { return referenceOf(GetCallToken()); }

bool CMyConnection::otherLegExists() const {
  const std::string token = GetCallToken();
  // A token without a port has the form of a call placed here and counts as having another leg
  // without a search.
  if (token.find(':') == std::string::npos) return true;
  const std::string reference = referencePart();
  for (const std::string& other : m_endpoint.H323EndPoint::GetAllConnections())
    if (other != token && referenceOf(other) == reference) return true;
  return false;
}

bool CMyConnection::IsSignallingToSelf() const {
  const std::string local = hostPart(GetSignallingLocalAddress());
  const std::string remote = hostPart(GetSignallingRemoteAddress());
  // Only the hosts are compared, as the ports of the two ends can differ. The emptiness test keeps
  // two unknown addresses from passing as equal.
  return !local.empty() && local == remote;
}

// Both tests are needed: a call from another host can carry the same reference number as an
// unrelated call here, and the host comparison rules that out.
bool CMyConnection::IsSelfCall() const { return otherLegExists() && IsSignallingToSelf(); }

bool CMyConnection::IsLocalRoomCall() const {
  const std::string remote = GetRemoteAddress();
  std::string user, host, address = remote;
  // A remote address without a user part is completed with the room: room "100" and remote "host"
  // are tested as "100@host".
  if (!foundation::SplitAddress(remote, user, host)) {
    user = m_strRoom;
    address = m_strRoom + "@" + remote;
    host = remote;
  }
  if (m_strRoom.empty() || foundation::IsLocalChannelAddress(address)) return false;
  return foundation::IsDialString(user) && foundation::IsHostAddress(host);
}

bool CMyConnection::IsSelfInviteCall() const {
  // The leg that opened the room has m_bMcuMember set and is excluded, which leaves the invited
  // leg of a line or intercom-line call.
  return !m_strRoom.empty() && !m_bMcuMember &&
         !foundation::IsLocalChannelAddress(m_strRoom + "@" + foundation::GetHostAddressString()) && IsSelfCall() &&
         (IsGgsLineCall() || IsLineCall()) && m_bConferenceInvite;
}

// Unlike otherLegExists, this searches for tokens of either form and returns an empty string when
// no other call has the same reference. The call's own token must be skipped, as it would match
// itself.
std::string CMyConnection::partnerToken() const {
  const std::string token = GetCallToken();
  const std::string reference = referencePart();
  for (const std::string& other : m_endpoint.H323EndPoint::GetAllConnections())
    if (other != token && referenceOf(other) == reference) return other;
  return {};
}

CMyConnection* CMyConnection::FindSelfCallPartner() const {
  const std::string other = partnerToken();
  return other.empty() ? nullptr : m_endpoint.findMyConnection(other);
}

std::string CMyConnection::GetPairDestination() const {
  CTRACE(5, "Enter - GetPairDestination");
  const std::string other = partnerToken();
  if (other.empty()) {
    CTRACE(5, "Exit - GetPairDestination - 1");
    return {};
  }
  // The partner's party address is read under the stack's own lock; its connection lock is not needed.
  const auto partner = m_endpoint.FindConnectionWithoutLocks(other);
  // The partner can be cleared between the listing of the tokens and this lookup, so a found token
  // does not guarantee a connection.
  if (!partner) {
    CTRACE(5, "Exit - GetPairDestination - 2");
    return {};
  }
  // "alias@ip$host:port" or "ip$host:port": the port and the transport prefix go, an alias stays.
  std::string destination = partner->GetRemotePartyAddress();
  // Without a ":" find returns npos, on which erase would throw; limited to the length, it removes
  // nothing. "desk@ip$host:5000" becomes "desk@ip$host" here and "desk@host" after the next step.
  destination.erase(std::min(destination.find(':'), destination.size()));
  if (const auto prefix = destination.find("ip$"); prefix != std::string::npos) destination.erase(prefix, 3);
  CTRACE(5, "Exit - GetPairDestination - 3");
  return destination;
}

}  // namespace call
