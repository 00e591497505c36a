/*
 * Reads and changes the main and reserve roles directly in the station settings, with no state of
 * its own. A pair is stored on both stations, each naming the other, so pairing and unpairing have
 * to write both sides.
 */
#include "ui/dialogs/station_pairing.h"

#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"

namespace ui {

using namespace foundation;

namespace {

constexpr int kMainStatus = 1;
constexpr int kReserveStatus = 2;

/// Makes a station an unpaired main station; an empty id (no station) is left alone rather than written
/// as a section of its own.
void makeUnpairedMain(const std::string& station) {
  if (station.empty()) return;
  Radiostation_SetStatus(station, kMainStatus);
  Radiostation_SetPair(station, "");
}

}  // namespace

std::vector<MainStationRow> MainStationRows() {
  std::vector<MainStationRow> rows;
  for (const std::string& station : Radiostation_GetAllowed()) {
    if (station.empty() || Radiostation_GetStatus(station) != kMainStatus) continue;
    MainStationRow row{station, Radiostation_GetDescription(station), {}};
    if (row.description.empty()) row.description = kNoDescription;
    const std::string reserve = Radiostation_GetPair(station);
    if (!reserve.empty()) row.reserveDescription = Radiostation_GetDescription(reserve);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Checks only the pair setting, so an unpaired station is offered whatever its status.
std::vector<std::string> PairCandidates(const std::string& station) {
  std::vector<std::string> candidates;
  for (const std::string& other : Radiostation_GetAllowed())
    if (other != station && Radiostation_GetPair(other).empty()) candidates.push_back(other);
  return candidates;
}

// The former reserve is released first, while main still names it. If it is the same station as
// the new reserve, the later writes make it a reserve again. A reserve already paired elsewhere is
// not released from that partner, so pass one without a pair.
void PairStations(const std::string& main, const std::string& reserve) {
  makeUnpairedMain(Radiostation_GetPair(main));
  Radiostation_SetStatus(main, kMainStatus);
  Radiostation_SetStatus(reserve, kReserveStatus);
  Radiostation_SetPair(main, reserve);
  Radiostation_SetPair(reserve, main);
}

void UnpairStation(const std::string& main) {
  // Read before the next call clears main's pair, or the reserve could no longer be found.
  const std::string reserve = Radiostation_GetPair(main);
  makeUnpairedMain(main);
  makeUnpairedMain(reserve);
}

}  // namespace ui
