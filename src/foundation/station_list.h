// foundation/station_list.h - The attributes of the stations in "Radiostations" and the radio interface
// units they are reached on.
//
// Each key of "Radiostations" is a station id; its value is a comma-separated line: description,
// frequency change allowed, priority, serving IP, frequency-server IP, type, and the unit list
// "<unit ip>:<channel index>&...". Empty fields keep their place; a missing field reads as its default.
// Addresses are IPv4 values in network byte order. Every accessor holds ConfigMutex and turns a failure
// into its default with a level-0 trace line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {

std::string Radiostation_GetDescription(const std::string& station);  // field 0
int Radiostation_IsFreqChange(const std::string& station);            // field 1, non-zero = allowed
int Radiostation_GetPriority(const std::string& station);             // field 2
/// Field 3; this host's own address when the value is empty, or the field is missing, not an IPv4
/// address, or 0.0.0.0. 0 (0.0.0.0) on a failure.
std::uint32_t Radiostation_GetIp(const std::string& station);
/// Field 4 when it is a valid IPv4 address; false (address untouched) otherwise.
bool Radiostation_GetFreqServerIP(const std::string& station, std::uint32_t& address);
std::string Radiostation_GetType(const std::string& station);          // field 5

/// The units of a station in item order; indexes[i] receives the channel index of entry i.
std::vector<std::string> Radiostation_GetBsrListOnIdf(const std::string& station, std::vector<std::uint8_t>& indexes);
/// Every station item on the unit (a station with two items for it is listed twice); indexes[i] is the
/// channel index of entry i. Nothing found leaves `indexes` untouched.
std::vector<std::string> Radiostation_GetIdfListOnBsr(std::uint32_t unit, std::vector<std::uint8_t>& indexes);
/// The first station with an item for the unit and channel index; "" when none.
std::string Radiostation_GetIdfOnBsr(std::uint32_t unit, std::uint8_t index);

}  // namespace foundation
