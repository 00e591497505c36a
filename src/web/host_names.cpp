// web/host_names.cpp - The names and addresses of this machine.
#include "web/host_names.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

namespace web {

namespace {

// Decides whether a Host header names this machine. The header is reduced to its bare name,
// lower-cased, and compared with "localhost", the loopback addresses, the interface addresses and
// the host name, in that order. A system lookup that fails counts as no match.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

/// The name part of a Host header: without its port, brackets and a trailing dot.
std::string_view hostPart(std::string_view host) {
  // "[::1]:8080" gives "::1"; without the closing bracket the result is empty, which IsOwnHostName
  // refuses.
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    return close == std::string_view::npos ? std::string_view{} : host.substr(1, close - 1);
  }
  const std::size_t colon = host.find(':');
  // A single colon marks a port; a bare IPv6 address has several and stays whole.
  if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos)
    host = host.substr(0, colon);
  if (host.ends_with('.')) host.remove_suffix(1);
  return host;
}

bool isLoopbackLiteral(const std::string& name) {
  in_addr v4{};
  if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return name == "::1";
}

bool isOwnAddress(const std::string& name) {
  unsigned char wanted[sizeof(in6_addr)] = {};
  int family = AF_INET;
  if (::inet_pton(AF_INET, name.c_str(), wanted) != 1) {
    family = AF_INET6;
    if (::inet_pton(AF_INET6, name.c_str(), wanted) != 1) return false;
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
    // getifaddrs can list an interface without an address, where ifa_addr is null.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != family) continue;
    if (family == AF_INET)
      found = std::memcmp(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, wanted, 4) == 0;
    else
      found = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, wanted, 16) == 0;
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace

bool IsOwnHostName(std::string_view host) {
  // A missing header passes, but a header that leaves no name, such as ":80", is refused below.
  if (host.empty()) return true;
  const std::string name = lowered(hostPart(host));
  if (name.empty()) return false;
  if (name == "localhost" || isLoopbackLiteral(name) || isOwnAddress(name)) return true;
  // Zero-filled and one byte longer than gethostname may fill, so a cut name still ends in a null.
  char own[256] = {};
  if (::gethostname(own, sizeof own - 1) != 0) return false;
  return name == lowered(own);
}

}  // namespace web
