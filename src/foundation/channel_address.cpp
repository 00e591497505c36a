/*
 * Recognises and takes apart the texts that name a callee. The channel-address functions share
 * splitChannelAddress, which cuts the text into views; the three Parse functions add a host rule
 * through parseWithHostRule, and the control tests combine a Parse function with a search for a
 * word in the device name. Many public functions lock ConfigMutex and then call others that lock
 * it again, so that mutex has to be recursive.
 */
#include "foundation/channel_address.h"

#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <mutex>
#include <optional>

namespace foundation {
namespace {

constexpr std::string_view kLinePrefixSection = "LinePrefixPlan";
constexpr std::string_view kGgsControl = "ggs control";
constexpr std::string_view kJexControl = "jex control";

// A channel address cut into its parts; `host` is empty when the address has no "@".
struct ChannelAddressParts {
  int channel = 0;
  std::string_view device;
  std::optional<std::string_view> host;
};

// The decimal number at the start of `text`; 0 without leading digits or beyond the range of int.
int leadingNumber(std::string_view text) {
  // Cutting at the first non-digit keeps from_chars from accepting a minus sign: "-3" leaves an
  // empty range, which is an error and gives 0. "12a" gives 12.
  const auto digits = std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + (digits - text.begin()), value);
  static_cast<void>(end);
  return error == std::errc() ? value : 0;
}

// The common steps of every parser and test: a "*", a channel other than 0, then the device up to the
// first "@" after the "*" and the host after it. `channel` is written once the "*" is found.
std::optional<ChannelAddressParts> splitChannelAddress(std::string_view text, int& channel) {
  const std::size_t star = text.find('*');
  if (star == std::string_view::npos)
    return std::nullopt;
  channel = leadingNumber(text.substr(0, star));
  if (channel == 0)
    return std::nullopt;
  ChannelAddressParts parts;
  parts.channel = channel;
  const std::string_view rest = text.substr(star + 1);
  const std::size_t at = rest.find('@');
  // Without an "@", `at` is npos and substr takes the whole rest. "3*dev@" has a host that is
  // present but empty, which is not the same as having none.
  parts.device = rest.substr(0, at);
  if (at != std::string_view::npos)
    parts.host = rest.substr(at + 1);
  return parts;
}

enum class HostRule { Any, Local, Remote };

bool parseWithHostRule(std::string_view address, int& channel, std::string& device, HostRule rule) {
  std::lock_guard lock(ConfigMutex);
  const std::optional<ChannelAddressParts> parts = splitChannelAddress(address, channel);
  if (!parts)
    return false;
  // An address without a host skips this block, so it passes the Local and the Remote rule alike.
  if (parts->host && rule != HostRule::Any) {
    const std::string own = GetHostAddressString();
    // While the own address is unknown neither rule can be decided, so both fail.
    if (own.empty())
      return false;
    const bool local = *parts->host == own;
    if (local != (rule == HostRule::Local))
      return false;
  }
  device.assign(parts->device);
  return true;
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsDialString(std::string_view text) {
  std::lock_guard lock(ConfigMutex);
  return !text.empty() && text.find_first_not_of(kDialCharacters) == std::string_view::npos;
}

bool ReplaceStarAliases(std::string& text) {
  std::lock_guard lock(ConfigMutex);
  bool replaced = false;
  for (char& c : text) {
    if (kStarAliases.find(c) != std::string_view::npos) {
      c = '*';
      replaced = true;
    }
  }
  return replaced;
}

bool IsIpAddress(std::string_view text) {
  std::lock_guard lock(ConfigMutex);
  // No IPv4 address is lost here, because its dots are not dial characters.
  if (IsDialString(text))
    return false;
  // inet_pton needs a zero-terminated string, which a view does not promise.
  const std::string copy(text);
  in_addr address{};
  return inet_pton(AF_INET, copy.c_str(), &address) == 1;
}

bool SplitAddress(std::string_view address, std::string& user, std::string& host) {
  std::lock_guard lock(ConfigMutex);
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos)
    return false;
  // `address` must not view the storage of `user` or `host`, because `user` is overwritten before
  // the host part is read.
  user.assign(address.substr(0, at));
  host.assign(address.substr(at + 1));
  return true;
}

bool IsChannelAddress(std::string_view text) {
  std::lock_guard lock(ConfigMutex);
  int channel = 0;
  const std::optional<ChannelAddressParts> parts = splitChannelAddress(text, channel);
  // The host is required here, unlike in ParseChannelAddress: "3*dev" parses but fails this test.
  return parts && parts->host && IsIpAddress(*parts->host);
}

bool IsLocalChannelAddress(std::string_view text) {
  std::lock_guard lock(ConfigMutex);
  int channel = 0;
  const std::optional<ChannelAddressParts> parts = splitChannelAddress(text, channel);
  return parts && parts->host && IsHostAddress(*parts->host);
}

bool ParseChannelAddress(std::string_view address, int& channel, std::string& device) {
  return parseWithHostRule(address, channel, device, HostRule::Any);
}

bool ParseLocalChannelAddress(std::string_view address, int& channel, std::string& device) {
  return parseWithHostRule(address, channel, device, HostRule::Local);
}

bool ParseRemoteChannelAddress(std::string_view address, int& channel, std::string& device) {
  return parseWithHostRule(address, channel, device, HostRule::Remote);
}

bool IsGgsControlDevice(std::string_view device) {
  std::lock_guard lock(ConfigMutex);
  return contains(device, kGgsControl);
}

bool IsJexControlDevice(std::string_view device) {
  std::lock_guard lock(ConfigMutex);
  return contains(device, kJexControl);
}

bool IsLocalGgsControl(std::string_view address) {
  std::lock_guard lock(ConfigMutex);
  int channel = 0;
  std::string device;
  return ParseLocalChannelAddress(address, channel, device) && IsGgsControlDevice(device);
}

bool IsGgsControl(std::string_view address) {
  std::lock_guard lock(ConfigMutex);
  int channel = 0;
  std::string device;
  return ParseChannelAddress(address, channel, device) && IsGgsControlDevice(device);
}

bool IsLocalJexControl(std::string_view address) {
  std::lock_guard lock(ConfigMutex);
  int channel = 0;
  std::string device;
  return ParseLocalChannelAddress(address, channel, device) && IsJexControlDevice(device);
}

std::string GetExternalLinePrefix(std::string_view address, std::string& number) {
  std::lock_guard lock(ConfigMutex);
  if (address.empty())
    return {};
  try {
    for (const std::string& key : platform::settingsStore().keys(kLinePrefixSection)) {
      const std::string_view prefix = trimmed(key);
      // The first match wins, not the longest: if the store lists "0" before "00", an address
      // starting with "00" gets "0".
      if (prefix.empty() || !address.starts_with(prefix))
        continue;
      const std::size_t at = address.find('@', prefix.size());
      if (at != std::string_view::npos)
        number.assign(address.substr(prefix.size(), at - prefix.size()));
      // The prefix is copied because it views `key`, which does not outlive the loop.
      return std::string(prefix);
    }
  } catch (const std::exception&) {
    CTRACE(0, "Exeption:GetExternalLinePrefix()\tAddress:{}\textNumber:{}", address, number);
  }
  return {};
}

bool HasExternalLinePrefix(std::string_view address) {
  std::lock_guard lock(ConfigMutex);
  std::string number;
  return !GetExternalLinePrefix(address, number).empty();
}

}  // namespace foundation
