// engine/station_board.cpp - The state table of the radio stations: which of each station's control,
// input and output devices are present, and the flag bits the local radio-channel switching sets. Every
// change is written to the station's "State" and "Mode" keys, logged, and copied to the endpoint. Beside
// it, the operator's selected station.
#include "engine/station_board.h"

#include "engine/ports/endpoint_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"
#include "platform/trace.h"

#include <algorithm>

namespace engine {
namespace {

/// The device lists of the USB monitor a station's devices are looked up in.
struct PresentDevices {
  std::vector<std::string> control, input, output;

  // Takes the three lists once, so all stations in one pass are compared with the same picture of
  // the devices. Without a monitor they stay empty and every device counts as missing.
  explicit PresentDevices(UsbMonitorPort* monitor) {
    if (monitor == nullptr) return;
    control = monitor->GetRadioControlDeviceNames();
    input = monitor->GetSoundDeviceList(0);
    output = monitor->GetSoundDeviceList(1);
  }
};

// A station with no device configured has an empty name, which is never found, so that device is
// reported missing.
bool Listed(const std::vector<std::string>& devices, const std::string& device) {
  return !device.empty() && std::find(devices.begin(), devices.end(), device) != devices.end();
}

/// The device part of the station's "Control" text, or the whole text when it is no channel address.
std::string ControlDeviceOf(const std::string& station) {
  const std::string control = foundation::Radiostation_GetControl(station);
  int channel = 0;
  std::string device;
  // The channel number is parsed only because the call needs a place for it; the lookup uses the
  // device name alone.
  return foundation::ParseLocalChannelAddress(control, channel, device) ? device : control;
}

// State 0 means no missing-device bit is set and is logged as normal; any other value is logged as
// an error with its number.
void LogState(const std::string& station, int state) {
  CTRACE(0, "Состояние радиостанции: {}({}) - {}{}", foundation::Radiostation_GetDescription(station), station,
         state == 0 ? "НОРМА:" : "ОШИБКА:", state);
}

}  // namespace

// A station that is not in the table gives kNoEntry, so callers can tell it from one whose devices
// are all present.
int CStationBoard::GetRadiostationState(const std::string& station) {
  std::lock_guard lock(m_RadiostationStatesMutex);
  const auto it = m_RadiostationStates.find(station);
  return it == m_RadiostationStates.end() ? CRadiostationState::kNoEntry : it->second.GetState();
}

// Here an unknown station gives 0, the same as a known one with no flags set.
int CStationBoard::GetRadiostationFlags(const std::string& station) {
  std::lock_guard lock(m_RadiostationStatesMutex);
  const auto it = m_RadiostationStates.find(station);
  return it == m_RadiostationStates.end() ? 0 : it->second.GetFlags();
}

bool CStationBoard::ChangeRadiostationFlags(const std::string& station, int set, int clear) {
  std::lock_guard lock(m_RadiostationStatesMutex);
  const auto it = m_RadiostationStates.find(station);
  if (it == m_RadiostationStates.end()) return false;
  // Clearing is done last, so a bit named in both arguments ends up off. With flags 5, set 2 and
  // clear 3, the steps are 7 and then 4. The mask keeps the low eight bits.
  const int flags = ((it->second.GetFlags() | set) & ~clear) & 0xFF;
  // The entry is replaced whole, with the state carried over unchanged, so only the mode key has
  // to be written.
  it->second = CRadiostationState(station, it->second.GetState(), flags);
  foundation::Radiostation_Mode(station, flags);
  return true;
}

// Reworks only the stations that use the device that came or went; the others keep their entries.
// The table stays locked until the endpoint has been given it, so no other change can slip in
// between.
void CStationBoard::UpdateRadiostationStates(const std::string& device, EndPointPort* endPoint) {
  std::lock_guard lock(m_RadiostationStatesMutex);
  const PresentDevices present(m_UsbMonitor);
  for (const std::string& listed : foundation::Radiostation_GetAllowed()) {
    const std::string station = foundation::config_text::Trim(listed);
    int state = CRadiostationState::kNoEntry;
    int flags = 0;
    if (const auto it = m_RadiostationStates.find(station); it != m_RadiostationStates.end()) {
      state = it->second.GetState();
      flags = it->second.GetFlags();
    }
    bool touched = false;
    // Changes one bit, and only when this role's device is the one reported. The bits of the other
    // roles keep their values. A device used for both input and output matches twice and updates
    // both bits.
    const auto apply = [&](const std::string& own, const std::vector<std::string>& list, int bit) {
      if (own != device) return;
      touched = true;
      state = Listed(list, own) ? state & ~bit : state | bit;
    };
    apply(ControlDeviceOf(station), present.control, CRadiostationState::kControlMissing);
    apply(foundation::Radiostation_GetInputDevice(station), present.input, CRadiostationState::kInputMissing);
    apply(foundation::Radiostation_GetOutputDevice(station), present.output, CRadiostationState::kOutputMissing);
    // Stations without this device are neither saved nor logged, which keeps one plug event from
    // rewriting every station's keys.
    if (!touched) continue;
    m_RadiostationStates.insert_or_assign(station, CRadiostationState(station, state, flags));
    foundation::Radiostation_State(station, state);
    foundation::Radiostation_Mode(station, flags);
    LogState(station, state);
  }
  if (endPoint != nullptr) endPoint->SetRadiostationState(m_RadiostationStates);
}

// Builds the table from nothing, so stations no longer allowed drop out and all flags return to 0.
// Unlike the update for one device, it tests all three roles of each station.
void CStationBoard::RebuildRadiostationStates(EndPointPort* endPoint) {
  std::lock_guard lock(m_RadiostationStatesMutex);
  m_RadiostationStates.clear();
  const PresentDevices present(m_UsbMonitor);
  for (const std::string& listed : foundation::Radiostation_GetAllowed()) {
    const std::string station = foundation::config_text::Trim(listed);
    // Starts at 0 and collects a bit for each missing device, so a station lacking input and
    // output carries both bits.
    int state = 0;
    if (!Listed(present.control, ControlDeviceOf(station))) state |= CRadiostationState::kControlMissing;
    if (!Listed(present.input, foundation::Radiostation_GetInputDevice(station)))
      state |= CRadiostationState::kInputMissing;
    if (!Listed(present.output, foundation::Radiostation_GetOutputDevice(station)))
      state |= CRadiostationState::kOutputMissing;
    m_RadiostationStates.insert_or_assign(station, CRadiostationState(station, state, 0));
    foundation::Radiostation_State(station, state);
    foundation::Radiostation_Mode(station, 0);
    LogState(station, state);
  }
  if (endPoint != nullptr) endPoint->SetRadiostationState(m_RadiostationStates);
}

// Returns a copy made under the lock, so the caller can use it while another thread selects a
// different station. The selection has its own mutex and does not wait for a rebuild of the table.
std::string CStationBoard::GetSelectedRadiostation() const {
  std::lock_guard lock(m_SelectedRadiostationMutex);
  return m_SelectedRadiostation;
}

void CStationBoard::SetSelectedRadiostation(const std::string& station) {
  std::lock_guard lock(m_SelectedRadiostationMutex);
  m_SelectedRadiostation = station;
}

}  // namespace engine
