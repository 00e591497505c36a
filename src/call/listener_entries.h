// call/listener_entries.h - Which "Terminal Listeners" entries the endpoint can open when it starts.
//
// The entries are stored from the endpoint's page and opened only at the next start, where an entry that
// cannot be opened leaves the terminal without that listener. So the page refuses an entry on an address
// this host does not have, on port 0 (no caller knows where to reach it) and on the web service's port;
// the web service's page refuses, the other way round, a port a listener takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ConfigStore;
}

namespace call {

/// The web service's port when none is stored.
inline constexpr int kDefaultWebServicePort = 9000;

/// The web service's listening port as stored ("HTTP Port" of "Parameters", cut to 16 bits).
int WebServicePort(const platform::ConfigStore& store);

/// The "Terminal Listeners" entries as stored, in order; empty when none is stored, and the endpoint then
/// listens on every address at the default port ("*").
std::vector<std::string> StoredListenerEntries(const platform::ConfigStore& store);

/// True when the endpoint listens on `port` after its next start: a stored entry names it, or, with none
/// stored, it is the port of "*".
bool IsListenerPort(const platform::ConfigStore& store, int port);

/// True for a listener address text that names any address or one of this host's, on a port other than
/// 0 and `webPort`.
bool IsUsableListenerAddress(std::string_view text, int webPort);

}  // namespace call
