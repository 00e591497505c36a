// call/my_endpoint_reports.cpp - The endpoint's reports of established and cleared calls to the link
// thread: one fixed-size record each, whose code tells the kind of call.
#include "call/my_endpoint.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/record_text.h"
#include "platform/trace.h"

#include <chrono>

namespace call {

namespace {

/// The registered request's button record (1300 bytes); all zero when the token is not registered.
foundation::USER_REQUEST_MSG registeredButton(const CallRequestRegistry& registry, const std::string& token) {
  foundation::USER_REQUEST_MSG request{};
  registry.GetCallRequest(token, &request.property);
  return request;
}

}  // namespace

// Fills one record, then tests the kinds of call from the most specific to the general one. Each
// branch returns after at most one post, so the order of the tests decides which code a call that
// fits several kinds gets.
void CMyEndPoint::OnConnectionEstablished(h323::H323Connection& base, const std::string& token) {
  // The cast is unchecked: every connection handed to this endpoint has to be a CMyConnection.
  auto& connection = static_cast<CMyConnection&>(base);
  // Stopped before anything else, so that the no-answer forwarding cannot fire for a call that has
  // been answered.
  connection.StopForwardNoAnswerTimer();
  connection.SetSendUserInputMode(GetSendUserInputMode());

  foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
  foundation::GetTimeStamp(&record.stamp);
  connection.FillCallPropertyData(record.callData);
  foundation::copyText(record.szToken, token);
  record.request = registeredButton(m_registry, token);
  const std::string remote = connection.GetRemoteAddress();
  // The record is captured by reference, so changes made to it before the call, such as a new
  // button reference, are part of what is posted.
  const auto post = [&](std::uint32_t code, std::string_view text) {
    foundation::copyText(record.szRemoteName, text);
    m_linkQueue.Post(code, sizeof record, &record);
  };

  const bool selfCall = connection.IsSelfCall();
  const bool answering = connection.IsAnsweringSide();
  if (connection.IsLocalRoomCall()) {
    // Only the sending leg of a room member of this terminal is reported.
    if (connection.IsMcuMember() && selfCall && !answering) post(foundation::ENDPOINT_GROUP_FOLLOW_UP, remote);
    return;
  }
  if (connection.IsConferenceInviteCall() && !selfCall && !answering) {
    const std::string_view gateway = foundation::fieldText(record.request.property.gateway);
    // This must be a copy: the gateway view points into record.request, which GetButtonReference
    // is given to fill before the text is posted.
    const std::string text = gateway.empty() ? remote : std::string(gateway);
    if (m_buttons)
      m_buttons->SetConnectionButtonReference(connection, text);
    else
      CTRACE(3, "CMyEndPoint::OnConnectionEstablished {}: no call buttons to bind", token);
    // Has to follow the binding above, so that the record carries the reference the connection has
    // just received.
    connection.GetButtonReference(record.request);
    post(foundation::ENDPOINT_ESTABLISHED_2, text);
    return;
  }
  if (connection.IsConferenceInviteCall() && !selfCall && answering) {
    // Both conditions are needed; a duplex push-to-talk call that is not a mix listening call is
    // reported like an ordinary invitation.
    const bool ptt = connection.IsDuplexPttCall() && connection.IsMixListeningCall();
    post(ptt ? foundation::ENDPOINT_ESTABLISHED_3 : foundation::ENDPOINT_ESTABLISHED_2, remote);
    return;
  }
  if (connection.IsConferenceJoinCall()) {
    // The link thread gets the address from the button record, converted by the number plan,
    // instead of the remote address.
    post(foundation::ENDPOINT_ESTABLISHED_BUSY, foundation::NumberPlan::ConvertNumber2Ip(
                                                     std::string(foundation::fieldText(record.request.property.address))));
    return;
  }
  // Only the calling side does this, and only when the switch address is a local channel. The
  // address was put into callData by FillCallPropertyData above.
  if (!answering && connection.HasSwitchAddress() &&
      foundation::IsLocalChannelAddress(foundation::fieldText(record.callData.szSwitchAddress)))
    connection.RetrieveCall();
  if (connection.UsesSecondDevices() || connection.HasSwitchAddress()) {
    // The duration limit is set only for calls on the second devices or with a switch address; a
    // plain call reaches the last post without one.
    connection.SetEnforcedDurationLimit(GetEnforcedDurationLimit());
    post(connection.IsSwitchAddressRequested() ? foundation::CONNECTION_SWITCHED
                                               : foundation::ENDPOINT_CONNECTION_ESTABLISHED,
         remote);
    return;
  }
  post(foundation::ENDPOINT_CONNECTION_ESTABLISHED, remote);
}

void CMyEndPoint::OnConnectionCleared(h323::H323Connection& base, const std::string& token) {
  auto& connection = static_cast<CMyConnection&>(base);
  foundation::CONNECTION_CLEARED_PROPERTY_MSG record{};
  connection.FillCallPropertyData(record.callData);

  std::string text = connection.GetRemoteAddress();
  // An address without a user part gets one when possible: number "205" and address "gw1" give
  // "205@gw1". The name is tried when the number is empty or not a dial string, and is skipped if
  // it already contains the address.
  if (text.find('@') == std::string::npos) {
    const std::string number = connection.GetRemotePartyNumber();
    const std::string name = connection.GetRemotePartyName();
    if (!number.empty() && foundation::IsDialString(number))
      text = number + "@" + text;
    else if (name.find(text) == std::string::npos && foundation::IsDialString(name))
      text = name + "@" + text;
  }
  // The qualified name calls the base class version directly. A call that was never connected has
  // no start time, and its duration stays 0. A call of 90 seconds gives 90000.
  if (const auto start = connection.H323Connection::GetConnectionStartTime()) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - *start);
    record.duration = static_cast<std::uint32_t>(elapsed.count());
  }
  foundation::copyText(record.szToken, token);
  foundation::copyText(record.szAddress, text);
  record.callEndReason = static_cast<std::uint32_t>(connection.GetCallEndReason());
  foundation::GetTimeStamp(&record.stamp);
  connection.GetButtonReference(record.request);
  record.bAudioPaired = connection.IsAudioPaired();
  record.bTransferred = connection.IsTransferredCall() || connection.IsSwitchedAway();
  record.bTransferring = connection.IsTransferringCall();
  record.bTransferSucceeded = connection.IsTransferSucceeded();

  // A call to a local radio channel reports the channel whose control it switched on.
  if (connection.IsLocalGroupChannelCall()) {
    const std::string station = connection.GetRadiostationIdf();
    std::string control;
    // The groups are tried from 3 down to 1 and the first one switched on decides. If the call
    // itself belongs to that group, control stays empty, the lower groups are not tried and the
    // address set above remains.
    if (connection.IsGroup3ControlOn()) {
      if (!connection.IsLocalGroup3Call()) control = foundation::Radiostation_GetControl(station);
    } else if (connection.IsGroup2ControlOn()) {
      if (!connection.IsLocalGroup2Call()) control = foundation::Radiostation_GetControlBlock2(station);
    } else if (connection.IsGroup1ControlOn() && !connection.IsLocalGroup1Call()) {
      control = foundation::Radiostation_GetControlBlock1(station);
    }
    if (!control.empty()) foundation::copyText(record.szAddress, control + "@" + connection.GetRemoteHost());
  }

  // The request leaves the registry before the report is posted, and its result selects the code.
  // Listening calls get the first code even when they were not registered. The registry is handed
  // record.request after the connection has filled it, so a registered request can replace that
  // reference.
  const bool registered = m_registry.UnregisterCallRequest(token, &record.request);
  m_linkQueue.Post(registered || connection.IsListeningCall() ? foundation::ENDPOINT_CONNECTION_CLEARED
                                                              : foundation::ENDPOINT_CONNECTION_CLEARED_2,
                   sizeof record, &record);
  // The base class handler comes last, once everything needed has been read from the connection
  // and the report has been posted.
  H323EndPoint::OnConnectionCleared(connection, token);
}

}  // namespace call
