// engine/connection_state_events.cpp - The endpoint's reports that a call was cleared: the call leaves
// every set of the engine, the lines and channels it held are let go, its tones stop, the operator hears
// why it ended, and the main window and the notify thread learn what is left.
#include "engine/call_state_codes.h"
#include "engine/end_reasons.h"
#include "engine/link_thread.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "platform/trace.h"

#include <array>
#include <chrono>

namespace engine {
namespace {

using foundation::fieldText;
using foundation::RadioChannelGroups;
using namespace std::chrono_literals;

/// State of a radio station whose devices are all missing.
constexpr std::uint8_t kStationUnavailable = 7;
// Events of INTERFACE_CHANNEL_MSG.
constexpr std::uint32_t kChannelBusy = 1;
constexpr std::uint32_t kChannelFree = 2;
/// How long after a switched call ends the busy state of its address is refreshed, and after a
/// transferred line call ends.
constexpr auto kSwitchRefreshDelay = 1500ms;
constexpr auto kTransferRefreshDelay = 250ms;

}  // namespace

CallEndTone CallEndToneOf(std::uint32_t reason) {
  switch (static_cast<int>(reason)) {
    case kEndedByNoAccept:
    case kEndedByAnswerDenied:
    case kEndedByTransportFail:
    case kEndedByConnectFail:
    case kEndedByNoBandwidth:
    case kEndedByCapabilityExchange:
    case kEndedByUnreachable:
    case kEndedByNoEndPoint:
      return CallEndTone::Error;
    case kEndedByLocalBusy:
    case kEndedByRemoteBusy:
      return CallEndTone::Busy;
    case kEndedByHostOffline:
      return CallEndTone::Unreachable;
    default:
      return CallEndTone::None;
  }
}

void CLinkThread::Connection_Cleared(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& record) {
  const std::string token(fieldText(record.szToken));
  const std::string address(fieldText(record.szAddress));

  if (m_CallSets.Radio().DeleteAsToken(token)) {
    ClearedRadiostationCall(record, address);
    return;
  }

  PostToWindow(foundation::CONNECTION_RELEASED, sizeof record, &record);
  m_ExternalLines.ExternalLine_StartFreeTimer(address);

  const foundation::CALL_PROPERTY_DATA& data = record.callData;
  const bool transferred = record.bTransferred != 0;
  int channel = 0;
  std::string device;

  // The line key that a switched call held.
  if (data.bSwitchAddress != 0) {
    const std::string switchAddress(fieldText(data.szSwitchAddress));
    if (foundation::ParseLocalChannelAddress(switchAddress, channel, device)) {
      m_StationPtt.SendChannelRelease(channel, device);
      m_StationPtt.PostExternalChannelEvent(foundation::INTERFACE_EXTERNAL_CHANNEL_FREE, kChannelFree, channel, device);
      Connection_NotifyReleased(switchAddress, nullptr, 0, 0, 0);
    }
  }

  // The local line of the call itself; a transferred call goes on on its line, and the active call of the
  // last switch leaves its line to the call it was switched to.
  const bool onLocalLine = foundation::ParseLocalChannelAddress(address, channel, device);
  if (onLocalLine && token != m_Marks.lastSwitch.active && !transferred) {
    // A simplex line call keeps its key pressed unless its call record asks for the release.
    if (data.bSimplexCall == 0 || data.bFromGgsLine != 0) m_StationPtt.SendChannelRelease(channel, device);
    m_StationPtt.PostExternalChannelEvent(foundation::INTERFACE_EXTERNAL_CHANNEL_FREE, kChannelFree, channel, device);
    Connection_NotifyReleased(address, nullptr, 0, 0, 0);
  }

  m_CallSets.IncomingListening().DeleteAsToken(token);
  m_CallSets.Established().DeleteAsToken(token);
  m_CallSets.Incoming().DeleteAsToken(token);
  if (m_CallSets.Incoming().IsEmpty()) {
    m_ToneSignals.StopRingInSound();
    PostToWindow(INCOMING_CALLS_EMPTY);
  }

  m_CallSets.Held().DeleteAsToken(token);
  if (m_CallSets.Outgoing().DeleteAsToken(token) &&
      m_Hunting.IsCurrentMember(std::string(fieldText(record.request.property.address))))
    m_Hunting.AutoHunting_Next();
  if (m_CallSets.Outgoing().IsEmpty()) m_ToneSignals.StopRingOutSound();

  m_CallSets.RemoteHold().DeleteAsToken(token);
  if (m_CallSets.RemoteHold().IsEmpty()) m_ToneSignals.StopRemoteHoldSound();

  if (m_CallSets.HasNoActiveCalls()) PostToWindow(NO_ACTIVE_CALLS);

  switch (CallEndToneOf(record.callEndReason)) {
    case CallEndTone::Error: m_ToneSignals.SignalError(); break;
    case CallEndTone::Busy: StartBusySound(); break;
    case CallEndTone::Unreachable: m_ToneSignals.SignalUnreachable(); break;
    case CallEndTone::None: break;
  }

  if (m_CallSets.Established().IsEmpty()) PostToNotify(foundation::TERMINAL_FREE);
  CloseGroundLoad(address);

  // A listening call to the same party was put on hold for this call: take it back.
  std::string listening;
  foundation::CCallTokenQueue& listeningCalls = m_CallSets.OutgoingListening();
  if (!listeningCalls.DeleteAsToken(token) && listeningCalls.FindAddress(address, listening)) {
    RetrieveCall(listening);
    PostListeningEstablished(record);
  }

  // The held and the active call of the last connection switch: once gone, their address is shown with
  // its real busy state a moment later.
  for (std::string* switched : {&m_Marks.lastSwitch.held, &m_Marks.lastSwitch.active}) {
    if (token.empty() || token != *switched) continue;
    switched->clear();
    m_OneShots.AddOneShotTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnRefreshBusyState, address),
                               kSwitchRefreshDelay);
  }
  if (transferred && (data.bGgsLineCall != 0 || data.bLineCall != 0))
    m_OneShots.AddOneShotTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnRefreshBusyState, address),
                               kTransferRefreshDelay);

  // The line of a transferred call stays taken by the call it was transferred to.
  if (onLocalLine && transferred)
    m_StationPtt.PostExternalChannelEvent(foundation::INTERFACE_EXTERNAL_CHANNEL_BUSY, kChannelBusy, channel, device);
}

void CLinkThread::ClearedRadiostationCall(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& record,
                                          const std::string& address) {
  const std::string station(fieldText(record.request.property.stationId));
  if (RadioChannelGroups::IsRemoteRadioControlAddress(address) && !station.empty()) {
    if (record.callEndReason == kEndedByRemoteUser || record.callEndReason == kEndedByTransportFail) {
      foundation::NAME_STATE_MSG state{};
      foundation::copyText(state.szName, station);
      state.state = kStationUnavailable;
      foundation::GetTimeStamp(&state.stamp);
      PostToWindow(foundation::RADIOSTATION_STATE, sizeof state, &state);
    }

    // The other channels of the station on the same host are released with it.
    std::string user, host;
    foundation::SplitAddress(address, user, host);
    const std::string group1 = RadioChannelGroups::GetGroup1Address(station) + "@" + host;
    const std::string group2 = RadioChannelGroups::GetGroup2Address(station) + "@" + host;
    const std::string control = foundation::Radiostation_GetControl(station) + "@" + host;
    std::array<const std::string*, 3> order{};
    if (RadioChannelGroups::IsRemoteGroup3Address(address) || RadioChannelGroups::IsRemoteGroup1Address(address))
      order = {&group2, &group1, &control};
    else if (RadioChannelGroups::IsRemoteGroup2Address(address))
      order = {&control, &group1, &group2};
    for (const std::string* released : order)
      if (released != nullptr)
        Connection_NotifyReleased(*released, nullptr, kEngineReport, 0, static_cast<int>(record.duration));
  }
  PostToWindow(foundation::CONNECTION_RELEASED, sizeof record, &record);
}

void CLinkThread::Connection_ClearedIncoming(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& record) {
  const std::string token(fieldText(record.szToken));
  const std::string address(fieldText(record.szAddress));

  bool cleared = m_CallSets.Incoming().DeleteAsToken(token);
  if (!cleared && foundation::IsLocalChannelAddress(address)) {
    m_CallSets.Established().DeleteAsToken(token);
    int channel = 0;
    std::string device;
    if (foundation::ParseLocalChannelAddress(address, channel, device)) {
      m_StationPtt.SendChannelRelease(channel, device);
      cleared = true;
    }
  }
  if (cleared) {
    PostToWindow(foundation::CONNECTION_CLEARED, sizeof record, &record);
    if (m_CallSets.Incoming().IsEmpty()) {
      m_ToneSignals.StopRingInSound();
      PostToWindow(INCOMING_CALLS_EMPTY);
    }
  }

  if (m_CallSets.HasNoActiveCalls()) PostToWindow(NO_ACTIVE_CALLS);
  if (m_CallSets.Established().IsEmpty()) PostToNotify(foundation::TERMINAL_FREE);

  if (m_CallSets.HasAddress(CallSet::OutgoingListening, address)) PostListeningEstablished(record);

  PostToNotify(foundation::NOTIFY_UPDATE_HOST_STATE, sizeof record.szAddress, record.szAddress);
  m_ExternalLines.ExternalLine_StartFreeTimer(address);
}

void CLinkThread::PostListeningEstablished(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& cleared) {
  foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
  foundation::copyText(record.szToken, fieldText(cleared.szToken));
  foundation::copyText(record.szRemoteName, fieldText(cleared.szAddress));
  record.callData.bListeningCall = 1;  // nothing else: not answering-side, not mix-listening, not simplex
  record.request = cleared.request;
  foundation::GetTimeStamp(&record.stamp);
  PostToWindow(foundation::CONNECTION_ESTABLISHED, sizeof record, &record);
}

}  // namespace engine
