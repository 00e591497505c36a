/*
 * Answers each directory query by calling the foundation accessor of the same name, keeping
 * nothing between calls. The two queries that pair names with channels get two lists from the
 * foundation, which zip joins index by index.
 */
#include "notify/configured_stations.h"

#include "foundation/external_lines.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"

namespace notify {

namespace {

// Pairing stops at the shorter list, so three names and two channels give two pairs and the third
// name is dropped; an empty list gives none. The names are taken by value so that they can be
// moved into the pairs.
std::vector<std::pair<std::string, std::uint8_t>> zip(std::vector<std::string> names,
                                                      const std::vector<std::uint8_t>& channels) {
  std::vector<std::pair<std::string, std::uint8_t>> pairs;
  for (std::size_t i = 0; i < names.size() && i < channels.size(); ++i)
    pairs.emplace_back(std::move(names[i]), channels[i]);
  return pairs;
}

}  // namespace

// The foundation:: prefix is needed in these methods: without it the name would find the member
// itself, which would then recurse without end.
std::vector<std::string> ConfiguredStations::Radiostation_GetAllowed() { return foundation::Radiostation_GetAllowed(); }

int ConfiguredStations::Radiostation_GetPriority(const std::string& station) {
  return foundation::Radiostation_GetPriority(station);
}

float ConfiguredStations::Radiostation_GetFreq(const std::string& station) {
  return foundation::Radiostation_GetFreq(station);
}

std::uint32_t ConfiguredStations::Radiostation_GetIp(const std::string& station) {
  return foundation::Radiostation_GetIp(station);
}

std::string ConfiguredStations::Radiostation_GetDescription(const std::string& station) {
  return foundation::Radiostation_GetDescription(station);
}

std::vector<std::pair<std::string, std::uint8_t>> ConfiguredStations::Radiostation_GetIdfListOnBsr(std::uint32_t unit) {
  std::vector<std::uint8_t> channels;
  auto stations = foundation::Radiostation_GetIdfListOnBsr(unit, channels);
  return zip(std::move(stations), channels);
}

std::vector<std::pair<std::string, std::uint8_t>> ConfiguredStations::Radiostation_GetBsrListOnIdf(
    const std::string& station) {
  std::vector<std::uint8_t> channels;
  auto units = foundation::Radiostation_GetBsrListOnIdf(station, channels);
  return zip(std::move(units), channels);
}

std::vector<std::string> ConfiguredStations::ExternalLine_GetGGSGatewayIp() {
  return foundation::ExternalLine_GetGGSGatewayIp();
}

std::vector<std::string> ConfiguredStations::ExternalLine_GetAllowed() { return foundation::ExternalLine_GetAllowed(); }

}  // namespace notify
