// notify/configured_stations.h - The StationDirectory of the running terminal: the station, unit and
// gateway settings read through the foundation's accessors.
#pragma once

#include "notify/station_directory.h"

namespace notify {

class ConfiguredStations final : public StationDirectory {
public:
  std::vector<std::string> Radiostation_GetAllowed() override;
  int Radiostation_GetPriority(const std::string& station) override;
  float Radiostation_GetFreq(const std::string& station) override;
  std::uint32_t Radiostation_GetIp(const std::string& station) override;
  std::string Radiostation_GetDescription(const std::string& station) override;
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetIdfListOnBsr(std::uint32_t unit) override;
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetBsrListOnIdf(const std::string& station) override;
  std::vector<std::string> ExternalLine_GetGGSGatewayIp() override;
  std::vector<std::string> ExternalLine_GetAllowed() override;
};

}  // namespace notify
