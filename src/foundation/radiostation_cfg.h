// foundation/radiostation_cfg.h - The device and mode settings of one radio station (CRadiostationCfg)
// and of the intercom (CCommonCfg).
//
// A station record lives in "RadiostationsControl\<station id>", the intercom record in
// "InternalCommunicationControl"; both take their default listening device and microphone from
// "EndPointParameters". Records are short-lived values used by one thread at a time: every constructor
// with an id, Load and Reload read the configuration afresh, and a caller changes a mode by setting
// m_nReciveMode or m_nTransmitMode and calling Save.
#pragma once

#include "foundation/radio_channel_groups.h"

#include <string>
#include <vector>

namespace foundation {

inline constexpr const char* kRadiostationsSection = "Radiostations";
inline constexpr const char* kIntercomSection = "InternalCommunicationControl";
inline constexpr const char* kEndPointSection = "EndPointParameters";
/// "RadiostationsControl\<station id>".
std::string RadiostationSection(const std::string& station);

class CRadiostationCfg : public RadioChannelGroups {
public:
  /// Every text empty, both modes -1; reads nothing. Serves to call accessors or to be filled by Load.
  CRadiostationCfg();
  /// Reads the default devices and, for a non-empty id, the station's keys with both modes defaulting
  /// to 2. Nothing is repaired or written.
  explicit CRadiostationCfg(const std::string& station);
  virtual ~CRadiostationCfg() = default;
  CRadiostationCfg(const CRadiostationCfg&) = default;
  CRadiostationCfg& operator=(const CRadiostationCfg&) = default;

  /// Writes the record to its section and requests a registry flush; nothing without a station id.
  virtual void Save();
  /// Binds the record to the station and reads it (modes default to 0). A mode without a device in the
  /// table is repaired to -1 and the record saved. Nothing for an empty id.
  virtual void Load(const std::string& station);
  virtual std::string GetCurrentReciveDevice();
  virtual std::string GetReciveDevice(int mode);
  virtual std::string GetCurrentTransmitDevice();
  virtual std::string GetTransmitDevice(int mode);

  /// Load(station), then the device of the current (or given) mode in the station table.
  std::string GetCurrentReciveDevice(const std::string& station);
  std::string GetCurrentTransmitDevice(const std::string& station);
  std::string GetReciveDevice(const std::string& station, int mode);
  std::string GetTransmitDevice(const std::string& station, int mode);

  /// The mode whose device equals `device` exactly (first match in table order), or -1.
  int GetReciveModeOfDevice(const std::string& device);
  int GetTransmitModeOfDevice(const std::string& device);

  /// Every device any configured station uses (its local control device, its listening devices, its
  /// microphones and the default devices), each once. Loads each station in turn and then binds the
  /// record to its own station (or the intercom) again.
  std::vector<std::string> CollectStationDevices();
  std::vector<std::string> GetStationDevices();

  /// Accessor forms answering for this record itself; a failure gives "" and a trace line.
  std::string Radiostation_GetCurrentReciveDevice();
  std::string Radiostation_GetCurrentTransmitDevice();

  std::string m_strIdf;
  std::string m_strControl;
  std::string m_strHeadset1;
  std::string m_strHeadset2;
  std::string m_strSpeaker;
  std::string m_strMicHeadset1;
  std::string m_strMicHeadset2;
  std::string m_strMicDesk;
  std::string m_strMicHand1;
  std::string m_strMicHand2;
  std::string m_strDefaultSoundPlayDevice;
  std::string m_strDefaultSoundRecordDevice;
  int m_nTransmitMode = -1;
  int m_nReciveMode = -1;

protected:
  std::string stationReciveDevice(int mode) const;
  std::string stationTransmitDevice(int mode) const;
  void readDefaultDevices();
  void readStationDevices();
  /// Steps shared by the station and intercom Load: takes the two stored modes, sets each whose device
  /// (by the record's table) is empty to -1, and saves when any was set so.
  template <class Recive, class Transmit, class Saver>
  void repairModes(int reciveMode, int transmitMode, Recive currentReciveDevice, Transmit currentTransmitDevice,
                   Saver save);
};

class CCommonCfg : public CRadiostationCfg {
public:
  /// The intercom record: device keys and modes (default 0) from "InternalCommunicationControl"; the
  /// default devices stay empty until Load("") or Reload.
  CCommonCfg();
  /// With an empty id the intercom record with the default devices; with an id the station's record.
  explicit CCommonCfg(const std::string& station);
  ~CCommonCfg() override = default;
  CCommonCfg(const CCommonCfg&) = default;
  CCommonCfg& operator=(const CCommonCfg&) = default;

  void Save() override;
  /// With an id exactly CRadiostationCfg::Load; with an empty id reads the intercom section, repairs
  /// its modes by the intercom table and saves the intercom section when anything was repaired.
  void Load(const std::string& station) override;
  std::string GetCurrentReciveDevice() override;
  std::string GetReciveDevice(int mode) override;
  std::string GetCurrentTransmitDevice() override;
  std::string GetTransmitDevice(int mode) override;
  using CRadiostationCfg::GetCurrentReciveDevice;
  using CRadiostationCfg::GetCurrentTransmitDevice;
  using CRadiostationCfg::GetReciveDevice;
  using CRadiostationCfg::GetTransmitDevice;

  /// The base answer; when it is -1, the telephone earpiece (3) or microphone (5) is also tried.
  int GetReciveModeOfDevice(const std::string& device);
  int GetTransmitModeOfDevice(const std::string& device);

  /// Re-reads the record without repairing or saving (a station record is loaded as by Load).
  void Reload();
  /// The intercom's devices (not the default devices), each once.
  std::vector<std::string> GetDevices();

  std::string m_strTelephone;
  std::string m_strMicTelephone;

private:
  std::string intercomReciveDevice(int mode) const;
  std::string intercomTransmitDevice(int mode) const;
  void readIntercomDevices();
  void saveIntercom();
};

}  // namespace foundation
