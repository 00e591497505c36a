// call/listener_entries.cpp - Listener entries checked against this host and the web service's port.
#include "call/listener_entries.h"

#include "h323stack/h323_endpoint.h"
#include "platform/config_store.h"
#include "platform/tcp_socket.h"

#include <algorithm>

namespace call {

namespace {

/// True when this host has `ip`: the system lets a socket be bound to it.
bool isOwnAddress(std::uint32_t ip) {
  // Port 0 lets the system pick a free port, so the answer depends on the address and not on
  // whether a particular port is taken. The listener is a temporary that ends with this statement.
  int error = 0;
  return platform::TcpListener::listen(platform::SocketAddress{ip, 0}, error, 1).isOpen();
}

}  // namespace

std::vector<std::string> StoredListenerEntries(const platform::ConfigStore& store) {
  constexpr std::string_view kSection = "Terminal Listeners";
  std::vector<std::string> entries;
  const int count = store.getInteger(kSection, "Interface Array Size", 0);
  // The stored names count from 1: a size of 2 reads "Interface 1" and "Interface 2". A zero or
  // negative size gives an empty list.
  for (int i = 1; i <= count; ++i) entries.push_back(store.getString(kSection, "Interface " + std::to_string(i)));
  return entries;
}

bool IsListenerPort(const platform::ConfigStore& store, int port) {
  std::vector<std::string> entries = StoredListenerEntries(store);
  if (entries.empty()) entries.emplace_back("*");
  return std::any_of(entries.begin(), entries.end(), [port](const std::string& entry) {
    const auto address = h323::ParseListenerAddress(entry);
    // An entry that does not parse matches no port.
    return address && address->port == port;
  });
}

int WebServicePort(const platform::ConfigStore& store) {
  // The mask keeps the low 16 bits: a stored 65616 gives 80.
  return store.getInteger("Parameters", "HTTP Port", kDefaultWebServicePort) & 0xFFFF;
}

bool IsUsableListenerAddress(std::string_view text, int webPort) {
  const auto address = h323::ParseListenerAddress(text);
  // The port is checked first, so the trial bind runs only for an otherwise acceptable address
  // that names one specific host address.
  if (!address || address->port == 0 || address->port == webPort) return false;
  return address->isAny() || isOwnAddress(address->ip);
}

}  // namespace call
