// call/remote_address.h - The remote party of a call as the terminal writes addresses.
#pragma once

#include <string>

namespace call {

/// Reduces a stack address ("alias@ip$host:port", "ip$host:port") to the terminal's form: the port and
/// the transport prefix go; a dial-string alias, a remote radio-control channel address and a
/// "ggs control" channel address keep "alias@host", anything else becomes the host alone.
/// `signallingAddress` stands in when `partyAddress` is empty.
std::string TerminalRemoteAddress(const std::string& partyAddress, const std::string& signallingAddress);

}  // namespace call
