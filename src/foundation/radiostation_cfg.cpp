/*
 * Loads, resolves and stores which sound device a radio station or the intercom listens and talks
 * on. A record holds device names plus two mode numbers, and a mode is only an index into a table
 * that stationReciveDevice, stationTransmitDevice and their intercom counterparts turn into a
 * name. Reading fills the device fields first and the modes last, because Load checks the modes
 * against those fields and writes the record back when one leads nowhere. In CCommonCfg an empty
 * m_strIdf selects the intercom's section and table, and a filled one the station's. ConfigMutex
 * is recursive, so public methods take it and still call each other.
 */
#include "foundation/radiostation_cfg.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/reg_flush_thread.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <algorithm>
#include <mutex>

namespace foundation {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Skips empty names and keeps first-seen order, so unset device fields never reach a result list.
void appendOnce(std::vector<std::string>& list, const std::string& name) {
  if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

// For station "7" the result is "RadiostationsControl\7"; the doubled backslash is one character.
std::string RadiostationSection(const std::string& station) { return "RadiostationsControl\\" + station; }

CRadiostationCfg::CRadiostationCfg() = default;

CRadiostationCfg::CRadiostationCfg(const std::string& station) {
  // The read helpers take no lock themselves, so whoever calls them must already hold ConfigMutex.
  Lock lock(ConfigMutex);
  readDefaultDevices();
  m_nReciveMode = 2;
  m_nTransmitMode = 2;
  // Leaves after the default devices are read: with an empty id the record has those two names and
  // both modes at 2, but GetReciveDevice(mode) still answers "" because m_strIdf is empty.
  if (station.empty()) return;
  m_strIdf = station;
  readStationDevices();
  platform::Config cfg(platform::settingsStore(), RadiostationSection(m_strIdf));
  // A missing key means 2 here (speaker, desk microphone) but 0 in Load (first headset), so the
  // two ways of reading can disagree for a station that has no stored mode.
  m_nReciveMode = cfg.getInteger("ReciveMode", 2);
  m_nTransmitMode = cfg.getInteger("TransmitMode", 2);
}

void CRadiostationCfg::readDefaultDevices() {
  platform::Config cfg(platform::settingsStore(), kEndPointSection);
  m_strDefaultSoundPlayDevice = cfg.getString("DefaultSoundPlayDevice");
  m_strDefaultSoundRecordDevice = cfg.getString("DefaultSoundRecordDevice");
}

void CRadiostationCfg::readStationDevices() {
  platform::Config cfg(platform::settingsStore(), RadiostationSection(m_strIdf));
  m_strControl = cfg.getString("Control");
  m_strHeadset1 = cfg.getString("Headset1");
  m_strHeadset2 = cfg.getString("Headset2");
  m_strSpeaker = cfg.getString("Speaker");
  m_strMicHeadset1 = cfg.getString("MicHeadset1");
  m_strMicHeadset2 = cfg.getString("MicHeadset2");
  m_strMicDesk = cfg.getString("MicDesk");
  m_strMicHand1 = cfg.getString("MicHand1");
  m_strMicHand2 = cfg.getString("MicHand2");
}

// Shared by both Load methods, which pass in their own table lookup and save step. Example: stored
// receive mode 1 with an empty Headset2 becomes -1, and the record is saved once even if the
// transmit mode is repaired too.
template <class Recive, class Transmit, class Saver>
void CRadiostationCfg::repairModes(int reciveMode, int transmitMode, Recive currentReciveDevice,
                                   Transmit currentTransmitDevice, Saver save) {
  bool changed = false;
  // Must be set before the lookup runs, since the callback takes no argument and reads the mode
  // from this field.
  m_nReciveMode = reciveMode;
  if (currentReciveDevice().empty()) {
    m_nReciveMode = -1;
    changed = true;
  }
  m_nTransmitMode = transmitMode;
  if (currentTransmitDevice().empty()) {
    m_nTransmitMode = -1;
    changed = true;
  }
  if (changed) save();
}

void CRadiostationCfg::Load(const std::string& station) {
  Lock lock(ConfigMutex);
  if (station.empty()) return;
  m_strIdf = station;
  readStationDevices();
  // Has to come before repairModes: modes 4 and 6 resolve to the default devices, and with those
  // unread a valid mode would be reset to -1 and saved.
  readDefaultDevices();
  platform::Config cfg(platform::settingsStore(), RadiostationSection(m_strIdf));
  // The callbacks are virtual calls. In a CCommonCfg they still end in the station table and
  // station section, because m_strIdf was filled above.
  repairModes(
      cfg.getInteger("ReciveMode", 0), cfg.getInteger("TransmitMode", 0),
      [this] { return GetCurrentReciveDevice(); }, [this] { return GetCurrentTransmitDevice(); },
      [this] { Save(); });
}

// Writes the whole record, empty texts included, so a "Control" set elsewhere after this record
// was read is replaced by the older value held here. The default devices are left out because they
// belong to another section.
void CRadiostationCfg::Save() {
  Lock lock(ConfigMutex);
  if (m_strIdf.empty()) return;
  platform::Config cfg(platform::settingsStore(), RadiostationSection(m_strIdf));
  cfg.setString("Control", m_strControl);
  cfg.setString("Headset1", m_strHeadset1);
  cfg.setString("Headset2", m_strHeadset2);
  cfg.setString("Speaker", m_strSpeaker);
  cfg.setString("MicHeadset1", m_strMicHeadset1);
  cfg.setString("MicHeadset2", m_strMicHeadset2);
  cfg.setString("MicDesk", m_strMicDesk);
  cfg.setString("MicHand1", m_strMicHand1);
  cfg.setString("MicHand2", m_strMicHand2);
  cfg.setInteger("ReciveMode", m_nReciveMode);
  cfg.setInteger("TransmitMode", m_nTransmitMode);
  RequestRegistryFlush();
}

// Mode 3 is missing on purpose of the numbering: it is the intercom's telephone, so a station gets
// "" for it, as for -1 or any unknown number.
std::string CRadiostationCfg::stationReciveDevice(int mode) const {
  switch (mode) {
    case 0: return m_strHeadset1;
    case 1: return m_strHeadset2;
    case 2: return m_strSpeaker;
    case 4: return m_strDefaultSoundPlayDevice;
    default: return {};
  }
}

// Numbered separately from the receive modes: 4 is the second hand microphone here but the default
// device there. Mode 5 is the intercom's telephone microphone and gives "" for a station.
std::string CRadiostationCfg::stationTransmitDevice(int mode) const {
  switch (mode) {
    case 0: return m_strMicHeadset1;
    case 1: return m_strMicHeadset2;
    case 2: return m_strMicDesk;
    case 3: return m_strMicHand1;
    case 4: return m_strMicHand2;
    case 6: return m_strDefaultSoundRecordDevice;
    default: return {};
  }
}

std::string CRadiostationCfg::GetCurrentReciveDevice() { return GetReciveDevice(m_nReciveMode); }

std::string CRadiostationCfg::GetReciveDevice(int mode) {
  Lock lock(ConfigMutex);
  return m_strIdf.empty() ? std::string() : stationReciveDevice(mode);
}

std::string CRadiostationCfg::GetCurrentTransmitDevice() { return GetTransmitDevice(m_nTransmitMode); }

std::string CRadiostationCfg::GetTransmitDevice(int mode) {
  Lock lock(ConfigMutex);
  return m_strIdf.empty() ? std::string() : stationTransmitDevice(mode);
}

// Rebinds this record to the given station as a side effect, and Load may save a repaired mode. A
// mode repaired to -1 yields "".
std::string CRadiostationCfg::GetCurrentReciveDevice(const std::string& station) {
  Lock lock(ConfigMutex);
  Load(station);
  return stationReciveDevice(m_nReciveMode);
}

std::string CRadiostationCfg::GetCurrentTransmitDevice(const std::string& station) {
  Lock lock(ConfigMutex);
  Load(station);
  return stationTransmitDevice(m_nTransmitMode);
}

// Uses the caller's mode unchanged, whatever Load does to the stored one, and looks only in the
// station table.
std::string CRadiostationCfg::GetReciveDevice(const std::string& station, int mode) {
  Lock lock(ConfigMutex);
  Load(station);
  return stationReciveDevice(mode);
}

std::string CRadiostationCfg::GetTransmitDevice(const std::string& station, int mode) {
  Lock lock(ConfigMutex);
  Load(station);
  return stationTransmitDevice(mode);
}

// Order decides when one device fills several fields: the same name in Headset2 and Speaker gives
// 1. An empty text equals the first empty field, so callers should not read its result as a chosen
// device.
int CRadiostationCfg::GetReciveModeOfDevice(const std::string& device) {
  Lock lock(ConfigMutex);
  if (device == m_strHeadset1) return 0;
  if (device == m_strHeadset2) return 1;
  if (device == m_strSpeaker) return 2;
  if (device == m_strDefaultSoundPlayDevice) return 4;
  return -1;
}

int CRadiostationCfg::GetTransmitModeOfDevice(const std::string& device) {
  Lock lock(ConfigMutex);
  if (device == m_strMicHeadset1) return 0;
  if (device == m_strMicHeadset2) return 1;
  if (device == m_strMicDesk) return 2;
  if (device == m_strMicHand1) return 3;
  if (device == m_strMicHand2) return 4;
  if (device == m_strDefaultSoundRecordDevice) return 6;
  return -1;
}

std::vector<std::string> CRadiostationCfg::CollectStationDevices() {
  Lock lock(ConfigMutex);
  const std::vector<std::string> stations = Radiostation_GetAllowed();
  // Copied because each Load below overwrites m_strIdf.
  const std::string ownId = m_strIdf;
  std::vector<std::string> devices;
  for (const auto& station : stations) {
    // Reuses this record as the work buffer, so field changes not yet saved are lost, and a
    // station with an unusable mode is repaired and saved on the way.
    Load(station);
    int channel = 0;
    std::string controlDevice;
    // Only the device part of a control address counts; an address that does not parse as a local
    // channel adds nothing.
    if (!m_strControl.empty() && ParseLocalChannelAddress(m_strControl, channel, controlDevice))
      appendOnce(devices, controlDevice);
    for (const std::string* field :
         {&m_strHeadset1, &m_strHeadset2, &m_strSpeaker, &m_strMicHeadset1, &m_strMicHeadset2, &m_strMicDesk,
          &m_strMicHand1, &m_strMicHand2, &m_strDefaultSoundRecordDevice, &m_strDefaultSoundPlayDevice})
      appendOnce(devices, *field);
  }
  // Load with an empty id does not clear m_strIdf, so without this line an intercom record would
  // stay bound to the last station and a later Save would write to that station's section.
  m_strIdf = ownId;
  Load(ownId);
  return devices;
}

std::vector<std::string> CRadiostationCfg::GetStationDevices() {
  Lock lock(ConfigMutex);
  return CollectStationDevices();
}

std::string CRadiostationCfg::Radiostation_GetCurrentReciveDevice() {
  // The inner call is virtual, so an intercom record answers from its own table, telephone
  // included.
  return config_text::Guarded(
      std::string(), [&] { return GetCurrentReciveDevice(); },
      [] { return std::string("Exception:Radiostation_GetCurrentReciveDevice()"); });
}

std::string CRadiostationCfg::Radiostation_GetCurrentTransmitDevice() {
  return config_text::Guarded(
      std::string(), [&] { return GetCurrentTransmitDevice(); },
      [] { return std::string("Exception:Radiostation_GetCurrentTransmitDevice()"); });
}

// ---- intercom record ----

CCommonCfg::CCommonCfg() {
  Lock lock(ConfigMutex);
  readIntercomDevices();
  platform::Config cfg(platform::settingsStore(), kIntercomSection);
  m_nReciveMode = cfg.getInteger("ReciveMode", 0);
  m_nTransmitMode = cfg.getInteger("TransmitMode", 0);
}

CCommonCfg::CCommonCfg(const std::string& station) : CRadiostationCfg(station) {
  // With an id the base constructor has already read everything; with none it has read the default
  // devices, and the modes of 2 it set are replaced below.
  if (!station.empty()) return;
  Lock lock(ConfigMutex);
  readIntercomDevices();
  platform::Config cfg(platform::settingsStore(), kIntercomSection);
  m_nReciveMode = cfg.getInteger("ReciveMode", 0);
  m_nTransmitMode = cfg.getInteger("TransmitMode", 0);
}

void CCommonCfg::readIntercomDevices() {
  platform::Config cfg(platform::settingsStore(), kIntercomSection);
  m_strHeadset1 = cfg.getString("Headset1");
  m_strHeadset2 = cfg.getString("Headset2");
  m_strSpeaker = cfg.getString("Speaker");
  m_strTelephone = cfg.getString("Telephone");
  m_strMicHeadset1 = cfg.getString("MicHeadset1");
  m_strMicHeadset2 = cfg.getString("MicHeadset2");
  m_strMicDesk = cfg.getString("MicDesk");
  m_strMicHand1 = cfg.getString("MicHand1");
  m_strMicHand2 = cfg.getString("MicHand2");
  m_strMicTelephone = cfg.getString("MicTelephone");
}

void CCommonCfg::saveIntercom() {
  Lock lock(ConfigMutex);
  platform::Config cfg(platform::settingsStore(), kIntercomSection);
  cfg.setString("Headset1", m_strHeadset1);
  cfg.setString("Headset2", m_strHeadset2);
  cfg.setString("Speaker", m_strSpeaker);
  cfg.setString("Telephone", m_strTelephone);
  cfg.setString("MicHeadset1", m_strMicHeadset1);
  cfg.setString("MicHeadset2", m_strMicHeadset2);
  cfg.setString("MicDesk", m_strMicDesk);
  cfg.setString("MicHand1", m_strMicHand1);
  cfg.setString("MicHand2", m_strMicHand2);
  cfg.setString("MicTelephone", m_strMicTelephone);
  cfg.setInteger("ReciveMode", m_nReciveMode);
  cfg.setInteger("TransmitMode", m_nTransmitMode);
  RequestRegistryFlush();
}

void CCommonCfg::Save() {
  Lock lock(ConfigMutex);
  if (!m_strIdf.empty()) {
    CRadiostationCfg::Save();
    return;
  }
  saveIntercom();
}

void CCommonCfg::Load(const std::string& station) {
  Lock lock(ConfigMutex);
  if (!station.empty()) {
    CRadiostationCfg::Load(station);
    return;
  }
  readDefaultDevices();
  readIntercomDevices();
  platform::Config cfg(platform::settingsStore(), kIntercomSection);
  // Goes straight to the intercom table and saveIntercom, not to GetCurrentReciveDevice and Save,
  // because those choose by m_strIdf, which may still name a station loaded earlier.
  repairModes(
      cfg.getInteger("ReciveMode", 0), cfg.getInteger("TransmitMode", 0),
      [this] { return intercomReciveDevice(m_nReciveMode); },
      [this] { return intercomTransmitDevice(m_nTransmitMode); }, [this] { saveIntercom(); });
}

// Chooses by the id already held. An intercom mode without a device is kept as stored, whereas the
// station branch goes through Load and its repair.
void CCommonCfg::Reload() {
  Lock lock(ConfigMutex);
  if (!m_strIdf.empty()) {
    CRadiostationCfg::Load(m_strIdf);
    return;
  }
  readDefaultDevices();
  readIntercomDevices();
  platform::Config cfg(platform::settingsStore(), kIntercomSection);
  m_nReciveMode = cfg.getInteger("ReciveMode", 0);
  m_nTransmitMode = cfg.getInteger("TransmitMode", 0);
}

// Adds only the telephone to the station table; the other numbers mean the same in both.
std::string CCommonCfg::intercomReciveDevice(int mode) const {
  return mode == 3 ? m_strTelephone : stationReciveDevice(mode);
}

std::string CCommonCfg::intercomTransmitDevice(int mode) const {
  return mode == 5 ? m_strMicTelephone : stationTransmitDevice(mode);
}

std::string CCommonCfg::GetCurrentReciveDevice() { return GetReciveDevice(m_nReciveMode); }

std::string CCommonCfg::GetReciveDevice(int mode) {
  Lock lock(ConfigMutex);
  return m_strIdf.empty() ? intercomReciveDevice(mode) : CRadiostationCfg::GetReciveDevice(mode);
}

std::string CCommonCfg::GetCurrentTransmitDevice() { return GetTransmitDevice(m_nTransmitMode); }

std::string CCommonCfg::GetTransmitDevice(int mode) {
  Lock lock(ConfigMutex);
  return m_strIdf.empty() ? intercomTransmitDevice(mode) : CRadiostationCfg::GetTransmitDevice(mode);
}

// The telephone is tried last, so a device set as both Speaker and Telephone gives 2, not 3. The
// method is not virtual: called through a CRadiostationCfg reference, the base version runs and
// never returns 3.
int CCommonCfg::GetReciveModeOfDevice(const std::string& device) {
  Lock lock(ConfigMutex);
  const int mode = CRadiostationCfg::GetReciveModeOfDevice(device);
  return mode == -1 && device == m_strTelephone ? 3 : mode;
}

int CCommonCfg::GetTransmitModeOfDevice(const std::string& device) {
  Lock lock(ConfigMutex);
  const int mode = CRadiostationCfg::GetTransmitModeOfDevice(device);
  return mode == -1 && device == m_strMicTelephone ? 5 : mode;
}

// Works from the fields in memory without reading the configuration, so changes not yet saved are
// included.
std::vector<std::string> CCommonCfg::GetDevices() {
  Lock lock(ConfigMutex);
  std::vector<std::string> devices;
  for (const std::string* field : {&m_strHeadset1, &m_strHeadset2, &m_strSpeaker, &m_strTelephone, &m_strMicHeadset1,
                                   &m_strMicHeadset2, &m_strMicDesk, &m_strMicHand1, &m_strMicHand2,
                                   &m_strMicTelephone})
    appendOnce(devices, *field);
  return devices;
}

}  // namespace foundation
