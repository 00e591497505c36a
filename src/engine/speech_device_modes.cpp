// engine/speech_device_modes.cpp - Receive and transmit modes and devices: whether a mode's device is
// attached, switching running calls to the devices of a new mode, moving the documenting routes that follow
// a station's devices, the fall-back to the default device when a chosen device has gone, the talk devices
// the main window shows, and the intercom's default devices on a USB sound device's start.
#include "engine/speech_device_modes.h"

#include "engine/call_legs.h"
#include "engine/call_sets.h"
#include "engine/channel_routes.h"
#include "engine/end_reasons.h"
#include "engine/link_settings.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/main_window_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/records.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace engine {
namespace {

using foundation::config_text::Guarded;

// The mode numbers tried when a chosen device has gone. OnUsbSoundThreadStarted writes the same 4
// and 6 as plain numbers, so a change here has to be made there too.
constexpr int kDefaultPlayMode = 4;
constexpr int kDefaultRecordMode = 6;
// Stored as a mode, -1 means that none is set. The start of a device looks for this value to
// decide whether it may fill the mode in.
constexpr int kNoDevice = -1;
constexpr int kPlayDevices = 1;
constexpr int kAllSoundDevices = 0;

/// The intercom's record with the default devices, read without repairing or saving anything.
foundation::CCommonCfg IntercomCfg() { return foundation::CCommonCfg(std::string()); }

// Compares whole names exactly, so a difference in case or spacing counts as another device.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

/// Whether the device `readDevice` names (read under ConfigMutex) is attached as a device of `kind`. The
/// monitor is asked after ConfigMutex is released: it keeps its own locks.
bool IsAttached(UsbMonitorPort* monitor, int kind, const std::function<std::string()>& readDevice,
                const std::function<std::string()>& describe) {
  // Anything thrown while reading the settings or asking the monitor is logged and counts as not
  // attached, so the checks built on this go on to their fall-back. The describing text is built
  // only in that case.
  try {
    std::string device;
    {
      std::lock_guard lock(foundation::ConfigMutex);
      device = readDevice();
    }
    // An empty name means the mode has no device, and the monitor is not asked about it. Without a
    // monitor no device counts as attached.
    return !device.empty() && monitor != nullptr && Contains(monitor->GetSoundDeviceList(kind), device);
  } catch (...) {
    CTRACE(0, "{}", describe());
    return false;
  }
}

}  // namespace

CSpeechDeviceModes::CSpeechDeviceModes(MainWindowPort& mainWindow, UsbMonitorPort* usbMonitor,
                                       foundation::Queue& dialogQueue, const std::unique_ptr<EndPointPort>& endPoint,
                                       CCallSets& callSets, CChannelRoutes& routes, StationPtt stationPtt)
    : m_MainDialog(mainWindow),
      m_UsbMonitor(usbMonitor),
      m_DialogQueue(dialogQueue),
      m_EndPoint(endPoint),
      m_CallSets(callSets),
      m_Routes(routes),
      m_StationPtt(std::move(stationPtt)) {}

// Codes that carry no record use the default size 0 and null data; the others pass the size and
// address of a filled message.
void CSpeechDeviceModes::PostToWindow(std::uint32_t code, std::uint32_t size, const void* data) const {
  m_DialogQueue.Post(code, size, data);
}

// The record is read anew at each call, so a mode saved a moment ago is already taken into
// account.
bool CSpeechDeviceModes::IsValidCurrentReciveMode() const {
  return IsAttached(m_UsbMonitor, kPlayDevices, [] { return IntercomCfg().GetCurrentReciveDevice(); },
                    [] { return std::string("Exception:IsValidCurrentReciveMode()"); });
}

// Tests the device assigned to the given mode, whichever mode is current. The fall-back uses this
// to try the default mode before storing it.
bool CSpeechDeviceModes::IsValidReciveMode(int mode) const {
  return IsAttached(m_UsbMonitor, kPlayDevices, [mode] { return IntercomCfg().GetReciveDevice(mode); },
                    [mode] { return fmt::format("Exception:IsValidReciveMode()\tMode:{}", mode); });
}

// Transmit tests look in the list of kind 0, whereas receive tests look in the list of kind 1.
bool CSpeechDeviceModes::IsValidCurrentTransmitMode() const {
  return IsAttached(m_UsbMonitor, kAllSoundDevices, [] { return IntercomCfg().GetCurrentTransmitDevice(); },
                    [] { return std::string("Exception:IsValidCurrentTransmitMode()"); });
}

bool CSpeechDeviceModes::IsValidTransmitMode(int mode) const {
  return IsAttached(m_UsbMonitor, kAllSoundDevices, [mode] { return IntercomCfg().GetTransmitDevice(mode); },
                    [mode] { return fmt::format("Exception:IsValidTransmitMode()\tMode:{}", mode); });
}

// Works as the intercom test does, but the device comes from the station's own record, so two
// stations in the same mode can give different answers.
bool CSpeechDeviceModes::IsValidCurrentRadioReciveMode(const std::string& station) const {
  return IsAttached(
      m_UsbMonitor, kPlayDevices, [&] { return foundation::CRadiostationCfg(station).GetCurrentReciveDevice(); },
      [&] { return "Exception:IsValidCurrentRadioReciveMode()\tIdf:" + station; });
}

bool CSpeechDeviceModes::IsValidRadioReciveMode(int mode, const std::string& station) const {
  return IsAttached(
      m_UsbMonitor, kPlayDevices, [&] { return foundation::CRadiostationCfg(station).GetReciveDevice(mode); },
      [&] { return fmt::format("Exception:IsValidRadioReciveMode()\tMode:{}\tIdf:{}", mode, station); });
}

bool CSpeechDeviceModes::IsValidCurrentRadioTransmitMode(const std::string& station) const {
  return IsAttached(
      m_UsbMonitor, kAllSoundDevices, [&] { return foundation::CRadiostationCfg(station).GetCurrentTransmitDevice(); },
      [&] { return "Exception:IsValidCurrentRadioTransmitMode()\tIdf:" + station; });
}

bool CSpeechDeviceModes::IsValidRadioTransmitMode(int mode, const std::string& station) const {
  return IsAttached(
      m_UsbMonitor, kAllSoundDevices, [&] { return foundation::CRadiostationCfg(station).GetTransmitDevice(mode); },
      [&] { return fmt::format("Exception:IsValidRadioTransmitMode()\tMode:{}\tIdf:{}", mode, station); });
}

// The device is read before the connection is locked: ConfigMutex comes before a connection's lock.
bool CSpeechDeviceModes::Connection_ApplyReciveDevice(const std::string& token) {
  const std::string device = CLinkSettings::GetCurrentReciveDevice();
  ConnectionLock call = FindCall(m_EndPoint, token);
  // A call that has ended meanwhile gives false, the same answer as a failed switch.
  if (!call) return false;
  // The new name has to be set before the switch, which takes no device argument of its own.
  call->SetSoundPlayDevice(device);
  return call->SwitchReceiveDevice();
}

bool CSpeechDeviceModes::Connection_ApplyTransmitDevice(const std::string& token) {
  const std::string device = CLinkSettings::GetCurrentTransmitDevice();
  ConnectionLock call = FindCall(m_EndPoint, token);
  if (!call) return false;
  call->SetSoundRecordDevice(device);
  return call->SwitchTransmitDevice();
}

void CSpeechDeviceModes::ApplyReciveDeviceToCalls() { ApplyDeviceToCalls(true); }

void CSpeechDeviceModes::ApplyTransmitDeviceToCalls() { ApplyDeviceToCalls(false); }

// Posts the notice first and then goes through seven sets of calls, switching each call to the
// device the settings name now. The new mode must therefore be saved before this runs.
void CSpeechDeviceModes::ApplyDeviceToCalls(bool receive) {
  foundation::ADDRESS_MSG applied{};
  foundation::GetTimeStamp(&applied.stamp);
  PostToWindow(receive ? foundation::INTERNAL_RECEIVE_DEVICE_SET : foundation::INTERNAL_TRANSMIT_DEVICE_SET,
               sizeof applied, &applied);

  // A call that cannot take the device is cleared, but for offered and outgoing calls, which do not
  // speak yet.
  using Walk = std::pair<foundation::CCallTokenQueue*, bool>;
  // The flag beside each set says whether a failed switch ends the call. The last two sets trade
  // places with the direction: receive takes incoming calls before outgoing ones, transmit the
  // other way round.
  const std::array<Walk, 7> walks{{
      {&m_CallSets.Established(), true},
      {&m_CallSets.Held(), true},
      {&m_CallSets.RemoteHold(), true},
      {&m_CallSets.OutgoingListening(), true},
      {&m_CallSets.IncomingListening(), true},
      {receive ? &m_CallSets.Incoming() : &m_CallSets.Outgoing(), false},
      {receive ? &m_CallSets.Outgoing() : &m_CallSets.Incoming(), false},
  }};
  for (const auto& [calls, clearOnFailure] : walks) {
    // The tokens are copied out first, so the loop does not walk the set itself while calls are
    // being cleared.
    std::vector<std::string> tokens;
    calls->GetAllToken(tokens);
    for (const std::string& token : tokens) {
      // The token returned here serves both the switch and the clearing, so a failure ends the
      // same connection that was tried.
      const std::string kept = AwayLegOf(*calls, token);
      const bool applied = receive ? Connection_ApplyReciveDevice(kept) : Connection_ApplyTransmitDevice(kept);
      // The connection lock taken inside the apply method has ended by now, so the call is cleared
      // without holding it. The endpoint is tested because its owner may have dropped it.
      if (!applied && clearOnFailure && m_EndPoint) m_EndPoint->ClearCall(kept, kEndedByLocalUser);
    }
  }
}

void CSpeechDeviceModes::Radiostation_ApplyReciveDevice(const std::string& station) {
  ApplyRadiostationDevice(station, true);
}

void CSpeechDeviceModes::Radiostation_ApplyTransmitDevice(const std::string& station) {
  ApplyRadiostationDevice(station, false);
}

// Brings one station to the device of its current mode in three steps: its running calls, its
// documenting routes, then the notice to the window. The mode must be saved beforehand, because
// the device is read from the station's record here.
void CSpeechDeviceModes::ApplyRadiostationDevice(const std::string& station, bool receive) {
  using foundation::RadioChannelGroups;
  const std::string channel = receive ? RadioChannelGroups::GetGroup1FullAddress(station)
                                      : RadioChannelGroups::GetControlFullAddress(station);
  // Without a channel address for this direction the method stops before any step, so the window
  // gets no notice either.
  if (channel.empty()) return;

  foundation::CRadiostationCfg settings(station);
  const std::string device = receive ? settings.Radiostation_GetCurrentReciveDevice()
                                     : settings.Radiostation_GetCurrentTransmitDevice();
  std::vector<std::string> tokens;
  m_CallSets.Radio().GetAllToken(tokens);
  for (const std::string& token : tokens) {
    ConnectionLock call = FindCall(m_EndPoint, token);
    // The null test comes first because the other two use the connection. What remains are local
    // group-channel calls belonging to this station; calls of other stations in the same set are
    // left alone.
    if (!call || !call->IsLocalGroupChannelCall() || call->GetRadiostationIdf() != station) continue;
    if (receive) {
      // The result of the switch is not used for a station: unlike an intercom call, a station's
      // call stays up when the switch fails.
      call->SetSoundPlayDevice(device);
      call->SwitchReceiveDevice();
    } else {
      call->SetSoundRecordDevice(device);
      call->SwitchTransmitDevice();
    }
  }

  // A route is written as source, colon, sink. With station input A and operator device B, receive
  // gives "A:B"; with operator device B and station output C, transmit gives "B:C". The operator's
  // device thus stands second for receive and first for transmit.
  const std::string route = receive ? foundation::Radiostation_GetInputDevice(station) + ":" + device
                                    : device + ":" + foundation::Radiostation_GetOutputDevice(station);
  const RouteSet filing = receive ? RouteSet::ReceiveDocumenting : RouteSet::TransmitDocumenting;
  // Each route that files this channel in this direction is moved to the new pair. When there are
  // none, nothing is created.
  for (const std::string& old : m_Routes.RoutesFiling(filing, channel)) {
    if (receive)
      m_Routes.MoveReciveDocumentingRoute(channel, old, route);
    else
      m_Routes.MoveTransmitDocumentingRoute(channel, old, route);
  }

  // The record starts zeroed; only the station name and the time are filled in.
  foundation::NAME_STATE_MSG set{};
  foundation::copyText(set.szName, station);
  foundation::GetTimeStamp(&set.stamp);
  PostToWindow(receive ? foundation::RECEIVE_DEVICE_SET : foundation::TRANSMIT_DEVICE_SET, sizeof set, &set);
}

void CSpeechDeviceModes::CheckReciveMode(const std::string&) { CheckIntercomMode(true); }

void CSpeechDeviceModes::CheckTransmitMode(const std::string&) { CheckIntercomMode(false); }

// Leaves a mode alone while its device is attached. Otherwise it stores the default mode if that
// one's device is attached, or -1 if not. For example, receive mode 2 with its device gone becomes
// 4 when the device of mode 4 is there, and -1 when it is missing too.
void CSpeechDeviceModes::CheckIntercomMode(bool receive) {
  if (receive ? IsValidCurrentReciveMode() : IsValidCurrentTransmitMode()) return;
  const int fallback = receive ? kDefaultPlayMode : kDefaultRecordMode;
  const int mode = (receive ? IsValidReciveMode(fallback) : IsValidTransmitMode(fallback)) ? fallback : kNoDevice;
  // A mode that is stored already is not applied again: the calls already have its device, and a
  // terminal with no intercom device would otherwise clear every call that runs at the check (a standby
  // copy taking over checks while the operator may already be speaking).
  const bool changed = Guarded(
      false,
      [&] {
        // The record is read again here, after the tests, so saving it writes back fresh values
        // with just the one mode changed.
        foundation::CCommonCfg intercom = IntercomCfg();
        // A reference into the record: assigning to it changes what Save writes.
        int& stored = receive ? intercom.m_nReciveMode : intercom.m_nTransmitMode;
        if (stored == mode) return false;
        stored = mode;
        intercom.Save();
        return true;
      },
      [&] { return std::string(receive ? "Exception:CheckReciveMode()" : "Exception:CheckTransmitMode()"); });
  // Runs after the save, since the calls take their device from the stored settings.
  if (changed) ApplyDeviceToCalls(receive);
}

void CSpeechDeviceModes::CheckRadioReciveModes(const std::string&) { CheckRadioModes(true); }

void CSpeechDeviceModes::CheckRadioTransmitModes(const std::string&) { CheckRadioModes(false); }

// A station whose stored mode is the fall-back already is neither saved nor applied again.
void CSpeechDeviceModes::CheckRadioModes(bool receive) {
  const int fallback = receive ? kDefaultPlayMode : kDefaultRecordMode;
  // Each station is judged by its own record, so one may fall back while its neighbour keeps its
  // mode.
  for (const std::string& station : foundation::Radiostation_GetAllowed()) {
    if (receive ? IsValidCurrentRadioReciveMode(station) : IsValidCurrentRadioTransmitMode(station)) continue;
    const bool attached =
        receive ? IsValidRadioReciveMode(fallback, station) : IsValidRadioTransmitMode(fallback, station);
    const int mode = attached ? fallback : kNoDevice;
    const bool changed = Guarded(
        false,
        [&] {
          foundation::CRadiostationCfg settings(station);
          int& stored = receive ? settings.m_nReciveMode : settings.m_nTransmitMode;
          if (stored == mode) return false;
          stored = mode;
          settings.Save();
          return true;
        },
        [&] {
          return std::string(receive ? "Exception:CheckRadioReciveModes()" : "Exception:CheckRadioTransmitModes()") +
                 "\tIdf:" + station;
        });
    // Only stations whose stored mode really changed have their calls and routes touched, and only
    // once the record is saved.
    if (changed) ApplyRadiostationDevice(station, receive);
  }
}

void CSpeechDeviceModes::CheckTalkDevices() {
  // Stays empty without a monitor, so then a single talk device in the window is enough to report
  // one missing.
  std::vector<std::string> attached;
  if (m_UsbMonitor) {
    attached = m_UsbMonitor->GetAllSoundDeviceNames();
    const std::vector<std::string> controls = m_UsbMonitor->GetRadioControlDeviceNames();
    // Talk devices may be sound devices or radio control devices, so both lists are joined before
    // the search.
    attached.insert(attached.end(), controls.begin(), controls.end());
  }
  const std::vector<std::string> talkDevices = m_MainDialog.GetTalkDeviceList();
  // One absent device is enough: with talk devices A and B and only A attached, the missing code
  // is posted. An empty talk list has nothing absent and posts the present code.
  const bool missing = std::any_of(talkDevices.begin(), talkDevices.end(),
                                   [&](const std::string& device) { return !Contains(attached, device); });
  PostToWindow(missing ? foundation::TALK_DEVICE_MISSING : foundation::TALK_DEVICE_PRESENT);
}

void CSpeechDeviceModes::OnUsbSoundThreadStarted(const std::string& device) {
  if (device.empty()) return;
  foundation::CCommonCfg intercom;
  intercom.Load("");
  // Both tests are made before either mode is changed. A direction takes the device only if its
  // mode is unset and the device is the one its default mode names, so a mode the operator chose
  // is kept.
  const bool transmit = intercom.m_nTransmitMode == -1 && intercom.GetTransmitDevice(6) == device;
  const bool receive = intercom.m_nReciveMode == -1 && intercom.GetReciveDevice(4) == device;
  if (transmit) intercom.m_nTransmitMode = 6;
  if (receive) intercom.m_nReciveMode = 4;
  // Nothing matched, so the settings are not rewritten and the running calls are not disturbed.
  if (!transmit && !receive) return;
  // A single save covers both directions and has to come before the apply calls, which read the
  // current device from the stored settings.
  intercom.Save();
  if (transmit) ApplyTransmitDeviceToCalls();
  if (receive) ApplyReciveDeviceToCalls();
}

}  // namespace engine
