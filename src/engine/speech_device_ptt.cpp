// engine/speech_device_ptt.cpp - The stations a speech device's push-to-talk key switches (kept in the
// settings as a list per device), keying them, the default modes a newly started speech device gives the
// intercom and the stations, and the RT-mode key.
#include "engine/link_settings.h"
#include "engine/ports/usb_monitor_port.h"
#include "engine/speech_device_modes.h"

#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/station_list.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace engine {
namespace {

constexpr const char* kSpeechDevicesSection = "SpeechDevicesParameters";
// An entry that may stand in a device's list among the station ids. It is shown when the key is
// used but is not passed on for keying.
constexpr const char* kGgsPtt = "GGS";

// The key is the device name, a space and ":ptt", so device "H1" is stored under "H1 :ptt".
// Dropping the space would leave lists already saved unread.
std::string PttKey(const std::string& device) { return device + " :ptt"; }

// Takes no lock itself: the callers hold ConfigMutex, which also lets them read and write back as
// one step.
std::vector<std::string> ReadPttList(const std::string& device) {
  return foundation::config_text::SplitKeepEmpty(
      platform::settingsStore().getString(kSpeechDevicesSection, PttKey(device), ""), ',');
}

// Joins the entries with commas, so "7" and "GGS" become "7,GGS". An id must not contain a comma,
// or it would be read back as two entries. An empty list is written as an empty value.
void WritePttList(const std::string& device, const std::vector<std::string>& stations) {
  std::string value;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    if (i > 0) value += ',';
    value += stations[i];
  }
  platform::settingsStore().setString(kSpeechDevicesSection, PttKey(device), value);
}

bool Holds(const std::vector<std::string>& pieces, const std::string& station) {
  return std::find(pieces.begin(), pieces.end(), station) != pieces.end();
}

// Says which directions were filled in, so the caller switches only those calls.
struct ModesGiven {
  bool transmit = false;
  bool recive = false;
};

/// Gives each unset (-1) mode of the record the mode `device` has in the record's table, when it has one,
/// and saves the record when a mode was given. The intercom's record looks its modes up its own way.
template <class Cfg>
ModesGiven GiveUnsetModes(Cfg& cfg, const std::string& device) {
  // In this function -1 has two uses: in the record it means an unset mode, and from the lookup it
  // means the device is not in the table. A mode already set is never replaced, and a device found
  // for one direction only leaves the other unset.
  ModesGiven given;
  if (cfg.m_nTransmitMode == -1) {
    const int mode = cfg.GetTransmitModeOfDevice(device);
    if (mode != -1) cfg.m_nTransmitMode = mode, given.transmit = true;
  }
  if (cfg.m_nReciveMode == -1) {
    const int mode = cfg.GetReciveModeOfDevice(device);
    if (mode != -1) cfg.m_nReciveMode = mode, given.recive = true;
  }
  // The save comes before the return, so callers can apply the device at once from the stored
  // record.
  if (given.transmit || given.recive) cfg.Save();
  return given;
}

}  // namespace

std::vector<std::string> CLinkSettings::GetSpeechDevicePttStations(const std::string& device) {
  std::lock_guard lock(foundation::ConfigMutex);
  return ReadPttList(device);
}

void CLinkSettings::SetSpeechDevicePttStations(const std::string& device, const std::vector<std::string>& stations) {
  std::lock_guard lock(foundation::ConfigMutex);
  WritePttList(device, stations);
}

bool CLinkSettings::IsSpeechDevicePttStation(const std::string& device, const std::string& station) {
  std::lock_guard lock(foundation::ConfigMutex);
  return Holds(ReadPttList(device), station);
}

// The lock spans the read, the test and the write, so two threads adding stations cannot lose each
// other's entry. Gives false for a station already listed and writes nothing.
bool CLinkSettings::AddSpeechDevicePttStation(const std::string& device, const std::string& station) {
  std::lock_guard lock(foundation::ConfigMutex);
  std::vector<std::string> pieces = ReadPttList(device);
  if (Holds(pieces, station)) return false;
  pieces.push_back(station);
  WritePttList(device, pieces);
  return true;
}

// The result says whether stations remain, not whether one was removed. Removing "7" from "7,9"
// gives true; removing it from "7" alone gives false, as does asking for a station that is not
// listed.
bool CLinkSettings::RemoveSpeechDevicePttStation(const std::string& device, const std::string& station) {
  std::lock_guard lock(foundation::ConfigMutex);
  std::vector<std::string> pieces = ReadPttList(device);
  const auto it = std::find(pieces.begin(), pieces.end(), station);
  if (it == pieces.end()) return false;
  pieces.erase(it);
  WritePttList(device, pieces);
  return !pieces.empty();
}

bool CLinkSettings::IsSpeechDeviceGgsPtt(const std::string& device) { return IsSpeechDevicePttStation(device, kGgsPtt); }

std::string CSpeechDeviceModes::SpeechDevice_Ptt(const std::string& device, int pressed) {
  std::string shown;
  // The list is fetched as a copy and ConfigMutex is released before the first station is keyed,
  // so a slow station does not hold up the settings.
  for (const std::string& piece : CLinkSettings::GetSpeechDevicePttStations(device)) {
    const auto started = std::chrono::steady_clock::now();
    if (piece == kGgsPtt) {
      shown += piece + ";";
    } else {
      // The answer may name the station's pair, so the returned id is shown rather than the listed
      // one. With an empty answer, a press shows nothing for this entry, while a release still
      // shows the listed id so the window can let it go.
      const std::string keyed = m_StationPtt(pressed, piece);
      if (!keyed.empty())
        shown += keyed + ";";
      else if (pressed == 0)
        shown += piece + ";";
    }
    // Measured for each entry separately, so the log tells which station took long to switch.
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    CTRACE(1, "Радиостанция: {}\tТангента: {}\tВремя: {}", piece, pressed != 0 ? "Нажата" : "Отжата", spent.count());
  }
  return shown;
}

void CSpeechDeviceModes::SpeechDevice_AssignModes(const std::string& device) {
  if (device.empty()) return;
  foundation::CCommonCfg intercom;
  intercom.Load("");
  // The helper has saved the record by the time it returns, so the apply calls below find the new
  // mode.
  const ModesGiven intercomModes = GiveUnsetModes(intercom, device);
  if (intercomModes.transmit) ApplyTransmitDeviceToCalls();
  if (intercomModes.recive) ApplyReciveDeviceToCalls();

  for (const std::string& station : foundation::Radiostation_GetAllowed()) {
    // A new record is loaded for each station, so no value carries over from the one before.
    foundation::CRadiostationCfg cfg;
    cfg.Load(station);
    const ModesGiven modes = GiveUnsetModes(cfg, device);
    if (modes.transmit) Radiostation_ApplyTransmitDevice(station);
    if (modes.recive) Radiostation_ApplyReciveDevice(station);
  }
}

void CSpeechDeviceModes::FunctionKey_RTMode(int down) {
  // The monitor is told of the release as well as the press. Without a monitor the result is
  // false, and a press is then shown as up.
  const bool set = m_UsbMonitor && m_UsbMonitor->SetRTMode(down != 0, CLinkSettings::GetCurrentReciveDevice());
  PostToWindow(down != 0 && set ? foundation::GUI_FUNCTION_KEY_20_DOWN : foundation::GUI_FUNCTION_KEY_20_UP);
}

}  // namespace engine
