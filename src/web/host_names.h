// web/host_names.h - Whether a request's Host header names this terminal.
//
// A terminal without administrator credentials answers its configuration pages on the loopback network
// only. A page of another site could still reach them through a name of its own that it points at
// 127.0.0.1 (DNS rebinding); the browser then sends that name as Host. Only this machine's names are
// accepted: "localhost", its host name and its own addresses.
#pragma once

#include <string_view>

namespace web {

/// True when `host` ("name", "name:port", "[v6]:port"; empty for a client without Host) names this machine.
bool IsOwnHostName(std::string_view host);

}  // namespace web
