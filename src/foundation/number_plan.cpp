/*
 * Translates both ways between dialled numbers and call addresses, reading the settings store
 * during each conversion. Towards an address, the gateway prefixes come first, then a literal IP
 * address, then the number's own plan entry. The way back searches the plan by value and returns
 * the key. The conversions call one another while ConfigMutex is held, so the lock has to be
 * recursive.
 */
#include "foundation/number_plan.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/radio_channel_groups.h"
#include "platform/config_store.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

namespace foundation {

namespace {

using namespace config_text;
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kNumberPlanSection = "NumberPlan";
constexpr const char* kEndPointSection = "EndPointParameters";

// Guarded by ConfigMutex.
bool g_engineAvailable = false;
// While this is empty, SelectGatewayChannelAddress can only pick a channel on this host.
std::vector<std::string> g_ggsGateways;

// number "@" gateway when the trimmed number begins with the trimmed prefix; "" when the gateway is
// empty. `matched` tells whether the prefix matched at all.
std::string gatewayFor(const std::string& number, const std::string& trimmedNumber, const char* prefixKey,
                       const char* gatewayKey, bool& matched) {
  const platform::Config cfg(platform::settingsStore(), kEndPointSection);
  const std::string prefix = Trim(cfg.getString(prefixKey));
  // An unset prefix is ruled out first, because comparing zero characters would match every
  // number.
  matched = !prefix.empty() && trimmedNumber.compare(0, prefix.size(), prefix) == 0;
  if (!matched) return {};
  const std::string gateway = cfg.getString(gatewayKey);
  // The number goes in as given, not trimmed. With prefix "9" and gateway "gw", "9123" becomes
  // "9123@gw".
  return gateway.empty() ? std::string() : number + "@" + gateway;
}

// The host part of a channel address equals `host` exactly.
bool channelOnHost(const std::string& channelAddress, const std::string& host) {
  if (host.empty() || !IsChannelAddress(channelAddress)) return false;
  return channelAddress.substr(channelAddress.find('@') + 1) == host;
}

// The normalised (trimmed, lower-cased) value of every "NumberPlan" entry, with its key, in store order.
template <class Visit>
std::string firstEntry(Visit matches) {
  auto& store = platform::settingsStore();
  // The first match ends the search, so of two entries with equal values the earlier key wins.
  // Matchers see lower-case text, so what they compare it with must be lower-case too.
  for (const auto& key : store.keys(kNumberPlanSection))
    if (matches(ToLowerAscii(Trim(store.getString(kNumberPlanSection, key))))) return key;
  return {};
}

}  // namespace

void NumberPlan::SetEngineAvailable(bool available) {
  Lock lock(ConfigMutex);
  g_engineAvailable = available;
}

void NumberPlan::SetGgsGateways(std::vector<std::string> gateways) {
  Lock lock(ConfigMutex);
  g_ggsGateways = std::move(gateways);
}

std::vector<std::string> NumberPlan::GetGgsGateways() {
  Lock lock(ConfigMutex);
  return g_ggsGateways;
}

std::string NumberPlan::IsPrefixPresent(const std::string& number) {
  return Guarded(
      std::string(),
      [&] {
        const std::string trimmed = Trim(number);
        bool matched = false;
        std::string result = gatewayFor(number, trimmed, "DefaultAtcGatewayPrefix", "DefaultAtcGateway", matched);
        // A matching first prefix settles the result even when its gateway is empty; the city
        // prefix is then not tried.
        if (matched) return result;
        return gatewayFor(number, trimmed, "DefaultCityGatewayPrefix", "DefaultCityGateway", matched);
      },
      [&] { return "Exception:IsPrefixPresent()\tNumber:" + number; });
}

std::string NumberPlan::ConvertNumber2Ip(const std::string& number) {
  return Guarded(
      std::string(),
      [&] {
        if (number.empty()) return std::string();
        // An empty result covers both no matching prefix and a prefix without a gateway, and in
        // both cases the number may still be found below.
        if (std::string viaGateway = IsPrefixPresent(number); !viaGateway.empty()) return viaGateway;
        if (IsIpAddress(number)) return number;
        const std::string value = platform::settingsStore().getString(kNumberPlanSection, number);
        if (value.empty()) return std::string();
        // Only commas split here, so a ";" channel list stays whole inside one piece and goes to
        // SelectGatewayChannelAddress as it is.
        const auto pieces = SplitDropEmpty(ToLowerAscii(Trim(value)), ',');
        std::string host;
        std::string dial;
        if (pieces.size() == 1) {
          host = IsIpAddress(pieces[0]) ? pieces[0] : SelectGatewayChannelAddress(pieces[0]);
        } else if (pieces.size() > 1) {
          // With two pieces the first decides. If it is no IP address it is taken as the channel
          // list. If it is one, a dial string after it gives dial "@" host, and anything else
          // after it is taken as the channel list.
          if (!IsIpAddress(pieces[0])) {
            host = SelectGatewayChannelAddress(pieces[0]);
          } else if (IsDialString(pieces[1])) {
            host = pieces[0];
            dial = pieces[1];
          } else {
            host = SelectGatewayChannelAddress(pieces[1]);
          }
        }
        // A value of only commas leaves no pieces, so host and dial stay empty and the number
        // counts as unknown.
        return dial.empty() ? host : dial + "@" + host;
      },
      [&] { return "Exception: ConvertNumber2Ip() number:" + number; });
}

std::string NumberPlan::SelectGatewayChannelAddress(const std::string& channels) {
  Lock lock(ConfigMutex);
  const auto pieces = SplitDropEmpty(channels, ';');
  const std::string ownHost = GetHostAddressString();
  for (const auto& piece : pieces)
    if (channelOnHost(piece, ownHost)) return piece;
  // The gateway loop is the outer one, so gateway order outranks list order: for gateways g1, g2
  // and the channels "x@g2;y@g1" the result is "y@g1".
  for (const auto& gateway : g_ggsGateways)
    for (const auto& piece : pieces)
      if (channelOnHost(piece, gateway)) return piece;
  return {};
}

std::string NumberPlan::ConvertIp2Number(const std::string& address) {
  return Guarded(
      std::string(),
      [&]() -> std::string {
        if (!g_engineAvailable || address.empty()) return {};
        if (IsDialString(address)) return address;
        std::string user;
        std::string host;
        if (SplitAddress(address, user, host)) {
          if (IsChannelAddress(address)) {
            // One entry may list several channels, and each of them leads back to the same key:
            // "a@h;b@h" is found by "b@h".
            const std::string key = firstEntry([&](const std::string& value) {
              for (const auto& piece : SplitDropEmpty(value, ';'))
                if (piece == address) return true;
              return false;
            });
            return key.empty() ? address : key;
          }
          if (user.empty() || host.empty()) return {};
          // A user part that carries a gateway prefix is already the outside number, so it needs
          // no plan entry. One with the external line prefix is excluded and goes on to the
          // lookup.
          if (!IsPrefixPresent(user).empty() && !HasExternalLinePrefix(user)) return user;
          // Rebuilds the entry that ConvertNumber2Ip turns into dial "@" host: "12@h" looks for
          // "h,12". The whole value must be equal, and an unknown pair gives "" instead of the
          // address.
          const std::string wanted = host + "," + user;
          return firstEntry([&](const std::string& value) { return value == wanted; });
        }
        const std::string key = firstEntry([&](const std::string& value) {
          const auto pieces = SplitDropEmpty(value, ',');
          // An entry with a dial string after the host names one line on it, so the bare host must
          // not find it: "h" matches the entry "h" but not "h,12".
          if (pieces.empty() || (pieces.size() > 1 && IsDialString(pieces[1]))) return false;
          return pieces[0] == address;
        });
        return key.empty() ? address : key;
      },
      [&] { return "Exception:ConvertIp2Number()\tAddress:" + address; });
}

std::string NumberPlan::NormaliseRemoteAddress(const std::string& address) {
  Lock lock(ConfigMutex);
  if (address.empty()) return {};
  // The port is cut first, then the gateway is copied before the erasing below removes it from the
  // text. "12@t$h:80" becomes "12@t$h", with gateway "12" and rest "h", and ends as "12@h" because
  // "12" is a dial string.
  std::string rest = address.substr(0, address.find(':'));
  const size_t at = rest.find('@');
  const std::string gateway = at == std::string::npos ? std::string() : rest.substr(0, at);
  // The "$" is looked for before the "@", so a marker standing between "@" and the host goes too.
  if (const size_t marker = rest.find('$'); marker != std::string::npos)
    rest.erase(0, marker + 1);
  else if (at != std::string::npos)
    rest.erase(0, at + 1);
  if (IsDialString(gateway) || IsLocalGgsControl(gateway) || RadioChannelGroups::IsLocalRadioControlAddress(gateway))
    return gateway + "@" + rest;
  return rest;
}

std::string NumberPlan::ConvertIp2Name(const std::string& address) {
  return Guarded(
      std::string(), [&] { return ConvertIp2Number(NormaliseRemoteAddress(address)); },
      [&] { return "Exception: ConvertIp2Name() address:" + address; });
}

std::string NumberPlan::ResolveAddress(const std::string& text) {
  if (IsDialString(text)) return text;
  std::uint32_t address = 0;
  // Parsing and formatting again gives a literal address the same dotted form as a resolved one,
  // without asking the resolver.
  if (ParseIpv4(text, address)) return FormatIpv4(address);
  if (text.empty()) return {};
  addrinfo hints{};
  // Limiting the lookup to IPv4 is what makes the cast to sockaddr_in below valid; the first
  // result is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  // The text is built before the list is freed, since ipv4 points into that list.
  const std::string dotted = FormatIpv4(ipv4->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return dotted;
}

std::string NumberPlan::ConvertAddress2HostIp(const std::string&) { return {}; }

}  // namespace foundation
