// engine/station_board.h - CStationBoard, the radio-station state table and the operator's selected
// station: the only engine state that other threads read. Beside them, the choice of the selected station
// and its raised receive volume, and the station levels sent to the radio-control devices.
//
// Threads: the link thread writes both; the notify thread and the main window read the table, the call
// buttons read the selected station. The table is under m_RadiostationStatesMutex, re-entrant as the flag
// setters read the entry while holding it, and taken before ConfigMutex; the selected station is under
// m_SelectedRadiostationMutex. The selection and the volumes run on the link thread (the level dialogs
// send their levels through it as well).
#pragma once

#include "engine/ports/radiostation_state.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace foundation {
class Queue;
struct USER_REQUEST_MSG;
}  // namespace foundation

namespace engine {

class EndPointPort;
class UsbMonitorPort;

class CStationBoard {
public:
  /// `usbMonitor` tells which station devices are attached (none: every device counts as missing) and
  /// takes the volumes; the selected station is reported to the main window by `dialogQueue`.
  CStationBoard(UsbMonitorPort* usbMonitor, foundation::Queue& dialogQueue)
      : m_UsbMonitor(usbMonitor), m_DialogQueue(dialogQueue) {}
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

  // The operator's choice and the volumes (selected_radiostation.cpp). Link thread.
  /// A station button's selection: chooses its station, or clears the selection when it is the selected
  /// one already; reports the station left and the one selected to the main window.
  void SelectRadiostation(const foundation::USER_REQUEST_MSG& request);
  /// Raises (raise 1) or restores (0) the receive volume of `station` when it is the selected one.
  void ApplySelectedRadiostationVolume(int raise, const std::string& station);
  /// Sends a station's level to the control thread of its radio-control device; without that thread true
  /// only while button control is off.
  bool SendRadiostationVolume(std::uint32_t channel, const std::string& device, double level);

private:
  UsbMonitorPort* m_UsbMonitor;
  foundation::Queue& m_DialogQueue;
  std::recursive_mutex m_RadiostationStatesMutex;
  RadiostationStates m_RadiostationStates;
  mutable std::mutex m_SelectedRadiostationMutex;
  std::string m_SelectedRadiostation;
};

}  // namespace engine
