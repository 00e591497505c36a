// engine/speech_device_modes.h - CSpeechDeviceModes, the speech devices of the intercom and the radio
// stations: whether a receive or transmit mode's device is attached, the fall-back to the default mode when
// a chosen device has gone, switching running calls and a station's calls and documenting routes to the
// devices of a new mode, the talk devices the main window shows, and the additional (second-operator)
// headset; the stations a speech device's push-to-talk key switches, the default modes a newly started
// device gives the intercom and the stations, and the RT-mode key.
//
// Threads: the validity tests, SwitchTalkDevice and IsAdditionalHeadsetAvailable run on any thread (the
// mode dialogs and the main window call them): they read the settings under ConfigMutex, ask the USB
// monitor, which keeps its own locks, and post to the dialog queue. The rest is link thread only, as it
// walks the call sets and moves the documenting routes. The component keeps no state of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace foundation {
class Queue;
struct ADDRESS_MSG;
}  // namespace foundation

namespace engine {

class CCallSets;
class CChannelRoutes;
class EndPointPort;
class MainWindowPort;
class UsbMonitorPort;

class CSpeechDeviceModes {
public:
  /// Keys (pressed 1) or releases (0) a station or its pair; the station id, or empty when neither can be
  /// switched.
  using StationPtt = std::function<std::string(int pressed, const std::string& station)>;

  /// `usbMonitor` knows the attached devices (none: no device is attached); the main window's records go
  /// to `dialogQueue`; `endPoint` is the owner's slot of the endpoint, read at every use as the owner
  /// makes and drops it; `callSets` and `routes` are the engine's calls and channel routes; `stationPtt`
  /// keys the stations of a speech device's push-to-talk.
  CSpeechDeviceModes(MainWindowPort& mainWindow, UsbMonitorPort* usbMonitor, foundation::Queue& dialogQueue,
                     const std::unique_ptr<EndPointPort>& endPoint, CCallSets& callSets, CChannelRoutes& routes,
                     StationPtt stationPtt);
  CSpeechDeviceModes(const CSpeechDeviceModes&) = delete;
  CSpeechDeviceModes& operator=(const CSpeechDeviceModes&) = delete;

  // Whether the device of the intercom's or a station's current mode, or of `mode`, is attached. Any thread.
  bool IsValidCurrentReciveMode() const;
  bool IsValidReciveMode(int mode) const;
  bool IsValidCurrentTransmitMode() const;
  bool IsValidTransmitMode(int mode) const;
  bool IsValidCurrentRadioReciveMode(const std::string& station) const;
  bool IsValidRadioReciveMode(int mode, const std::string& station) const;
  bool IsValidCurrentRadioTransmitMode(const std::string& station) const;
  bool IsValidRadioTransmitMode(int mode, const std::string& station) const;

  /// The main window's talk-device toggle: on hands the last of two or more attached headsets (in
  /// character-code order) to the USB monitor as the second operator's device, and tells the window when
  /// there is no second headset; off takes it back. True when a device was set or cleared. Any thread.
  bool SwitchTalkDevice(bool on) const;
  /// Whether more than one headset is attached, so that the talk can go to an additional one. Any thread.
  bool IsAdditionalHeadsetAvailable() const;

  // The rest is link thread only.
  /// Tells the main window whether each of its talk devices is attached.
  void CheckTalkDevices();
  // A mode whose device is not attached falls back to the default mode (or none when that mode's device is
  // missing too), and the calls or the station take the new device. Every mode is checked, whichever
  // `device` went.
  void CheckRadioTransmitModes(const std::string& device);
  void CheckRadioReciveModes(const std::string& device);
  void CheckTransmitMode(const std::string& device);
  void CheckReciveMode(const std::string& device);
  /// Switches the station's local group-channel calls to its current device, moves its documenting routes
  /// and tells the main window.
  void Radiostation_ApplyReciveDevice(const std::string& station);
  void Radiostation_ApplyTransmitDevice(const std::string& station);
  /// Tells the main window and switches the running calls to the intercom's current device; a speaking
  /// call that cannot take it is cleared.
  void ApplyReciveDeviceToCalls();
  void ApplyTransmitDeviceToCalls();
  /// A headset's attachment (`attached` 1) or removal (0): tells the main window whether the talk can go to
  /// an additional headset.
  void UpdateAdditionalHeadset(int attached, const foundation::ADDRESS_MSG& record);
  /// A USB sound device has started: the intercom's unset modes whose default device it is take it.
  void OnUsbSoundThreadStarted(const std::string& device);
  /// The device's push-to-talk key: keys or releases each station of its list (the loudspeaker-line entry
  /// is only shown); the stations to show, each followed by ';'.
  std::string SpeechDevice_Ptt(const std::string& device, int pressed);
  /// A speech device has started: the unset modes of the intercom and of each station that the device's
  /// table names take it, and the calls or the station switch to it.
  void SpeechDevice_AssignModes(const std::string& device);
  /// The RT-mode key (function key 20) down or up on the current receive device; the main window shows it
  /// down only when the USB monitor took it.
  void FunctionKey_RTMode(int down);

private:
  bool Connection_ApplyReciveDevice(const std::string& token);
  bool Connection_ApplyTransmitDevice(const std::string& token);
  void ApplyDeviceToCalls(bool receive);
  void CheckIntercomMode(bool receive);
  void CheckRadioModes(bool receive);
  void ApplyRadiostationDevice(const std::string& station, bool receive);
  void PostToWindow(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr) const;

  MainWindowPort& m_MainDialog;
  UsbMonitorPort* m_UsbMonitor;
  foundation::Queue& m_DialogQueue;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  CCallSets& m_CallSets;
  CChannelRoutes& m_Routes;
  StationPtt m_StationPtt;
};

}  // namespace engine
