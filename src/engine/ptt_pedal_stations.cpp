// engine/ptt_pedal_stations.cpp - The radio stations assigned to the foot pedal: "PttPedalConfig" of
// "PTT Pedal", the station ids joined by ",". The main window keys every listed station when the pedal
// goes down; the pedal dialog edits the list.
#include "engine/link_thread.h"

#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "platform/config_store.h"

#include <algorithm>
#include <mutex>

namespace engine {
namespace {

constexpr const char* kPedalSection = "PTT Pedal";
constexpr const char* kPedalKey = "PttPedalConfig";

std::vector<std::string> ReadPedalStations() {
  return foundation::config_text::SplitKeepEmpty(platform::settingsStore().getString(kPedalSection, kPedalKey, ""),
                                                 ',');
}

void WritePedalStations(const std::vector<std::string>& stations) {
  std::string text;
  for (std::size_t i = 0; i < stations.size(); ++i) text += (i == 0 ? "" : ",") + stations[i];
  platform::settingsStore().setString(kPedalSection, kPedalKey, text);
}

}  // namespace

std::vector<std::string> CLinkSettings::GetPttPedalStations() {
  std::lock_guard lock(foundation::ConfigMutex);
  return ReadPedalStations();
}

// A station is listed when a whole piece equals its id: "1" is not listed by "11".
bool CLinkSettings::AddPttPedalStation(const std::string& station) {
  std::lock_guard lock(foundation::ConfigMutex);
  std::vector<std::string> stations = ReadPedalStations();
  if (std::find(stations.begin(), stations.end(), station) != stations.end()) return false;
  stations.push_back(station);
  WritePedalStations(stations);
  return true;
}

bool CLinkSettings::RemovePttPedalStation(const std::string& station) {
  std::lock_guard lock(foundation::ConfigMutex);
  std::vector<std::string> stations = ReadPedalStations();
  const auto kept = std::remove(stations.begin(), stations.end(), station);
  if (kept == stations.end()) return false;
  stations.erase(kept, stations.end());
  WritePedalStations(stations);
  return true;
}

}  // namespace engine
