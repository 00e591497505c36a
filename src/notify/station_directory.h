// notify/station_directory.h - The configuration the notify thread reads: the radio stations with their
// priorities, frequencies and addresses, the radio interface units they are bound to, and the line
// gateways. ConfiguredStations reads the terminal's settings; tests give a fixed table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace notify {

class StationDirectory {
public:
  virtual ~StationDirectory() = default;

  /// The configured station ids in configuration order.
  virtual std::vector<std::string> Radiostation_GetAllowed() = 0;
  virtual int Radiostation_GetPriority(const std::string& station) = 0;
  virtual float Radiostation_GetFreq(const std::string& station) = 0;
  /// The station's configured address, network byte order.
  virtual std::uint32_t Radiostation_GetIp(const std::string& station) = 0;
  virtual std::string Radiostation_GetDescription(const std::string& station) = 0;
  /// The stations served by a unit (network-order address), each with its 1-based channel on the unit.
  virtual std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetIdfListOnBsr(std::uint32_t unit) = 0;
  /// The units of a station as dotted address texts, each with the station's channel on that unit.
  virtual std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetBsrListOnIdf(const std::string& station) = 0;
  /// The configured line gateway addresses as dotted texts.
  virtual std::vector<std::string> ExternalLine_GetGGSGatewayIp() = 0;
  /// The configured external line ids.
  virtual std::vector<std::string> ExternalLine_GetAllowed() = 0;
};

}  // namespace notify
