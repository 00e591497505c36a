// call/remote_address.cpp - The terminal's form of a remote party address.
#include "call/remote_address.h"

#include "foundation/channel_address.h"
#include "foundation/radiostation_cfg.h"

namespace call {

namespace {

// Removes the transport prefix ("ip$") in front of the host, keeping an alias before it.
void dropTransportPrefix(std::string& text) {
  const auto dollar = text.rfind('$');
  if (dollar == std::string::npos) return;
  const auto at = text.find('@');
  if (at != std::string::npos && at < dollar)
    text.erase(at + 1, dollar - at);
  else
    text.erase(0, dollar + 1);
}

bool keepsAlias(const std::string& text) {
  return foundation::CRadiostationCfg::IsRemoteRadioControlAddress(text) || foundation::IsLocalGgsControl(text) ||
         foundation::IsGgsControl(text);
}

}  // namespace

std::string TerminalRemoteAddress(const std::string& partyAddress, const std::string& signallingAddress) {
  std::string text = partyAddress.empty() ? signallingAddress : partyAddress;
  if (text.empty()) return text;
  if (const auto colon = text.find(':'); colon != std::string::npos) text.erase(colon);
  dropTransportPrefix(text);
  if (keepsAlias(text)) return text;
  if (const auto at = text.find('@'); at != std::string::npos && !foundation::IsDialString(text.substr(0, at)))
    text.erase(0, at + 1);
  return text;
}

}  // namespace call
