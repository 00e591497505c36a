// engine/call_setup.cpp - Connection_Begin: a press of a call button becomes an answered, retrieved or new
// call, a radio-station channel switch or a radio-group call, with its reports to the main window and the
// notify thread, the ring-back, and every refusal reported as a released connection.
#include "engine/link_thread.h"

#include "engine/end_reasons.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "platform/trace.h"

#include <utility>

namespace engine {
namespace {

using foundation::fieldText;
using foundation::RadioChannelGroups;

/// Radio-control groups of a station's channels: receive, transmit, control.
constexpr int kReceiveGroup = 1;
constexpr int kTransmitGroup = 2;
constexpr int kControlGroup = 3;

// The numbers mark places in the code, not a count of steps: 171 to 177 lie between 17 and 18, and
// 24 closes both the station path and the ordinary one.
void Step(int step) { CTRACE(2, "Connection_Begin - {}", step); }

bool IsSimplex(const foundation::USER_REQUEST_MSG& request) { return request.property.simplex != 0; }

/// The group of a remote station channel address (control first, as the set-up tests it); 0 for others.
int RemoteGroupOf(const std::string& address) {
  if (RadioChannelGroups::IsRemoteGroup3Address(address)) return kControlGroup;
  if (RadioChannelGroups::IsRemoteGroup1Address(address)) return kReceiveGroup;
  if (RadioChannelGroups::IsRemoteGroup2Address(address)) return kTransmitGroup;
  return 0;
}

}  // namespace

// A gateway bypasses the number plan: "12" with gateway "gw" becomes "12@gw". Without one the
// number is converted, and a number the plan gives nothing for is used as it was dialled.
std::string CLinkSettings::FormCallAddress(const foundation::USER_REQUEST_MSG& request) {
  const std::string address(fieldText(request.property.address));
  const std::string_view gateway = fieldText(request.property.gateway);
  if (!gateway.empty()) return address + "@" + std::string(gateway);
  std::string converted = foundation::NumberPlan::ConvertNumber2Ip(address);
  return converted.empty() ? address : converted;
}

// Only the form is tested: a dial string as the user part and a host address as the host part. The
// host is not compared with this terminal's own.
bool CLinkThread::IsLocalDialAddress(const std::string& address) {
  std::string user, host;
  return foundation::SplitAddress(address, user, host) && foundation::IsHostAddress(host) &&
         foundation::IsDialString(user);
}

// The order of the tests decides what a press means: station button, bare host, radio group, call
// already running, held call, ringing call, chosen offered call, and last a new call. Zero is not
// the same as failure, since answering a ringing call or retrieving a held one also returns 0.
int CLinkThread::Connection_Begin(const foundation::USER_REQUEST_MSG& request, const ConnectionBeginOptions& options) {
  Step(1);
  // Station buttons leave before the checks below, so neither the bare host refusal nor the search
  // for a running call applies to them.
  if (request.property.isStation != 0) {
    const int result = BeginRadiostationButton(request, FormCallAddress(request));
    Step(24);
    return result;
  }

  Step(2);
  const std::string address = FormCallAddress(request);
  // The test is made on the formed address, so what the number plan returned is checked as well as
  // what was dialled.
  if (foundation::IsHostAddress(address)) {
    Connection_NotifyReleased(address, &request, kEndedByUnreachable, 1, 0);
    m_ToneSignals.SignalError();
    return 0;
  }
  if (IsRadioGroupNumber(address)) return m_RadioGroups.RadioGroup_Begin(request, address) ? 1 : 0;

  std::string token;
  // A call to this address is already under way, so it is left as it is and only the error tone
  // sounds. Held and incoming calls are not searched here, because the press may be meant to
  // retrieve or answer them.
  if (m_CallSets.FindAddressIn({CallSet::Outgoing, CallSet::Established}, address, token)) {
    m_ToneSignals.SignalError();
    return 0;
  }

  int result = 0;
  // This state only looks for a held call: when none is found, the press does not go on to answer
  // or place one.
  if (request.property.state == 5) {
    result = TakeBackHeldCall(request, address);
  } else {
    Step(8);
    std::string offeredAddress;
    // The address is tried before `options.token`, so a ringing call from the pressed address wins
    // over the chosen one.
    if (m_CallSets.Incoming().FindAddress(address, token)) {
      // The press answers the ringing call of this address.
      Step(9);
      PutCurrentCallAwayToAnswer(request, address);
      Step(10);
      if (m_EndPoint && m_EndPoint->AnswerCall(token, &request) != 0) {
        Step(11);
      } else if (!m_EndPoint || !m_EndPoint->HasConnection(token)) {
        if (m_EndPoint) m_EndPoint->ClearCall(token, kEndedByLocalUser);
        // If the dead token stayed here, the next press of this address would try to answer it
        // again instead of placing a new call.
        m_CallSets.Incoming().DeleteAsToken(token);
        Connection_NotifyReleased(address, &request, kEndedByUnreachable, 1, 0);
      }
      Step(12);
    } else if (!options.token.empty() && m_CallSets.Incoming().Find(options.token, offeredAddress)) {
      // An offered call chosen by its token (the incoming queue, the answer key).
      Step(13);
      // The address the call was offered under decides, not the pressed one. Receive and transmit
      // channels of this terminal and simplex requests leave the current call alone; otherwise it
      // is held, and the hang-off mode is not consulted as it is in PutCurrentCallAwayToAnswer.
      if (!RadioChannelGroups::IsLocalGroup1Address(offeredAddress) &&
          !RadioChannelGroups::IsLocalGroup2Address(offeredAddress) && !IsSimplex(request))
        EstablishedCall_FirstHold();
      if (m_EndPoint) m_EndPoint->AnswerCall(options.token, &request);
      Step(14);
    } else {
      Step(15);
      result = PlaceNewCall(request, address, options);
    }
  }
  Step(24);
  return result;
}

// Searches the held calls by the full address first and then by the gateway alone, so a press for
// "12@gw" can also retrieve a call filed under the gateway itself. The result is 0 in each case,
// as no new call is placed.
int CLinkThread::TakeBackHeldCall(const foundation::USER_REQUEST_MSG& request, const std::string& address) {
  std::string token;
  const std::string gateway(fieldText(request.property.gateway));
  if (m_CallSets.Held().FindAddress(address, token)) {
    // The held token is chosen before the current call is put away, so whatever that step changes
    // in the sets cannot alter the choice.
    PutCurrentCallAwayToAnswer(request, address);
    Step(3);
    RetrieveCall(token);
  } else if (foundation::IsHostAddress(gateway)) {
    Step(4);
    if (m_CallSets.Held().FindAddress(gateway, token)) {
      PutCurrentCallAwayToAnswer(request, address);
      Step(5);
      RetrieveCall(token);
    }
  } else {
    Step(6);
  }
  Step(7);
  return 0;
}

// Returns 1 only when a connection was made and filed as outgoing; refusals and the busy listening
// case return 0.
int CLinkThread::PlaceNewCall(const foundation::USER_REQUEST_MSG& request, const std::string& address,
                              const ConnectionBeginOptions& options) {
  const bool ggsControl = foundation::IsLocalGgsControl(address);
  bool ggsCall = ggsControl;
  // The channel press is sent ahead of the call, but not for a listening call or while a
  // conference join is pending. An address that does not parse as a local channel goes on without
  // it.
  if (ggsControl && !options.listening && !m_Marks.joinRoom) {
    int channel = 0;
    std::string device;
    if (foundation::ParseLocalChannelAddress(address, channel, device) &&
        m_StationPtt.SendChannelPress(channel, device) == 0) {
      // The loudspeaker line's control device is not attached.
      Connection_NotifyReleased(address, &request, kEndedByUnreachable, 1, 0);
      return 0;
    }
  }

  Step(16);
  std::string token;
  if (m_CallSets.OutgoingListening().FindAddress(address, token) && m_Ports.notify.IsHostBusy(address)) {
    // The party this terminal listens to is busy: show the listening call as connected.
    StartBusySound();
    // Zeroed first, so the fields not set here, the request among them, go out as zeros.
    foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
    foundation::copyText(record.szRemoteName, address);
    record.callData.bListeningCall = 1;
    foundation::GetTimeStamp(&record.stamp);
    PostToWindow(foundation::CONNECTION_ESTABLISHED, sizeof record, &record);
    PostToNotify(foundation::NOTIFY_UPDATE_HOST_STATE, static_cast<std::uint32_t>(address.size() + 1),
                 address.c_str());
    return 0;
  }

  // The window hears of the outgoing call before the connection exists; if making it fails below,
  // the released report takes this back. Listening calls are not announced.
  if (!options.listening) PostToWindow(foundation::CONNECTION_OUTGOING, sizeof request, &request);
  Step(17);

  // A number of this terminal's own lines neither holds nor clears the current call.
  if (!IsLocalDialAddress(address)) {
    Step(171);
    // A simplex request leaves the current call alone unless it goes to a control channel. With
    // simplex and `ggsControl` both true the inner test is false, so the current call is put away
    // as for a duplex call.
    if (!(IsSimplex(request) && !ggsControl) && !options.listening && !options.conferenceInvite) {
      Step(172);
      // Mode 2 clears the current call when a new one is placed, while mode 1 clears it when one
      // is answered or retrieved. Any other mode, or no endpoint, means hold.
      if (m_EndPoint && m_EndPoint->GetTerminalHungoffMode() == 2) {
        Step(173);
        EstablishedCall_FirstClear();
        Step(174);
      } else {
        Step(175);
        EstablishedCall_FirstHold();
        Step(176);
      }
    }
  }

  if (ggsControl) {
    Step(177);
    ggsCall = true;
  }
  Step(18);

  // Null stands for a missing endpoint, a call the endpoint could not make and combinations
  // MakeCallOfKind turns down; all are reported alike.
  ConnectionPort* connection = MakeCallOfKind(request, address, options, ggsCall, token);
  if (connection == nullptr) {
    m_ToneSignals.SignalError();
    Connection_NotifyReleased(address, &request, kEndedByUnreachable, 1, 0);
    return 0;
  }

  Step(21);
  // Held until the reset below, so that the call has its marks and its place in the outgoing set
  // before the lock is given up.
  ConnectionLock locked(connection);
  if (!options.originatingText.empty()) locked->SetOriginatingText(options.originatingText);
  if (ggsControl) locked->SetGgsControlAddress(address);
  if (ggsCall) locked->SetGgsControlCall(true);
  if (options.hunting) locked->SetHuntingCall(true);
  Step(22);
  // From here on another press of the same address is stopped by the search for a running call in
  // Connection_Begin.
  m_CallSets.Outgoing().Add(&request, token, address);
  // Ring-back is only for a caller waiting on a remote party: local channels, local dial
  // addresses, listening calls and simplex calls get none, and a tone already running is not
  // started twice.
  if (!IsRingOutSoundRunning() && !foundation::IsLocalChannelAddress(address) && !IsLocalDialAddress(address) &&
      !options.listening && !IsSimplex(request))
    m_ToneSignals.StartRingOutSound();
  locked.reset();
  Step(23);
  return 1;
}

// The first matching kind wins, so the order is a precedence: a listening call stays one even if
// its request is simplex. On success `token` names the new call.
ConnectionPort* CLinkThread::MakeCallOfKind(const foundation::USER_REQUEST_MSG& request, const std::string& address,
                                            const ConnectionBeginOptions& options, bool ggsCall, std::string& token) {
  if (!m_EndPoint) return nullptr;
  EndPointPort& endpoint = *m_EndPoint;
  if (options.listening) return ggsCall ? nullptr : endpoint.MakeListeningCall(request, token);
  if (options.mixListening) return endpoint.MakeMixListeningCall(request, token);
  if (options.radiostationCall) return endpoint.MakeRadiostationCall(request, token);
  // A pending join is used up by this attempt whatever its outcome.
  if (const std::optional<std::string> room = std::exchange(m_Marks.joinRoom, std::nullopt)) {
    // A room is joined only by a plain number: "12" goes on, while "12@gw" or a control channel is
    // turned down.
    if (ggsCall || address.find('@') != std::string::npos) return nullptr;
    return endpoint.MakeConferenceJoinCall(request, *room, token);
  }
  if (options.conferenceInvite) return endpoint.MakeConferenceInviteCall(request, token);
  // For members of a circular or group call the simplex and push-to-talk flags of the request are
  // ignored. If both member options are set, circular wins.
  const bool member = options.circularMember || options.groupMember;
  if (!member && IsSimplex(request)) return endpoint.MakeSimplexCall(request, token);
  if (!member && request.property.duplexHandsetPtt != 0) return endpoint.MakeDuplexPttCall(request, token);
  ConnectionPort* connection = nullptr;
  if (options.circularMember) {
    connection = endpoint.MakeCircularCall(request, token);
  } else if (options.groupMember) {
    connection = endpoint.MakeConferenceInviteCall(request, token);
  } else {
    Step(19);
    connection = endpoint.MakeCallLocked(request, token);
    Step(20);
    return connection;
  }
  // Ordinary calls have returned above, so only member calls are given the conference room.
  if (connection != nullptr) connection->SetConferenceRoom(options.conferenceRoom);
  return connection;
}

void CLinkThread::PutCurrentCallAwayToAnswer(const foundation::USER_REQUEST_MSG& request,
                                             const std::string& address) {
  // A simplex call can run beside the current one, so nothing is held or cleared for it, except
  // when it goes to a control channel.
  if (IsSimplex(request) && !foundation::IsLocalGgsControl(address)) return;
  if (m_EndPoint && m_EndPoint->GetTerminalHungoffMode() == 1)
    EstablishedCall_FirstClear();
  else
    EstablishedCall_FirstHold();
}

void CLinkThread::PostEngineEstablished(const std::string& address, const foundation::USER_REQUEST_MSG* request) {
  foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
  foundation::copyText(record.szRemoteName, address);
  // Without a request the zeroed one stays in the record.
  if (request != nullptr) record.request = *request;
  foundation::GetTimeStamp(&record.stamp);
  PostToWindow(foundation::CONNECTION_ESTABLISHED, sizeof record, &record);
}

void CLinkThread::PostStationText(std::uint32_t code, const std::string& station) {
  // The length counts the closing zero, so the receiver gets a complete C string.
  PostToNotify(code, static_cast<std::uint32_t>(station.size() + 1), station.c_str());
}

// The option takes effect only for a request whose `isStation` is zero; otherwise Connection_Begin
// hands it to BeginRadiostationButton, which does not get the options.
void CLinkThread::Connection_BeginRadiostation(const foundation::USER_REQUEST_MSG& request) {
  ConnectionBeginOptions options;
  options.radiostationCall = true;
  Connection_Begin(request, options);
}

// A local station is switched directly; a remote one goes through a call to the other terminal,
// reusing the station's call if there is one. On the remote path the result is that of
// ReleaseRadiostationPair, so it is 1 only when the pair's whole call was cleared.
int CLinkThread::BeginRadiostationButton(const foundation::USER_REQUEST_MSG& request, const std::string& address) {
  int channel = 0;
  std::string device;
  if (foundation::ParseLocalChannelAddress(address, channel, device)) {
    // The station hangs on a radio-control device of this terminal.
    const auto& property = request.property;
    int result = 0;
    // Control is tested before receive and transmit, so it wins when several flags are set. With
    // none set the press does nothing and is not reported.
    if (property.isStationControl != 0)
      result = LocalControlChannel_Switch(1, address, &request);
    else if (property.isStationGroup1 != 0)
      result = LocalReceiveChannel_Switch(1, address, &request, {});
    else if (property.isStationGroup2 != 0)
      result = LocalTransmitChannel_Switch(1, address, &request);
    else
      return 0;
    if (result == 0) {
      m_ToneSignals.SignalError();
      Connection_NotifyReleased(address, &request, kEndedByUnreachable, 1, 0);
    }
    return result;
  }

  // The station hangs on another terminal's radio-control device: its channels are switched by the
  // radio-control states of one call to that terminal.
  const std::string station(fieldText(request.property.stationId));
  if (station.empty()) return 0;
  const std::string pair = foundation::Radiostation_GetPair(station);
  const int group = RemoteGroupOf(address);

  std::string stationToken;
  bool viaReceiveFlag = false;
  // The lock lasts only for this block: the token and the flag are copied out, so the pair's
  // connection can be looked up and changed without holding two connections at once.
  if (ConnectionLock call = m_StationPtt.FindRadiostationConnection(station)) {
    stationToken = call->GetCallToken();
    // Read before any state is sent below, so it tells how the call stood at the press: receive on
    // and control off.
    viaReceiveFlag = !call->IsLocalGroup3Call() && call->IsLocalGroup1Call();
  }
  const bool pairHasCall = static_cast<bool>(m_StationPtt.FindRadiostationConnection(pair));

  int result = 0;
  if (!stationToken.empty()) {
    if (group == 0) return 0;
    // The pair gives up its channel before this station's is switched on.
    if (pairHasCall) result = ReleaseRadiostationPair(pair, station, group);
    // The connection is found again by its token, because it may have ended while no lock was
    // held.
    ConnectionLock call = m_EndPoint ? m_EndPoint->FindConnection(stationToken) : ConnectionLock();
    if (!call) {
      CTRACE(2, "Connection_Begin: the call of station {} went away", station);
      return result;
    }
    if (group == kControlGroup) {
      call->SendRadioControlState11(true);
      // Dropped early, so that the headset, the statistics and the posts below are handled without
      // the connection's lock.
      call.reset();
      // The headset's push-to-talk is forced only with a second operator's device attached and
      // neither operator already pressing.
      if (m_Ports.usbMonitor && m_Ports.usbMonitor->HasSecondOperatorDevice() && !m_Ports.usbMonitor->IsSecondOperatorPttPressed() &&
          !m_Ports.usbMonitor->IsHeadset1PttPressed())
        m_Ports.usbMonitor->ForceHeadset1Ptt(true);
      m_LoadStatistics.OpenRadioTransmission();
      PostEngineEstablished(address, &request);
      PostStationText(foundation::RADIOSTATION_DOWN, station);
      if (viaReceiveFlag) m_TestModeLine.TimingConnected();
    } else {
      if (group == kReceiveGroup)
        call->SendRadioControlState01(true);
      else
        call->SendRadioControlState06(true);
      call.reset();
      // No new call is made here; the existing one carries the channel, and this record alone
      // tells the window that the press took effect.
      PostEngineEstablished(address, &request);
    }
    return result;
  }

  std::string existing;
  // This comes before the pair is released, so pressing an address that already has a radio call
  // changes nothing.
  if (m_CallSets.Radio().FindAddress(address, existing)) return 0;
  if (pairHasCall && group != 0) result = ReleaseRadiostationPair(pair, station, group);
  std::string token;
  ConnectionLock placed(m_EndPoint ? m_EndPoint->MakeCallLocked(request, token) : nullptr);
  if (!placed) {
    m_ToneSignals.SignalError();
    Connection_NotifyReleased(address, &request, kEndedByUnreachable, 1, 0);
    return result;
  }
  // Filed with the radio calls and not as outgoing, so IsAddressInCalls does not count it.
  m_CallSets.Radio().Add(&request, token, address);
  if (group == kControlGroup) {
    PostStationText(foundation::RADIOSTATION_DOWN, station);
    m_LoadStatistics.OpenRadioTransmission();
  }
  return result;
}

// Switches off one group on the pair's call, or ends that call if it carries a single state. With
// two states on, for example, only the pressed group is switched off, the call lives on and the
// result is 0.
int CLinkThread::ReleaseRadiostationPair(const std::string& pair, const std::string& station, int group) {
  ConnectionLock call = m_StationPtt.FindRadiostationConnection(pair);
  if (!call) return 0;
  if (call->GetRadioControlOnCount() == 1) {
    // The pair's call carries only this one state: it ends as a whole.
    const std::string remote = call->GetRemoteAddress();
    call.reset();
    std::string token;
    if (!m_CallSets.Radio().FindAddress(remote, token)) return 0;
    const int result = m_EndPoint->ClearCall(token, kEndedByLocalUser) ? 1 : 0;
    Connection_NotifyReleased(remote, nullptr, 0, 1, 0);
    // The pressed group alone is not enough: if the pair's call carried only receive, a control
    // press ends it without reporting the pair's transmission as over.
    if (group == kControlGroup && RadioChannelGroups::IsRemoteGroup3Address(remote))
      PostStationText(foundation::RADIOSTATION_UP, pair);
    return result;
  }

  std::string released;
  switch (group) {
    case kControlGroup:
      call->SendRadioControlState11(false);
      // Read while the lock is still held; after the reset the connection can no longer be used.
      released = call->GetRadioControlAddress();
      call.reset();
      if (m_Ports.usbMonitor) m_Ports.usbMonitor->ForceHeadset1Ptt(false);
      // The load is closed only when nothing else keeps it open: no control channel is still on
      // and no transmit documenting route is left.
      if (m_LoadStatistics.IsRadioLoadOpen() && !IsAnyGroup3ControlOn() &&
          m_Routes.IsEmpty(RouteSet::TransmitDocumenting))
        m_LoadStatistics.CloseRadioLoad(station + ":ПРД");
      Connection_NotifyReleased(released, nullptr, 0, 1, 0);
      PostStationText(foundation::RADIOSTATION_UP, pair);
      break;
    case kReceiveGroup:
      call->SendRadioControlState01(false);
      released = call->GetRadioControlAddressBlock1();
      call.reset();
      Connection_NotifyReleased(released, nullptr, 0, 1, 0);
      break;
    // Both callers rule out group 0, so only the transmit group arrives here.
    default:
      call->SendRadioControlState06(false);
      released = call->GetRadioControlAddressBlock2();
      call.reset();
      Connection_NotifyReleased(released, nullptr, 0, 1, 0);
      break;
  }
  return 0;
}

}  // namespace engine
