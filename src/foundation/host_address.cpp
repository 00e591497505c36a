/*
 * Finds the machine's IPv4 address and answers comparisons against it. Lookups pass through
 * hostAddress, which prefers an installed provider and otherwise uses a one-second cache over a
 * scan of the interfaces. The text and number helpers hold ConfigMutex first and take the provider
 * or cache mutex inside it.
 */
#include "foundation/host_address.h"

#include "foundation/globals.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace foundation {
namespace {

std::mutex g_providerMutex;
HostAddressProvider g_provider;

// The interface of the IPv4 default route, from the kernel's routing table.
std::string defaultRouteInterface() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // column titles
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination;
    if (fields >> name >> destination && destination == "00000000")
      return name;
  }
  return {};
}

}  // namespace

std::optional<std::uint32_t> systemHostAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return std::nullopt;
  const std::string routeInterface = defaultRouteInterface();
  std::optional<std::uint32_t> onRoute;
  std::optional<std::uint32_t> firstUp;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
      continue;
    sockaddr_in address;
    // The family check above must come first: only an AF_INET entry is known to hold a
    // sockaddr_in.
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    const std::uint32_t value = address.sin_addr.s_addr;
    // The route's interface is accepted without the up and loopback tests, which guard only the
    // fallback.
    if (!onRoute && !routeInterface.empty() && routeInterface == entry->ifa_name)
      onRoute = value;
    const bool up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0;
    if (!firstUp && up)
      firstUp = value;
  }
  freeifaddrs(list);
  return onRoute ? onRoute : firstUp;
}

HostAddressCache::HostAddressCache(HostAddressProvider read, platform::Clock& clock, platform::Clock::duration maxAge)
    : m_read(std::move(read)), m_clock(clock), m_maxAge(maxAge) {}

std::optional<std::uint32_t> HostAddressCache::get() {
  std::lock_guard lock(m_mutex);
  const platform::Clock::time_point now = m_clock.now();
  // With a maxAge of 1 s, a read at 10.0 s serves calls until just before 11.0 s. A result of no
  // address is kept equally long, since m_readAt decides, not m_address.
  if (!m_readAt || now - *m_readAt >= m_maxAge) {
    m_address = m_read();
    m_readAt = now;
  }
  return m_address;
}

void setHostAddressProvider(HostAddressProvider provider) {
  std::lock_guard lock(g_providerMutex);
  g_provider = std::move(provider);
}

std::optional<std::uint32_t> hostAddress() {
  HostAddressProvider provider;
  {
    // The provider is copied under the lock but called after it, so a provider may itself call
    // setHostAddressProvider without deadlock.
    std::lock_guard lock(g_providerMutex);
    provider = g_provider;
  }
  if (provider) return provider();
  static HostAddressCache system(systemHostAddress, platform::steadyClock(), std::chrono::seconds(1));
  return system.get();
}

std::string GetHostAddressString() {
  std::lock_guard lock(ConfigMutex);
  const std::optional<std::uint32_t> address = hostAddress();
  if (!address)
    return {};
  in_addr value{};
  value.s_addr = *address;
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &value, text, sizeof text) ? std::string(text) : std::string();
}

std::uint32_t GetHostIpAddress() {
  std::lock_guard lock(ConfigMutex);
  return hostAddress().value_or(0);
}

bool IsHostAddress(std::string_view text) {
  // GetHostAddressString locks ConfigMutex again on this thread, so the mutex must be recursive.
  std::lock_guard lock(ConfigMutex);
  const std::string own = GetHostAddressString();
  return !own.empty() && text == own;
}

}  // namespace foundation
