// engine/load_statistics.h - The statistics sections of the traffic load and the local-day arithmetic the
// load counting and the housekeeping share.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class ConfigStore;
}

namespace engine {

inline constexpr const char* kStatTerminal = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Terminal";
inline constexpr const char* kStatGroundChannel = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Ground Channel";
inline constexpr const char* kStatRadioChannel = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Radio Channel";
inline constexpr const char* kStatDayGroundChannel =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Day\\Ground Channel";
inline constexpr const char* kStatDayRadioChannel = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Day\\Radio Channel";

/// Appends `entry` to the comma-separated value of `key`.
void AppendStatisticsEntry(platform::ConfigStore& store, const char* section, const std::string& key,
                           const std::string& entry);

/// The local time zone's offset from UTC, in seconds, at `utcSeconds`.
std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds);
/// Days since 1970 in local time at `utcSeconds`.
std::int64_t LocalDay(std::int64_t utcSeconds);

}  // namespace engine
