// ui/dialogs/station_pairing.h - Main and reserve radio stations: the rows the station set shows, the
// stations that may become a reserve, and pairing and unpairing, each written straight to the stations'
// settings ("Status" 1 main / 2 reserve, "Pair" the other station of the pair).
#pragma once

#include <string>
#include <vector>

namespace ui {

/// The text of a main station without a description.
inline constexpr const char* kNoDescription = "Описание отсутсвует";

struct MainStationRow {
  std::string station;
  std::string description;         // kNoDescription when the station has none
  std::string reserveDescription;  // empty without a reserve
};

/// One row per configured main station (a station without "Status" counts as main), in configuration order.
std::vector<MainStationRow> MainStationRows();
/// The configured stations other than `station` that have no pair, in configuration order.
std::vector<std::string> PairCandidates(const std::string& station);
/// Makes `reserve` the reserve of `main`; a former reserve of `main` becomes an unpaired main station.
void PairStations(const std::string& main, const std::string& reserve);
/// Makes `main` and its reserve, if any, unpaired main stations.
void UnpairStation(const std::string& main);

}  // namespace ui
