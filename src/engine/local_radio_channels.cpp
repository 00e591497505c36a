// engine/local_radio_channels.cpp - The channels of radio stations on this terminal's own radio-control
// devices: the control, receive and transmit channels are switched by channel keys and documenting
// channels instead of a call, filed in the engine's route maps and reported to the main window and the
// other terminals.
#include "engine/link_thread.h"

#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace engine {
namespace {

using foundation::RadioChannelGroups;

/// The route all transmit channels are filed under.
constexpr const char* kTransmitRoute = "null:null";

// A missing request gives the same empty id as a request that names no station.
std::string StationOf(const foundation::USER_REQUEST_MSG* request) {
  return request != nullptr ? std::string(foundation::fieldText(request->property.stationId)) : std::string();
}

/// The two device names of a route "a:b"; false unless it splits at exactly one ":".
bool SplitRoute(const std::string& route, std::string& first, std::string& second) {
  // "a:b" splits into "a" and "b"; "ab" and "a:b:c" are refused, and the outputs then keep their
  // old values.
  const auto colon = route.find(':');
  if (colon == std::string::npos || route.find(':', colon + 1) != std::string::npos) return false;
  first = route.substr(0, colon);
  second = route.substr(colon + 1);
  return true;
}

}  // namespace

// Switches the control channel of the requested station or of its pair, whichever has its transmit
// channel connected. Switching on releases the pair first, then opens the documenting channel,
// presses the key and files the route; switching off undoes this and may end the radio load.
// Returns 0 without a station or a connected transmit channel.
int CLinkThread::LocalControlChannel_Switch(int on, const std::string& address,
                                            const foundation::USER_REQUEST_MSG* request) {
  const std::string station = StationOf(request);
  if (station.empty()) return 0;
  const std::string pair = foundation::Radiostation_GetPair(station);
  // Read before anything is switched; a route here means that the pair's control channel is on.
  const std::string pairRoute = m_Routes.TransmitRouteOf(pair);

  // The station whose transmit channel is connected has its control channel switched.
  std::string switched, other;
  // The requested station goes first if both are connected. If only the pair is, the pair is
  // switched and the requested station becomes `other`, which still gets its own down or up
  // message.
  if (m_Routes.IsTransmitChannelConnected(station)) {
    switched = station, other = pair;
  } else if (m_Routes.IsTransmitChannelConnected(pair)) {
    switched = pair, other = station;
  } else {
    return 0;
  }
  const std::string transmitDevice = foundation::CRadiostationCfg().GetCurrentTransmitDevice(switched);
  const std::string output = foundation::Radiostation_GetOutputDevice(switched);
  // The documenting route, made of the transmit and output devices. Several addresses can be filed
  // under the same route and then share one documenting channel.
  const std::string route = transmitDevice + ":" + output;
  int keyChannel = 0;
  const std::string keyDevice = RadioChannelGroups::GetControlDevice(switched, keyChannel);

  if (!pairRoute.empty() && on != 0) {
    // The pair's control channel is on here: it is switched off first.
    int otherChannel = 0;
    const std::string otherDevice = RadioChannelGroups::GetControlDevice(other, otherChannel);
    m_StationPtt.SendChannelRelease(otherChannel, otherDevice);
    const auto colon = pairRoute.find(':');
    const std::string input = pairRoute.substr(0, colon);
    const std::string play = colon == std::string::npos ? std::string() : pairRoute.substr(colon + 1);
    // The pair's own entry is still filed here, so a count of 1 means that nobody else uses the
    // documenting channel, while at 2 it has to stay open. Erasing the entry first would make this
    // test close a shared channel.
    if (m_Routes.Count(RouteSet::TransmitDocumenting, pairRoute) < 2 && m_Ports.usbMonitor) {
      m_Ports.usbMonitor->RemoveDocumentingChannel(input, play);
      m_Ports.usbMonitor->RemoveDocumentingChannel(m_Ports.usbMonitor->GetSecondOperatorDevice(), play);
    }
    const std::string pairControl = foundation::Radiostation_GetControlAtIp(pair);
    m_Routes.Erase(RouteSet::TransmitDocumenting, pairRoute, pairControl);
    Connection_NotifyReleased(pairControl, nullptr, 0, 1, 0);
  }

  if (on != 0) {
    // Use by another host blocks the switch only if the station is not free at its own priority
    // either. The priority is passed as one byte, so only its low eight bits count.
    if (m_Ports.notify.IsRadiostationUsedByOtherHost(switched) &&
        !m_Ports.notify.IsRadiostationFree(switched,
                                     static_cast<std::uint8_t>(foundation::Radiostation_GetPriority(switched) & 0xFF))) {
      // Another terminal holds the station: the operator hears the blocked tone. Nothing was switched, so
      // nothing is filed that a later "off" would undo.
      m_ToneSignals.StartSwitchBlockedSound();
      return 1;
    }
    // A documenting channel that is already open is shared instead of added again. Without a USB
    // monitor this fails before any key is pressed.
    bool ok = m_Ports.usbMonitor && (m_Ports.usbMonitor->HasDocumentingChannel(transmitDevice, output) ||
                               m_Ports.usbMonitor->AddDocumentingChannel(transmitDevice, output, 0, 0));
    if (!ok) return 0;
    ok = m_StationPtt.SendChannelPress(keyChannel, keyDevice) != 0;
    // The first headset's PTT is forced only with a second operator device present and neither
    // operator pressing; switching off takes the force back.
    if (ok && m_Ports.usbMonitor->HasSecondOperatorDevice() && !m_Ports.usbMonitor->IsSecondOperatorPttPressed() &&
        !m_Ports.usbMonitor->IsHeadset1PttPressed())
      m_Ports.usbMonitor->ForceHeadset1Ptt(true);
    m_TestModeLine.TimingReaction();
    m_LoadStatistics.OpenRadioTransmission();
    if (!other.empty()) PostStationText(foundation::RADIOSTATION_DOWN, other);
    PostStationText(foundation::RADIOSTATION_DOWN, switched);
    PostEngineEstablished(address, request);
    if (!ok) return 0;
    // Filed only after the key press succeeded, because the counts of these entries decide later
    // whether a documenting channel is still shared and whether the radio load may end.
    m_Routes.Insert(RouteSet::TransmitDocumenting, route, address);
    m_TestModeLine.TimingConnected();
    return 1;
  }

  m_StationPtt.SendChannelRelease(keyChannel, keyDevice);
  m_TestModeLine.TimingReaction();
  if (!other.empty()) PostStationText(foundation::RADIOSTATION_UP, other);
  PostStationText(foundation::RADIOSTATION_UP, switched);
  int result = 1;
  // The own entry is still filed, so a count of up to 1 means no other user. With other users, or
  // without a USB monitor, the documenting channel is left alone and the result stays 1.
  if (m_Routes.Count(RouteSet::TransmitDocumenting, route) <= 1 && m_Ports.usbMonitor) {
    result = m_Ports.usbMonitor->RemoveDocumentingChannel(transmitDevice, output) ? 1 : 0;
    m_Ports.usbMonitor->RemoveDocumentingChannel(m_Ports.usbMonitor->GetSecondOperatorDevice(), output);
  }
  m_Routes.Erase(RouteSet::TransmitDocumenting, route, address);
  if (m_Ports.usbMonitor) m_Ports.usbMonitor->ForceHeadset1Ptt(false);
  // Has to follow the erase above, or the own entry would keep the set from being empty. The load
  // runs on while any other transmit route is filed or a group 3 control is on.
  if (m_LoadStatistics.IsRadioLoadOpen() && m_Routes.IsEmpty(RouteSet::TransmitDocumenting) &&
      !IsAnyGroup3ControlOn())
    m_LoadStatistics.CloseRadioLoad(station + ":ПРД");
  return result;
}

// Switches a receive channel: it presses or releases the channel key, opens or closes the
// documenting channel from input to playback device, and files the route. It then reports the new
// state and brings the station's active BSS groups into line with it.
int CLinkThread::LocalReceiveChannel_Switch(int on, const std::string& address,
                                            const foundation::USER_REQUEST_MSG* request, const std::string& route) {
  int channel = 0;
  std::string device;
  if (!foundation::ParseLocalChannelAddress(address, channel, device)) return 0;

  const std::string station = StationOf(request);
  std::string input, play, documentingRoute;
  // The devices come from the station's settings, else from the microphone and speaker named in
  // the request, and without a request from `route`. A route that does not split leaves all three
  // names empty.
  if (request != nullptr) {
    if (!station.empty()) {
      input = foundation::Radiostation_GetInputDevice(station);
      play = foundation::CRadiostationCfg().GetCurrentReciveDevice(station);
    } else {
      input = foundation::fieldText(request->property.additionalMicrophone);
      play = foundation::fieldText(request->property.speaker);
    }
    documentingRoute = input + ":" + play;
  } else if (SplitRoute(route, input, play)) {
    documentingRoute = route;
  }

  // Nothing is switched while the control channel of the station or its pair is on. A switch-off
  // is also declined when the station's settings inhibit it and its receiver is idle. Both cases
  // report the address as established and return 0.
  const bool transmitting = m_Routes.IsStationOrPairControlOn(station);
  const bool keepOn = on == 0 && foundation::Radiostation_GetInhibitRadioReceiverDisable(station) &&
                      m_Ports.notify.IsRadioReceiverIdle(station);
  if (transmitting || keepOn) {
    PostEngineEstablished(address, request);
    return 0;
  }

  const std::string pairChannel = RadioChannelGroups::GetPairChannelAddress(address);
  const std::string pairRoute = m_Routes.RouteOf(RouteSet::ReceiveDocumenting, pairChannel);
  if (!pairRoute.empty() && on != 0) {
    // Only one station of a pair receives at a time.
    int pairKey = 0;
    std::string pairDevice;
    if (foundation::ParseLocalChannelAddress(pairChannel, pairKey, pairDevice))
      m_StationPtt.SendChannelRelease(pairKey, pairDevice);
    std::string pairInput, pairPlay;
    // As with the control channel, the count is taken while the pair's entry is still filed, so
    // below 2 means that the pair is the only user.
    if (m_Routes.Count(RouteSet::ReceiveDocumenting, pairRoute) < 2 && m_Ports.usbMonitor &&
        SplitRoute(pairRoute, pairInput, pairPlay))
      m_Ports.usbMonitor->RemoveDocumentingChannel(pairInput, pairPlay);
    m_Routes.Erase(RouteSet::ReceiveDocumenting, pairRoute, pairChannel);
    Connection_NotifyReleased(pairChannel, nullptr, 0, 1, 0);
  }

  m_TestModeLine.TimingReaction();
  int result = 0;
  if (on != 0) {
    // The key comes first: if the press fails, no documenting channel is opened.
    result = m_StationPtt.SendChannelPress(channel, device);
    if (result != 0)
      result = m_Ports.usbMonitor && (m_Ports.usbMonitor->HasDocumentingChannel(input, play) ||
                                m_Ports.usbMonitor->AddDocumentingChannel(input, play, 0, 1))
                   ? 1
                   : 0;
  } else {
    result = m_StationPtt.SendChannelRelease(channel, device);
    // Here too the own entry still counts: above 1 another address needs the documenting channel,
    // which stays open, and the switch-off counts as done.
    if (m_Routes.Count(RouteSet::ReceiveDocumenting, documentingRoute) > 1)
      result = 1;
    else
      result = m_Ports.usbMonitor && m_Ports.usbMonitor->RemoveDocumentingChannel(input, play) ? 1 : 0;
    m_Routes.Erase(RouteSet::ReceiveDocumenting, documentingRoute, address);
  }
  // With button control disabled the outcome of the device steps is ignored: a switch-on is filed
  // and reported as successful whatever they returned.
  if (foundation::g_ButtonControlEnable.load() == 0) result = 1;

  if (on != 0 && result != 0) {
    m_Routes.Insert(RouteSet::ReceiveDocumenting, documentingRoute, address);
    PostEngineEstablished(address, request);
    m_TestModeLine.TimingConnected();
    // The message goes out only when setting the flag returns non-zero.
    if (SetRadiostationFlags(station, 1)) PostStationText(foundation::NOTIFY_RECEIVER_ON, station);
    for (const std::string& group : GetActiveBssGroups()) {
      if (!IsRadioGroupMember(group, station)) continue;
      m_RadioGroups.Radiostation_SwitchBss(1, station, group);
      // If the group already has a selected station, the channel just switched on is switched off
      // again through the group, and the outcome of that becomes the result.
      if (!m_Ports.mainWindow.Button_GetSelectedRadiostation(group).empty())
        result = m_RadioGroups.Radiostation_SwitchGroup1Channel(0, station) ? 1 : 0;
    }
    return result;
  }

  // Reached by every switch-off and also by a switch-on that failed; both are reported as released
  // and lose the receive flag.
  Connection_NotifyReleased(address, request, 0, 1, 0);
  if (ClearRadiostationFlags(station, 1)) PostStationText(foundation::NOTIFY_RECEIVER_OFF, station);
  for (const std::string& group : GetActiveBssGroups()) {
    if (!IsRadioGroupMember(group, station)) continue;
    m_RadioGroups.Radiostation_SwitchBss(0, station, group);
    if (!m_Ports.mainWindow.Button_IsRadiostationSelected(station)) continue;
    // The group's selected station stops receiving: every active member listens again until the voter
    // selects anew.
    const std::vector<std::string> members = GetRadioGroupTokensOnIdf(group);
    if (members.empty()) continue;
    for (const std::string& member : members)
      if (m_Ports.mainWindow.Button_IsRadiostationActive(member))
        result = m_RadioGroups.Radiostation_SwitchGroup1Channel(1, member) ? 1 : 0;
    // The notice carries only the time stamp and the group; no station is filled in, as none is
    // selected now.
    foundation::RADIO_GROUP_SELECTION_MSG notice{};
    foundation::GetTimeStamp(&notice.stamp);
    foundation::copyText(notice.szGroupId, group);
    PostToWindow(foundation::RADIO_GROUP_STATION_SELECTED, sizeof notice, &notice);
  }
  return result;
}

// Works like the receive switch but only with the channel key: no documenting channel is involved,
// so all addresses can be filed under the one route "null:null".
int CLinkThread::LocalTransmitChannel_Switch(int on, const std::string& address,
                                             const foundation::USER_REQUEST_MSG* request) {
  int channel = 0;
  std::string device;
  if (!foundation::ParseLocalChannelAddress(address, channel, device)) return 0;
  const std::string station = StationOf(request);
  if (m_Routes.IsStationOrPairControlOn(station)) {
    PostEngineEstablished(address, request);
    return 0;
  }

  const std::string pairChannel = RadioChannelGroups::GetPairChannelAddress(address);
  // A route found for the pair's address means that its transmit channel is on; it is released and
  // reported before this one is pressed.
  const std::string pairRoute = m_Routes.RouteOf(RouteSet::Channel, pairChannel);
  if (!pairRoute.empty() && on != 0) {
    int pairKey = 0;
    std::string pairDevice;
    if (foundation::ParseLocalChannelAddress(pairChannel, pairKey, pairDevice))
      m_StationPtt.SendChannelRelease(pairKey, pairDevice);
    m_Routes.Erase(RouteSet::Channel, pairRoute, pairChannel);
    Connection_NotifyReleased(pairChannel, nullptr, 0, 1, 0);
  }

  int result = 0;
  if (on != 0) {
    result = m_StationPtt.SendChannelPress(channel, device);
    m_TestModeLine.TimingReaction();
  } else {
    result = m_StationPtt.SendChannelRelease(channel, device);
    m_TestModeLine.TimingReaction();
    // The address leaves the route set whatever the release returned.
    m_Routes.Erase(RouteSet::Channel, kTransmitRoute, address);
  }
  if (foundation::g_ButtonControlEnable.load() == 0) result = 1;

  // A switch that failed posts neither message and leaves the flag alone; the result 0 is all the
  // caller gets.
  if (on != 0 && result != 0) {
    m_Routes.Insert(RouteSet::Channel, kTransmitRoute, address);
    PostEngineEstablished(address, request);
    m_TestModeLine.TimingConnected();
    if (SetRadiostationFlags(station, 2)) PostStationText(foundation::NOTIFY_TRANSMIT_CHANNEL_ON, station);
  } else if (result != 0) {
    Connection_NotifyReleased(address, request, 0, 1, 0);
    if (ClearRadiostationFlags(station, 2)) PostStationText(foundation::NOTIFY_TRANSMIT_CHANNEL_OFF, station);
  }
  return result;
}

}  // namespace engine
