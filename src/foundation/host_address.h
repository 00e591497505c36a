// foundation/host_address.h - This host's own IPv4 address, as the address helpers compare against it.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

/// Gives this host's primary IPv4 address in network byte order, or nothing when there is none.
using HostAddressProvider = std::function<std::optional<std::uint32_t>()>;

/// The machine's primary IPv4 address: the first IPv4 address of the interface that carries the default
/// route, else the first IPv4 address of any interface that is up and not a loopback; nothing otherwise.
/// Read afresh at each call, so a changed address is seen at once.
std::optional<std::uint32_t> systemHostAddress();

/// Keeps the address that `read` gives for `maxAge` of `clock`, so that frequent address checks do not
/// read the interfaces and the routing table each time. Any thread.
class HostAddressCache {
public:
  HostAddressCache(HostAddressProvider read, platform::Clock& clock, platform::Clock::duration maxAge);
  std::optional<std::uint32_t> get();

private:
  HostAddressProvider m_read;
  platform::Clock& m_clock;
  const platform::Clock::duration m_maxAge;
  std::mutex m_mutex;
  std::optional<platform::Clock::time_point> m_readAt;
  std::optional<std::uint32_t> m_address;
};

/// Replaces where this host's address comes from (tests pin it); an empty provider restores
/// systemHostAddress. Any thread.
void setHostAddressProvider(HostAddressProvider provider);

/// This host's address from the current provider; without one, systemHostAddress read at most once a
/// second, so a changed address is seen within a second. Any thread.
std::optional<std::uint32_t> hostAddress();

/// This host's address as dotted text; empty when it cannot be determined. Holds ConfigMutex.
std::string GetHostAddressString();
/// This host's address in network byte order; 0 when it cannot be determined. Holds ConfigMutex.
std::uint32_t GetHostIpAddress();
/// True when `text` equals GetHostAddressString exactly (an empty text never does).
bool IsHostAddress(std::string_view text);

}  // namespace foundation
