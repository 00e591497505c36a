// engine/link_addresses.cpp - The address functions of the settings that the panel and the station dialog
// use: a channel address split into its channel and device, and whether an address is in this host's network.
#include "engine/link_settings.h"

#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/host_address.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace engine {

bool CLinkSettings::SplitChannelAddress(const std::string& address, int& channel, std::string& rest) {
  std::lock_guard lock(foundation::ConfigMutex);
  const auto star = address.find('*');
  if (star == std::string::npos) return false;
  channel = std::atoi(address.substr(0, star).c_str());
  if (channel == 0) return false;
  rest = address.substr(star + 1);
  return true;
}

bool CLinkSettings::IsLocalNetworkAddress(const std::string& address, const std::string& mask) {
  std::lock_guard lock(foundation::ConfigMutex);
  const std::optional<std::uint32_t> host = foundation::hostAddress();
  std::uint32_t other = 0, bits = 0;
  // An address or mask that is no dotted IPv4 address names no network.
  if (!host || !foundation::config_text::ParseIpv4(address, other) || !foundation::config_text::ParseIpv4(mask, bits))
    return false;
  return (*host & bits) == (other & bits);
}

}  // namespace engine
