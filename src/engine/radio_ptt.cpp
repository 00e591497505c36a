// engine/radio_ptt.cpp - Radio push-to-talk: which stations a speech device's key switches, keying a
// station or its pair by its channel key or over its radio-control call, the receive and transmit
// journals, station volumes, the default modes of a new speech device, the RT-mode key and the buzzer.
#include "engine/link_thread.h"
#include "engine/load_statistics.h"

#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/sound_signal_cfg.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace engine {
namespace {

using foundation::RadioChannelGroups;

/// ReleaseRadiostationPair's group of a station's control channel.
constexpr int kControlGroup = 3;

/// Appends `entry` to the station journal key, under the configuration lock.
void AppendRadioJournal(const std::string& key, const std::string& entry) {
  // Keys and releases radio stations for push-to-talk and records when they received and
  // transmitted. Radiostation_Ptt settles whether the station or its pair is to be switched and
  // tries the channel key first; when that returns 0, Radiostation_ControlCallPtt does it over the
  // station's radio-control call. The end of a reception stops the relay to other stations and
  // then writes the journal. Journal entries are appended under the configuration lock taken here,
  // so callers must not hold that lock already unless it is recursive.
  std::lock_guard lock(foundation::ConfigMutex);
  AppendStatisticsEntry(platform::statisticsStore(), kStatRadioChannel, key, entry);
}

}  // namespace

bool CLinkThread::IsControlCallTransmitting(const std::string& station) {
  const ConnectionLock call = FindRadiostationConnection(station);
  // The lookup may find no call, and the lock is then empty and counts as not transmitting.
  return call && call->IsGroup2ControlOn();
}

std::string CLinkThread::Radiostation_Ptt(int pressed, const std::string& station) {
  const std::string pair = foundation::Radiostation_GetPair(station);
  std::string keyed, other;
  // The order sets the preference: a connected transmit channel wins over a control call, and
  // within each the station wins over its pair. If only the pair has a transmit channel, the pair
  // is keyed and the station becomes the other one, even when the station has a control call.
  if (m_Routes.IsTransmitChannelConnected(station)) {
    keyed = station, other = pair;
  } else if (m_Routes.IsTransmitChannelConnected(pair)) {
    keyed = pair, other = station;
  } else if (IsControlCallTransmitting(station)) {
    keyed = station, other = pair;
  } else if (IsControlCallTransmitting(pair)) {
    keyed = pair, other = station;
  } else {
    return {};
  }

  int channel = 0;
  // On a press the other station of the pair is released first, before the chosen one is keyed.
  if (pressed != 0 && !other.empty()) {
    const std::string device = RadioChannelGroups::GetControlDevice(other, channel);
    if (SendChannelRelease(channel, device) == 0) Radiostation_ControlCallPtt(0, keyed);
  }
  const std::string device = RadioChannelGroups::GetControlDevice(keyed, channel);
  if (pressed != 0) {
    bool keyable = true;
    // A station in use elsewhere is keyed only when it has a nonzero priority and
    // IsRadiostationFree agrees for that priority; with priority 0 the press is refused. A release
    // skips this check, so a key that is down can always be let go.
    if (m_Notify.IsRadiostationUsedByOtherHost(keyed)) {
      const int priority = foundation::Radiostation_GetPriority(keyed);
      keyable = priority != 0 && m_Notify.IsRadiostationFree(keyed, static_cast<std::uint8_t>(priority & 0xFF));
    }
    if (!keyable) {
      CTRACE(2, "Radio station {} is held by another terminal: not keyed", keyed);
      return station;
    }
    if (SendChannelPress(channel, device) == 0) Radiostation_ControlCallPtt(1, keyed);
    PostStationText(foundation::RADIOSTATION_DOWN, keyed);
    if (!other.empty()) PostStationText(foundation::RADIOSTATION_DOWN, other);
  } else {
    if (SendChannelRelease(channel, device) == 0) Radiostation_ControlCallPtt(0, keyed);
    PostStationText(foundation::RADIOSTATION_UP, keyed);
    if (!other.empty()) PostStationText(foundation::RADIOSTATION_UP, other);
  }
  return station;
}

void CLinkThread::Radiostation_ControlCallPtt(int pressed, const std::string& station) {
  std::string token;
  // Only the token is kept: the lock lives no longer than this statement, which leaves the call
  // unlocked while the pair is handled.
  if (ConnectionLock call = FindRadiostationConnection(station)) token = call->GetCallToken();
  if (token.empty()) return;
  // The pair's call is looked up and released while the station's own call is not locked.
  const std::string pair = foundation::Radiostation_GetPair(station);
  if (!pair.empty()) ReleaseRadiostationPair(pair, station, kControlGroup);

  // The call may have ended while it was unlocked, so it is looked up again by its token, and the
  // work stops if it is gone.
  ConnectionLock call = m_EndPoint ? m_EndPoint->FindConnection(token) : ConnectionLock();
  if (!call) {
    CTRACE(2, "Radiostation_ControlCallPtt: the call of station {} went away", station);
    return;
  }
  call->SendRadioControlState11(pressed != 0);
  // What is needed later is read while the call is locked; the lock is then dropped before the
  // headset, the statistics and the notifications are dealt with.
  const std::string controlAddress = call->GetRadioControlAddress();
  const bool receiveCall = !call->IsLocalGroup3Call() && call->IsLocalGroup1Call();
  call.reset();

  if (m_UsbMonitor) {
    // A release always lifts the forced headset key. A press forces it only when there is a second
    // operator device and neither operator's key is down, so that a key really held is not
    // overridden.
    if (pressed == 0)
      m_UsbMonitor->ForceHeadset1Ptt(false);
    else if (m_UsbMonitor->HasSecondOperatorDevice() && !m_UsbMonitor->IsSecondOperatorPttPressed() &&
             !m_UsbMonitor->IsHeadset1PttPressed())
      m_UsbMonitor->ForceHeadset1Ptt(true);
  }
  m_LoadStatistics.OpenRadioTransmission();
  if (pressed != 0)
    PostEngineEstablished(controlAddress, nullptr);
  else
    Connection_NotifyReleased(controlAddress, nullptr, 0, 1, 0);
  PostStationText(foundation::RADIOSTATION_DOWN, station);
  if (receiveCall) m_TestModeLine.TimingConnected();
}

void CLinkThread::Radiostation_ReceiveEvent(const foundation::RADIO_RECEIVE_MSG& record, int on) {
  if (record.channelKind != 1) return;
  const std::string station(foundation::fieldText(record.szStationId));
  if (on != 0) {
    m_LoadStatistics.BeginReceive(station);
    return;
  }
  // The relay stops before the journal is considered, so the other members are released even when
  // no start of the reception was recorded and the method returns early.
  m_RadioGroups.Radiostation_Retranslate(0, station);
  std::int64_t startUs = 0, durationUs = 0;
  if (m_LoadStatistics.EndReceive(station, startUs, durationUs) == 0) return;
  // The start is split into seconds and microseconds, and the duration is written in milliseconds:
  // a start of 12345678 us gives 12 s and 345678 us, and a duration of 2500000 us is written as
  // 2500.
  const std::string begun = foundation::FormatTime(static_cast<std::uint32_t>(startUs / 1000000),
                                                   static_cast<std::uint32_t>(startUs % 1000000));
  AppendRadioJournal(station + ":ПРМ", fmt::format("{}-{}", begun, durationUs / 1000));
}

void CLinkThread::Radiostation_TransmitEnd(const foundation::RADIO_TRANSMIT_TIME_MSG& record) {
  const std::string station(foundation::fieldText(record.szStationId));
  if (station.empty()) return;
  AppendRadioJournal(station + ":ПРД", fmt::format("{}-{}", foundation::FormatTimeStamp(record.start), record.duration));
}

void CLinkThread::Connection_BeginRadiostation(const foundation::USER_REQUEST_MSG& request) {
  ConnectionBeginOptions options;
  options.radiostationCall = true;
  Connection_Begin(request, options);
}

void CLinkThread::PlayBuzzerSound() {
  // Both are needed: the monitor plays the tone, and the end point names the devices it goes to.
  if (!m_UsbMonitor || !m_EndPoint) return;
  const foundation::CSoundSignalCfg buzzer(foundation::CSoundSignalCfg::Buzzer);
  const int duration = buzzer.IsEnabled() ? -1 : 1000;
  m_UsbMonitor->Usb_PlaySine(buzzer.GetVolume(), m_EndPoint->GetDefaultSoundPlayDevice(),
                             m_EndPoint->GetSoundTelefoneDocumentizeDevice(), duration, 601, 1801, 0, 0, 0);
}

}  // namespace engine
