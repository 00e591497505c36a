// engine/station_board.h - CStationBoard, the radio-station state table and the operator's selected
// station: the only engine state that other threads read.
//
// Threads: the link thread writes both; the notify thread and the main window read the table, the call
// buttons read the selected station. The table is under m_RadiostationStatesMutex, re-entrant as the flag
// setters read the entry while holding it, and taken before ConfigMutex; the selected station is under
// m_SelectedRadiostationMutex.
#pragma once

#include "engine/ports/radiostation_state.h"

#include <mutex>
#include <string>

namespace engine {

class EndPointPort;
class UsbMonitorPort;

class CStationBoard {
public:
  /// `usbMonitor` tells which station devices are attached; none: every device counts as missing.
  explicit CStationBoard(UsbMonitorPort* usbMonitor) : m_UsbMonitor(usbMonitor) {}
  CStationBoard(const CStationBoard&) = delete;
  CStationBoard& operator=(const CStationBoard&) = delete;

  // The table. Any thread; the flag setters also write "Mode".
  /// The missing-device bits of the station's entry; 7 without an entry.
  int GetRadiostationState(const std::string& station);
  /// The flag byte of the station's entry; 0 without an entry.
  int GetRadiostationFlags(const std::string& station);
  /// ORs `set` and clears `clear` in the entry's flags; false, nothing written, for a station without an
  /// entry.
  bool ChangeRadiostationFlags(const std::string& station, int set, int clear);

  // Rebuilding the table from the attached devices: each change is written to the station's "State" and
  // "Mode" keys, logged, and the whole table copied to `endPoint` (when there is one). Link thread.
  /// Re-checks the stations one of whose devices is `device`.
  void UpdateRadiostationStates(const std::string& device, EndPointPort* endPoint);
  /// Builds the table anew for every allowed station, with cleared flags.
  void RebuildRadiostationStates(EndPointPort* endPoint);

  /// The operator's selected radio station; empty when none. Any thread.
  std::string GetSelectedRadiostation() const;
  /// Link thread.
  void SetSelectedRadiostation(const std::string& station);

private:
  UsbMonitorPort* m_UsbMonitor;
  std::recursive_mutex m_RadiostationStatesMutex;
  RadiostationStates m_RadiostationStates;
  mutable std::mutex m_SelectedRadiostationMutex;
  std::string m_SelectedRadiostation;
};

}  // namespace engine
