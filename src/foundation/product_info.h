// foundation/product_info.h - The terminal's own identity: its product name, maker and version, as the
// web pages, the trace banner and the messages to other endpoints and gatekeepers give them.
#pragma once

#include <string>

namespace foundation {

inline constexpr const char* kProductName = "Терминал диспетчерской связи";
inline constexpr const char* kManufacturerName = "Corvane";
inline constexpr unsigned kMajorVersion = 2;
inline constexpr unsigned kMinorVersion = 1;
inline constexpr unsigned kBuildNumber = 27;  // release build

/// "2.1.27": major, minor, the release mark ".", build.
inline std::string ProductVersion() {
  return std::to_string(kMajorVersion) + "." + std::to_string(kMinorVersion) + "." + std::to_string(kBuildNumber);
}

}  // namespace foundation
