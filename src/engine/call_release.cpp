// engine/call_release.cpp - The release of a call button: the button's call is cleared or its radio
// channel switched off. Also the loudspeaker-line (ГГС) buttons, and the refresh that binds every call
// of the engine to its button again.
#include "engine/link_thread.h"

#include "engine/end_reasons.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/station_list.h"
#include "platform/trace.h"

#include <map>
#include <vector>

namespace engine {
namespace {

using foundation::fieldText;
using foundation::RadioChannelGroups;

// The numbers in the trace show which branch of Connection_End ran and how far it got.
void Step(std::string_view step) { CTRACE(2, "Connection_End: {}", step); }

/// The address of a button request with its gateway: address "@" gateway, or the address alone.
std::string RequestAddress(const foundation::USER_REQUEST_MSG& request) {
  std::string address(fieldText(request.property.address));
  const std::string_view gateway = fieldText(request.property.gateway);
  // Without a gateway no "@" is added: address "12" with gateway "gw" gives "12@gw", alone it
  // stays "12".
  if (!gateway.empty()) address.append("@").append(gateway);
  return address;
}

}  // namespace

// Releases by kind of button: a station goes to the radio path, a radio group to its own handler,
// and other addresses are looked up among the outgoing calls, then the established ones. The
// result is 1 when a call was cleared by its token, else 0, or what the chosen handler returned.
int CLinkThread::Connection_End(const foundation::USER_REQUEST_MSG& request) {
  Step("1");
  const std::string address = FormCallAddress(request);
  Step("2");
  int result = 0;
  if (request.property.isStation != 0) {
    result = ReleaseRadiostationButton(request, address);
  } else {
    Step("3");
    // Leaves before the call-back is touched, so releasing a radio group keeps an awaited address.
    if (IsRadioGroupNumber(address)) return m_RadioGroups.RadioGroup_End(request, address) ? 1 : 0;
    m_CallBack.ForgetAwaited(address);
    std::string token;
    // Outgoing calls come first: if one address is in both sets, this release clears the outgoing
    // call and leaves the established one.
    if (m_CallSets.Outgoing().FindAddress(address, token)) {
      Step("31");
      result = ClearCallByToken(token);
      Step("32");
      StopRingInWithoutOffers();
      Step("33");
    } else if (m_CallSets.Established().FindAddress(address, token)) {
      Step("34");
      result = ClearCallByToken(token);
      Step("35");
      StopRingInWithoutOffers();
      Step("36");
    } else {
      // The address is in neither set, so the end point gets the whole request to find the call
      // itself; without an end point the result is 0.
      CTRACE(2, "Connection_End: 37 \tAddr: {}\tToken: {}", address, token);
      result = m_EndPoint ? m_EndPoint->UserClearCall(request) : 0;
      Step("38");
      StopRingInWithoutOffers();
      Step("39");
    }
  }
  Step("4");
  return result;
}

// An address that parses as a local channel is handled by switching that channel off. Anything
// else is a station reached over a radio-control call, which several buttons can share, so the
// call is cleared only with its last state.
int CLinkThread::ReleaseRadiostationButton(const foundation::USER_REQUEST_MSG& request, const std::string& address) {
  const auto& property = request.property;
  int channel = 0;
  std::string device;
  if (foundation::ParseLocalChannelAddress(address, channel, device)) {
    // A station on a radio-control device of this terminal: switch its channel off.
    if (property.isStationControl != 0) return LocalControlChannel_Switch(0, address, &request) == 1 ? 1 : 0;
    // A failed receive or transmit switch sounds the error tone and returns 0; a failed control
    // switch above returns 0 silently.
    if (property.isStationGroup1 != 0) {
      if (LocalReceiveChannel_Switch(0, address, &request, {}) == 1) return 1;
      m_ToneSignals.SignalError();
    } else if (property.isStationGroup2 != 0) {
      if (LocalTransmitChannel_Switch(0, address, &request) == 1) return 1;
      m_ToneSignals.SignalError();
    }
    return 0;
  }

  const std::string station(fieldText(property.stationId));
  if (station.empty()) return 0;
  ConnectionLock call = m_StationPtt.FindRadiostationConnection(station);
  // No connection is left to switch off, but the button must still come up, so it is reported
  // released as unreachable.
  if (!call) {
    m_ToneSignals.SignalError();
    Connection_NotifyReleased(address, &request, kEndedByUnreachable, 1, 0);
    return 0;
  }

  if (call->GetRadioControlOnCount() == 1) {
    // The last state of the station's radio-control call: the whole call goes.
    const std::string remote = call->GetRemoteAddress();
    // The remote address is copied first, then the lock is given up before ClearCallByToken looks
    // for the same connection again.
    call.reset();
    std::string token;
    if (!m_CallSets.Radio().FindAddress(remote, token)) return 0;
    const int result = ClearCallByToken(token);
    Connection_NotifyReleased(address, nullptr, kEngineReport, 1, 0);
    if (RadioChannelGroups::IsRemoteGroup3Address(address)) PostStationText(foundation::RADIOSTATION_UP, station);
    return result;
  }

  if (!call->IsLocalGroup3Call() && !call->IsLocalGroup1Call() && !call->IsLocalGroup2Call()) return 0;
  // Other states stay on: only the state of this button's group is switched off.
  if (RadioChannelGroups::IsRemoteGroup3Address(address)) {
    // The off state is sent while the connection is locked; the lock is then dropped before the
    // headset, statistics and window are dealt with.
    call->SendRadioControlState11(false);
    call.reset();
    if (m_Ports.usbMonitor) m_Ports.usbMonitor->ForceHeadset1Ptt(false);
    // The radio load is shared by all stations, so it closes only when no group 3 control is on
    // and no channel is left in TransmitDocumenting.
    if (m_LoadStatistics.IsRadioLoadOpen() && !IsAnyGroup3ControlOn() &&
        m_Routes.IsEmpty(RouteSet::TransmitDocumenting))
      m_LoadStatistics.CloseRadioLoad(station + ":ПРД");
    Connection_NotifyReleased(address, &request, 0, 1, 0);
    PostStationText(foundation::RADIOSTATION_UP, station);
  } else if (RadioChannelGroups::IsRemoteGroup1Address(address)) {
    call->SendRadioControlState01(false);
    call.reset();
    Connection_NotifyReleased(address, &request, 0, 1, 0);
  } else if (RadioChannelGroups::IsRemoteGroup2Address(address)) {
    call->SendRadioControlState06(false);
    call.reset();
    Connection_NotifyReleased(address, &request, 0, 1, 0);
  }
  // The call itself goes on with its other states, hence 0 even though the button was reported
  // released.
  return 0;
}

int CLinkThread::ClearCallByToken(const std::string& token) {
  return m_EndPoint && m_EndPoint->ClearCall(token, kEndedByLocalUser) ? 1 : 0;
}

void CLinkThread::StopRingInWithoutOffers() {
  // Another offer may still be ringing, so clearing one call silences the sound only when no
  // incoming call is left.
  if (m_CallSets.Incoming().IsEmpty()) m_ToneSignals.StopRingInSound();
}

// Returns 0 for an empty token, a lost connection or a call whose button is not found. In the last
// case `reference` and `data` are already filled.
std::uint32_t CLinkThread::FindButtonForCall(const std::string& token, foundation::USER_REQUEST_MSG& reference,
                                             foundation::CALL_PROPERTY_DATA& data) {
  if (token.empty() || !m_EndPoint) return 0;
  ConnectionLock call = m_EndPoint->FindConnection(token);
  if (!call) return 0;
  // Copied under the lock: the connection may go away as soon as it is released.
  call->GetButtonReference(reference);
  call->FillCallPropertyData(data);
  // The lock is dropped before the main window is asked, so the connection is not held during that
  // call.
  call.reset();
  return m_Ports.mainWindow.Button_FindByAddress(RequestAddress(reference));
}

void CLinkThread::RefreshCallState() {
  struct Pass {
    foundation::CCallTokenQueue& calls;
    std::uint32_t code;
  };
  // Held and listening calls are announced as established; the window gets only three codes from
  // this table.
  const Pass passes[] = {
      {m_CallSets.Established(), foundation::CONNECTION_ESTABLISHED},
      {m_CallSets.Held(), foundation::CONNECTION_ESTABLISHED},
      {m_CallSets.Incoming(), foundation::CONNECTION_INCOMING},
      {m_CallSets.Outgoing(), foundation::CONNECTION_OUTGOING},
      {m_CallSets.OutgoingListening(), foundation::CONNECTION_ESTABLISHED},
  };
  for (const Pass& pass : passes) {
    const int count = pass.calls.GetCount();
    for (int i = 0; i < count; ++i) {
      std::string token, address;
      if (!pass.calls.GetToken(token, i)) continue;
      pass.calls.Find(token, address);
      // Of the two legs of a line call, the leg on the line's far side is the button's call.
      std::string pair, pairAddress;
      // If leg A is on a local channel and its pair B is not, the visit to A switches to B, and a
      // visit to B keeps B. Both visits therefore refresh the same button's call.
      if (pass.calls.FindPair(token, pair) && pass.calls.Find(pair, pairAddress) &&
          foundation::IsLocalChannelAddress(address) && !foundation::IsLocalChannelAddress(pairAddress))
        token = pair;
      RefreshCall(token, address, pass.code);
    }
  }
  RefreshLocalRadioChannels();
}

// Binds one call to the button that now carries its address, then announces it again to the window
// and the notify thread. A call whose button cannot be found or read is cleared instead.
void CLinkThread::RefreshCall(const std::string& token, const std::string& address, std::uint32_t code) {
  foundation::USER_REQUEST_MSG reference{};
  foundation::CALL_PROPERTY_DATA data{};
  const std::uint32_t button = FindButtonForCall(token, reference, data);
  if (button == 0) {
    CTRACE(3, "RefreshCallState: no button for the call {} of {}: cleared", token, address);
    ClearCallByToken(token);
    return;
  }
  foundation::USER_REQUEST_MSG request{};
  if (!m_Ports.mainWindow.Button_GetProperty(button, request.property)) {
    CTRACE(3, "RefreshCallState: the button of the call {} of {} is gone: cleared", token, address);
    ClearCallByToken(token);
    return;
  }
  // The end point needs no null check: a button other than 0 means FindButtonForCall has already
  // used it. The lock ends with this statement, before UpdateButtonReference runs.
  if (ConnectionLock call = m_EndPoint->FindConnection(token)) call->SetButtonReference(request);
  m_EndPoint->UpdateButtonReference(token, request);

  // Each code has its own record type, so the code chosen in RefreshCallState decides what is
  // sent.
  if (code == foundation::CONNECTION_OUTGOING) {
    PostToWindow(code, sizeof request, &request);
  } else if (code == foundation::CONNECTION_INCOMING) {
    foundation::INCOMING_CALL_PROPERTY_MSG record{};
    foundation::copyText(record.szToken, token);
    foundation::copyText(record.szAddress, address);
    record.callData = data;
    foundation::GetTimeStamp(&record.stamp);
    PostToWindow(code, sizeof record, &record);
  } else {
    foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
    foundation::copyText(record.szRemoteName, address);
    record.callData = data;
    foundation::GetTimeStamp(&record.stamp);
    PostToWindow(code, sizeof record, &record);
  }
  PostToNotify(foundation::NOTIFY_UPDATE_HOST_STATE, static_cast<std::uint32_t>(address.size() + 1), address.c_str());
}

// A channel that still has a button gets a simulated press of it; one without a button is switched
// off directly, with no request to report on.
void CLinkThread::RefreshLocalRadioChannels() {
  // Snapshots: switching a channel off changes the map being walked.
  const RouteMap receive = m_Routes.Snapshot(RouteSet::ReceiveDocumenting);
  for (const auto& [route, channel] : receive) {
    if (const std::uint32_t button = m_Ports.mainWindow.Button_FindByAddress(channel))
      m_Ports.mainWindow.Button_SimulatePress(button, 1);
    else
      LocalReceiveChannel_Switch(0, channel, nullptr, route);
  }
  // Taken only after the receive pass, so it reflects any change that pass made to the routes.
  const RouteMap transmit = m_Routes.Snapshot(RouteSet::Channel);
  for (const auto& [route, channel] : transmit) {
    if (const std::uint32_t button = m_Ports.mainWindow.Button_FindByAddress(channel))
      m_Ports.mainWindow.Button_SimulatePress(button, 1);
    else
      LocalTransmitChannel_Switch(0, channel, nullptr);
  }
  // The control channels are filed in the same set that keeps the radio load open in
  // ReleaseRadiostationButton.
  const RouteMap control = m_Routes.Snapshot(RouteSet::TransmitDocumenting);
  for (const auto& [route, channel] : control) {
    if (const std::uint32_t button = m_Ports.mainWindow.Button_FindByAddress(channel))
      m_Ports.mainWindow.Button_SimulatePress(button, 1);
    else
      LocalControlChannel_Switch(0, channel, nullptr);
  }
}

void CLinkThread::GgsButton_Press(const foundation::USER_REQUEST_MSG& request) {
  if (request.property.isStation == 0) {
    StartBusySound();
    return;
  }
  const std::string station(fieldText(request.property.stationId));
  const int priority = foundation::Radiostation_GetPriority(station);
  // Priority 0 blocks the station without asking the notify port. Only the low byte is passed on:
  // 0x102 is asked as 2.
  if (priority != 0 && m_Ports.notify.IsRadiostationFree(station, static_cast<std::uint8_t>(priority & 0xFF))) {
    m_TestModeLine.TimingStart();
    Connection_Begin(request, {});
    return;
  }
  m_ToneSignals.StartSwitchBlockedSound();
}

void CLinkThread::GgsButton_Release(const foundation::USER_REQUEST_MSG& request) {
  const std::string address = RequestAddress(request);
  // Ends the blocked sound that GgsButton_Press may have started, for group 3 addresses only; no
  // call is cleared here.
  if (RadioChannelGroups::IsLocalGroup3Address(address) || RadioChannelGroups::IsRemoteGroup3Address(address))
    m_ToneSignals.StopSwitchBlockedSound();
}

}  // namespace engine
