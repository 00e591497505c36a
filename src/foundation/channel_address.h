// foundation/channel_address.h - Channel addresses, dial strings, external-line prefixes and device
// kinds: the tests, splitters and parsers that every thread uses on the texts that name a callee.
//
// A channel address is a channel number, "*", a device name and optionally "@" and the dotted IPv4
// address of the terminal that has the device ("%d*%s@%s", "%d*%s"); without a host it means this
// terminal. A device's kind is a word in its name ("ggs control", "jex control", "radio control").
// Every function holds ConfigMutex while it works, so callers that already hold it may use them.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

/// Characters of a dial string.
inline constexpr std::string_view kDialCharacters = "1234567890*#+";
/// Characters that stand for "*" in texts the operator types.
inline constexpr std::string_view kStarAliases = ",$~";

/// True when `text` is not empty and all its characters are dial characters.
bool IsDialString(std::string_view text);
/// Replaces every "," "$" and "~" by "*" in place; true when anything was replaced.
bool ReplaceStarAliases(std::string& text);
/// True when `text` is not a dial string and is a dotted IPv4 address.
bool IsIpAddress(std::string_view text);
/// Splits at the first "@" into the text before and after it; false (outputs untouched) without one.
bool SplitAddress(std::string_view address, std::string& user, std::string& host);

/// A channel address with a channel other than 0 and a host that IsIpAddress accepts.
bool IsChannelAddress(std::string_view text);
/// A channel address with a channel other than 0 and this host's address as its host.
bool IsLocalChannelAddress(std::string_view text);

/// Parses any channel address; the host part, if any, is not checked. Once a "*" is found the channel
/// output is written, also when the parse fails afterwards; the device output only on success.
bool ParseChannelAddress(std::string_view address, int& channel, std::string& device);
/// As ParseChannelAddress, for an address without host or with this host's address.
bool ParseLocalChannelAddress(std::string_view address, int& channel, std::string& device);
/// As ParseChannelAddress, for an address without host or with another host's address.
bool ParseRemoteChannelAddress(std::string_view address, int& channel, std::string& device);

bool IsGgsControlDevice(std::string_view device);
bool IsJexControlDevice(std::string_view device);
/// A local channel address whose device is a "ggs control" device.
bool IsLocalGgsControl(std::string_view address);
/// A channel address, on any host, whose device is a "ggs control" device.
bool IsGgsControl(std::string_view address);
/// A local channel address whose device is a "jex control" device.
bool IsLocalJexControl(std::string_view address);

/// The external-line prefix with which `address` begins: the first key of section "LinePrefixPlan", in
/// the store's key order, trimmed and not empty, that the address starts with; empty when none does.
/// When an "@" follows the prefix, `number` receives the text between the prefix and that "@";
/// otherwise it is left as it was.
std::string GetExternalLinePrefix(std::string_view address, std::string& number);
/// True when GetExternalLinePrefix finds a prefix for `address`.
bool HasExternalLinePrefix(std::string_view address);

}  // namespace foundation
