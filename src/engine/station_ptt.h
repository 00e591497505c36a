// engine/station_ptt.h - CStationPtt, the radio stations' push-to-talk and the channel keys: keying a station
// or its pair by its channel key or over its radio-control call, pressing and releasing the key of a unit's
// channel, the report of an external channel's state, the stations' receive and transmit journals, reverse
// mute on the established calls and the buzzer.
//
// Threads: link thread only. It keeps no state of its own: the ports it posts to (the USB monitor, the
// notify thread, the dialog queue) and the connections (locked one at a time) keep their own locks, and
// the journals are written to the statistics store under foundation::ConfigMutex.
#pragma once

#include "engine/ports/connection_port.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace foundation {
class Queue;
struct RADIO_RECEIVE_MSG;
struct RADIO_TRANSMIT_TIME_MSG;
}  // namespace foundation

namespace engine {

class CCallSets;
class CChannelRoutes;
class CLoadStatistics;
class CRadioGroups;
class CTestModeLine;
class EndPointPort;
class NotifyPort;
class UsbMonitorPort;

class CStationPtt {
public:
  /// Releases the pair's transmit state held by its radio-control call, for `station` to be keyed.
  using ReleasePair = std::function<void(const std::string& pair, const std::string& station)>;
  /// Reports the button of a radio-control address as connected (keyed true) or released to the main
  /// window.
  using ReportControlAddress = std::function<void(const std::string& address, bool keyed)>;

  /// `usbMonitor` drives the channel keys and the headset's push-to-talk (none: no key is driven); the
  /// station texts go to the notify thread, the channel reports to `dialogQueue`; `endPoint` is the owner's
  /// slot of the endpoint, read at every use as the owner makes and drops it; `callSets` and `routes` are
  /// the engine's calls and channel routes; `releasePair` and `reportControlAddress` reach the call road.
  CStationPtt(UsbMonitorPort* usbMonitor, NotifyPort& notify, foundation::Queue& dialogQueue,
              const std::unique_ptr<EndPointPort>& endPoint, CCallSets& callSets, const CChannelRoutes& routes,
              CLoadStatistics& loadStatistics, CRadioGroups& radioGroups, CTestModeLine& testModeLine,
              ReleasePair releasePair, ReportControlAddress reportControlAddress);
  CStationPtt(const CStationPtt&) = delete;
  CStationPtt& operator=(const CStationPtt&) = delete;

  /// Keys (or releases) the station, or its pair when the pair's transmit side is the connected one; the
  /// station id, or empty when neither can be switched.
  std::string Radiostation_Ptt(int pressed, const std::string& station);
  /// Switches the transmit state of the station's radio-control call.
  void Radiostation_ControlCallPtt(int pressed, const std::string& station);
  /// The station's radio-control call has its transmit state on.
  bool IsControlCallTransmitting(const std::string& station);
  /// The station's local group-channel call among the radio calls, locked; empty when there is none.
  ConnectionLock FindRadiostationConnection(const std::string& station);

  /// Presses or releases the key of a unit's channel; nonzero when it was done.
  int SendChannelPress(int channel, const std::string& device);
  int SendChannelRelease(int channel, const std::string& device);
  /// Reports an external channel's state to the main window.
  void PostExternalChannelEvent(std::uint32_t code, std::uint32_t event, int channel, const std::string& device);

  /// A station's receiver opens (on 1) or closes (0); a closed one is journalled and ends its relay.
  void Radiostation_ReceiveEvent(const foundation::RADIO_RECEIVE_MSG& record, int on);
  /// Journals a station's ended transmission.
  void Radiostation_TransmitEnd(const foundation::RADIO_TRANSMIT_TIME_MSG& record);

  /// Reverse mute on (or off) for every established call.
  void ProcessReverseMuteEnable();
  void ProcessReverseMuteDisable();

  void PlayBuzzerSound();

private:
  /// Posts a channel key's press (event 3) or release (event 4) to the unit's control thread.
  int SendChannelKey(int channel, const std::string& device, std::uint32_t event, std::uint32_t code);
  void SetReverseMuteOnCalls(int on, const char* operation);
  void PostStationText(std::uint32_t code, const std::string& station);

  UsbMonitorPort* m_UsbMonitor;
  NotifyPort& m_Notify;
  foundation::Queue& m_DialogQueue;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  CCallSets& m_CallSets;
  const CChannelRoutes& m_Routes;
  CLoadStatistics& m_LoadStatistics;
  CRadioGroups& m_RadioGroups;
  CTestModeLine& m_TestModeLine;
  ReleasePair m_ReleasePair;
  ReportControlAddress m_ReportControlAddress;
};

}  // namespace engine
