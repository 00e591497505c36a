// notify/link_queries.h - What the notify thread asks of the link thread. The engine implements it over
// its station table; the calls come from the notify thread, so the implementation must be thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace notify {

class LinkQueries {
public:
  virtual ~LinkQueries() = default;

  /// Seconds since the terminal started.
  virtual std::uint32_t GetUpTime() = 0;
  /// The state and the flag bits the engine keeps for the station (7 when it has none).
  virtual int GetRadiostationState(const std::string& station) = 0;
  virtual int GetRadiostationFlags(const std::string& station) = 0;
};

}  // namespace notify
