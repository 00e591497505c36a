// engine/station_ptt.cpp - Keying a station or its pair by its channel key or over its radio-control call,
// the channel keys, the stations' receive and transmit journals, reverse mute and the buzzer.
#include "engine/station_ptt.h"

#include "engine/call_sets.h"
#include "engine/channel_routes.h"
#include "engine/load_statistics.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/notify_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "engine/radio_groups.h"
#include "engine/test_mode_line.h"

#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/records.h"
#include "foundation/sound_signal_cfg.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <exception>
#include <mutex>
#include <vector>

namespace engine {
namespace {

using foundation::RadioChannelGroups;

/// Appends `entry` to the station journal key, under the configuration lock.
void AppendRadioJournal(const std::string& key, const std::string& entry) {
  // Held until the function returns, so the append to the statistics store is one step for
  // everything else that takes ConfigMutex.
  std::lock_guard lock(foundation::ConfigMutex);
  AppendStatisticsEntry(platform::statisticsStore(), kStatRadioChannel, key, entry);
}

/// The result of a channel key press or release that has no control thread to go to. Without button
/// control the keys are not driven from here, so such a key counts as done, whether its device or the
/// whole USB side is missing.
int ChannelKeyWithoutControlThread() { return foundation::g_ButtonControlEnable.load() ? 0 : 1; }

}  // namespace

// `endPoint` is kept as a reference to the owner's unique_ptr, not to the endpoint itself, so a
// null or replaced endpoint is seen at the next use and has to be tested each time. The other
// references must outlive this object too. The two functions are called later without an emptiness
// test, so both must be set.
CStationPtt::CStationPtt(UsbMonitorPort* usbMonitor, NotifyPort& notify, foundation::Queue& dialogQueue,
                         const std::unique_ptr<EndPointPort>& endPoint, CCallSets& callSets,
                         const CChannelRoutes& routes, CLoadStatistics& loadStatistics, CRadioGroups& radioGroups,
                         CTestModeLine& testModeLine, ReleasePair releasePair,
                         ReportControlAddress reportControlAddress)
    : m_UsbMonitor(usbMonitor),
      m_Notify(notify),
      m_DialogQueue(dialogQueue),
      m_EndPoint(endPoint),
      m_CallSets(callSets),
      m_Routes(routes),
      m_LoadStatistics(loadStatistics),
      m_RadioGroups(radioGroups),
      m_TestModeLine(testModeLine),
      m_ReleasePair(std::move(releasePair)),
      m_ReportControlAddress(std::move(reportControlAddress)) {}

// Walks a list of the radio calls' tokens and returns the first matching call still locked, so the
// caller holds that lock until it drops the result. An empty station, no endpoint or no tokens
// gives an empty lock.
ConnectionLock CStationPtt::FindRadiostationConnection(const std::string& station) {
  std::vector<std::string> tokens;
  if (station.empty() || !m_EndPoint || !m_CallSets.Radio().GetAllToken(tokens)) return {};
  for (const std::string& token : tokens) {
    if (token.empty()) continue;
    // Declared inside the loop, so a call that does not match is unlocked before the next one is
    // looked up.
    ConnectionLock call = m_EndPoint->FindConnection(token);
    if (call && call->IsLocalGroupChannelCall() && call->GetRadiostationIdf() == station) return call;
  }
  return {};
}

// The call stays locked only for this test, so its state may change again once the answer is
// returned.
bool CStationPtt::IsControlCallTransmitting(const std::string& station) {
  const ConnectionLock call = FindRadiostationConnection(station);
  return call && call->IsGroup2ControlOn();
}

// Decides which of the two stations is switched: a connected transmit channel comes before a
// transmitting control call, and within each the station comes before its pair. The result is the
// station asked for, even when its pair was switched. With A asked for, B its pair and only B's
// channel connected, B is keyed, A becomes `other` and "A" is returned.
std::string CStationPtt::Radiostation_Ptt(int pressed, const std::string& station) {
  const std::string pair = foundation::Radiostation_GetPair(station);
  std::string keyed, other;
  if (m_Routes.IsTransmitChannelConnected(station)) {
    keyed = station, other = pair;
  } else if (m_Routes.IsTransmitChannelConnected(pair)) {
    keyed = pair, other = station;
  } else if (IsControlCallTransmitting(station)) {
    keyed = station, other = pair;
  } else if (IsControlCallTransmitting(pair)) {
    // An empty pair cannot get here, since FindRadiostationConnection finds nothing for an empty
    // id.
    keyed = pair, other = station;
  } else {
    return {};
  }

  int channel = 0;
  if (pressed != 0 && !other.empty()) {
    // On a press the partner's key is released before the press below goes out, and before the
    // check for another terminal, so this release is sent even when the press is then refused.
    const std::string device = RadioChannelGroups::GetControlDevice(other, channel);
    if (SendChannelRelease(channel, device) == 0) Radiostation_ControlCallPtt(0, keyed);
  }
  // Looked up anew, because the device and channel above belonged to the partner.
  const std::string device = RadioChannelGroups::GetControlDevice(keyed, channel);
  if (pressed != 0) {
    bool keyable = true;
    if (m_Notify.IsRadiostationUsedByOtherHost(keyed)) {
      // A station in use by another host can be taken over only with a nonzero priority: 0 refuses
      // at once, while 3 is passed on and IsRadiostationFree decides.
      const int priority = foundation::Radiostation_GetPriority(keyed);
      keyable = priority != 0 && m_Notify.IsRadiostationFree(keyed, static_cast<std::uint8_t>(priority & 0xFF));
    }
    if (!keyable) {
      CTRACE(2, "Radio station {} is held by another terminal: not keyed", keyed);
      // A refusal returns the station id as well, so the caller cannot tell it from a keyed
      // station by the result; the difference is that no RADIOSTATION_DOWN is posted.
      return station;
    }
    // The control call is the fallback for a key nobody took. With button control off the press
    // counts as done, so the call is left alone.
    if (SendChannelPress(channel, device) == 0) Radiostation_ControlCallPtt(1, keyed);
    PostStationText(foundation::RADIOSTATION_DOWN, keyed);
    if (!other.empty()) PostStationText(foundation::RADIOSTATION_DOWN, other);
  } else {
    // A release is not checked against other hosts, so it cannot be refused the way a press can.
    if (SendChannelRelease(channel, device) == 0) Radiostation_ControlCallPtt(0, keyed);
    PostStationText(foundation::RADIOSTATION_UP, keyed);
    if (!other.empty()) PostStationText(foundation::RADIOSTATION_UP, other);
  }
  return station;
}

// Looks the call up twice: first only to copy its token, the lock ending with that `if`, then
// again by token once the pair has been released. Without a call for the station nothing is
// switched, reported or posted.
void CStationPtt::Radiostation_ControlCallPtt(int pressed, const std::string& station) {
  std::string token;
  if (ConnectionLock call = FindRadiostationConnection(station)) token = call->GetCallToken();
  if (token.empty()) return;
  // The pair's call is looked up and released while the station's own call is not locked.
  const std::string pair = foundation::Radiostation_GetPair(station);
  if (!pair.empty()) m_ReleasePair(pair, station);

  // The call may have ended while the pair was being released, so the token is resolved again and
  // may now give nothing.
  ConnectionLock call = m_EndPoint ? m_EndPoint->FindConnection(token) : ConnectionLock();
  if (!call) {
    CTRACE(2, "Radiostation_ControlCallPtt: the call of station {} went away", station);
    return;
  }
  call->SendRadioControlState11(pressed != 0);
  // The address and the kind of call are copied while the call is locked, as both are needed after
  // it is let go.
  const std::string controlAddress = call->GetRadioControlAddress();
  const bool receiveCall = !call->IsLocalGroup3Call() && call->IsLocalGroup1Call();
  // Unlocked here so that the USB side, the statistics, the callback and the queue are not reached
  // with the call still locked.
  call.reset();

  if (m_UsbMonitor) {
    // A release drops the forced headset key unconditionally. A press forces it only when a second
    // operator device exists and neither operator's key is down already.
    if (pressed == 0)
      m_UsbMonitor->ForceHeadset1Ptt(false);
    else if (m_UsbMonitor->HasSecondOperatorDevice() && !m_UsbMonitor->IsSecondOperatorPttPressed() &&
             !m_UsbMonitor->IsHeadset1PttPressed())
      m_UsbMonitor->ForceHeadset1Ptt(true);
  }
  m_LoadStatistics.OpenRadioTransmission();
  m_ReportControlAddress(controlAddress, pressed != 0);
  PostStationText(foundation::RADIOSTATION_DOWN, station);
  if (receiveCall) m_TestModeLine.TimingConnected();
}

int CStationPtt::SendChannelPress(int channel, const std::string& device) {
  return SendChannelKey(channel, device, 3, foundation::USB_CHANNEL_PRESS);
}

int CStationPtt::SendChannelRelease(int channel, const std::string& device) {
  return SendChannelKey(channel, device, 4, foundation::USB_CHANNEL_RELEASE);
}

// Returns 1 when the control thread took the message or button control is off. The result is 0
// only with button control on and no thread to take the key, which Radiostation_Ptt answers by
// using the control call.
int CStationPtt::SendChannelKey(int channel, const std::string& device, std::uint32_t event, std::uint32_t code) {
  if (!m_UsbMonitor) return ChannelKeyWithoutControlThread();
  // Zeroed first because the whole structure is posted by its size, including fields not set here.
  foundation::INTERFACE_CHANNEL_MSG key{};
  key.event = event;
  key.channel = static_cast<std::uint32_t>(channel);
  foundation::copyText(key.szDevice, device);
  foundation::GetTimeStamp(&key.stamp);
  if (m_UsbMonitor->PostToControlThread(device, code, sizeof key, &key)) return 1;
  return ChannelKeyWithoutControlThread();
}

void CStationPtt::PostExternalChannelEvent(std::uint32_t code, std::uint32_t event, int channel,
                                           const std::string& device) {
  foundation::INTERFACE_CHANNEL_MSG report{};
  report.event = event;
  report.channel = static_cast<std::uint32_t>(channel);
  foundation::copyText(report.szDevice, device);
  foundation::GetTimeStamp(&report.stamp);
  m_DialogQueue.Post(code, sizeof report, &report);
}

void CStationPtt::Radiostation_ReceiveEvent(const foundation::RADIO_RECEIVE_MSG& record, int on) {
  // Records of other channel kinds neither start a reception nor end a relay.
  if (record.channelKind != 1) return;
  const std::string station(foundation::fieldText(record.szStationId));
  if (on != 0) {
    m_LoadStatistics.BeginReceive(station);
    return;
  }
  // Stands before the early return below, so the relay ends even when EndReceive has no reception
  // to report.
  m_RadioGroups.Radiostation_Retranslate(0, station);
  std::int64_t startUs = 0, durationUs = 0;
  if (m_LoadStatistics.EndReceive(station, startUs, durationUs) == 0) return;
  // Splits microseconds into whole seconds and the rest: 5250000 gives 5 and 250000. The duration
  // is cut to milliseconds, so 2345678 is journalled as 2345.
  const std::string begun = foundation::FormatTime(static_cast<std::uint32_t>(startUs / 1000000),
                                                   static_cast<std::uint32_t>(startUs % 1000000));
  AppendRadioJournal(station + ":ПРМ", fmt::format("{}-{}", begun, durationUs / 1000));
}

void CStationPtt::Radiostation_TransmitEnd(const foundation::RADIO_TRANSMIT_TIME_MSG& record) {
  const std::string station(foundation::fieldText(record.szStationId));
  // Without an id the key would consist of the suffix alone.
  if (station.empty()) return;
  AppendRadioJournal(station + ":ПРД", fmt::format("{}-{}", foundation::FormatTimeStamp(record.start), record.duration));
}

void CStationPtt::SetReverseMuteOnCalls(int on, const char* operation) {
  std::vector<std::string> tokens;
  m_CallSets.Established().GetAllToken(tokens);
  for (const std::string& token : tokens) {
    // The try is inside the loop, so a call that throws is traced and the remaining calls are
    // still switched.
    try {
      if (const ConnectionLock call = FindCall(m_EndPoint, token)) call->SetReverseMute(on);
    } catch (const std::exception& error) {
      CTRACE(0, "Exception: {}()\t{}", operation, error.what());
    }
  }
}

void CStationPtt::ProcessReverseMuteEnable() { SetReverseMuteOnCalls(1, "ProcessReverseMuteEnable"); }
void CStationPtt::ProcessReverseMuteDisable() { SetReverseMuteOnCalls(0, "ProcessReverseMuteDisable"); }

void CStationPtt::PlayBuzzerSound() {
  if (!m_UsbMonitor || !m_EndPoint) return;
  const foundation::CSoundSignalCfg buzzer(foundation::CSoundSignalCfg::Buzzer);
  // -1 asks for a tone without an end, 1000 for one second. The buzzer's volume is used in both
  // cases.
  const int duration = buzzer.IsEnabled() ? -1 : 1000;
  m_UsbMonitor->Usb_PlaySine(buzzer.GetVolume(), m_EndPoint->GetDefaultSoundPlayDevice(),
                             m_EndPoint->GetSoundTelefoneDocumentizeDevice(), duration, 601, 1801, 0, 0, 0);
}

void CStationPtt::PostStationText(std::uint32_t code, const std::string& station) {
  // The size counts the terminating zero, so a three-character id is posted as 4 bytes.
  m_Notify.NotifyQueue().Post(code, static_cast<std::uint32_t>(station.size() + 1), station.c_str());
}

}  // namespace engine
