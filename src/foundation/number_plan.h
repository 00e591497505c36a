// foundation/number_plan.h - Conversion between subscriber numbers and call addresses through the
// "NumberPlan" section, the PBX and city gateway prefixes of "EndPointParameters", and the choice of a
// channel from a channel list.
//
// The operations are static so that any thread can call them; each holds ConfigMutex from entry to
// return (ResolveAddress excepted: it may wait for the system resolver and reads no settings). The call
// engine publishes the loudspeaker-line gateway list and its own presence here at start-up; its link
// thread class derives from NumberPlan so that the operations are also reachable as its own statics.
#pragma once

#include <string>
#include <vector>

namespace foundation {

class NumberPlan {
public:
  /// The call address of a number: number "@" gateway when a gateway prefix matches; an IPv4 address
  /// unchanged; otherwise what its "NumberPlan" entry gives (a host, a chosen channel address, or dial
  /// string "@" host); "" when the number is not known.
  static std::string ConvertNumber2Ip(const std::string& number);
  /// The number-plan key whose entry gives this address; a dial string or an unknown address without
  /// "@" comes back unchanged, an outside number dialled through a gateway as its user part. "" while
  /// the engine is not there.
  static std::string ConvertIp2Number(const std::string& address);
  /// ConvertIp2Number of NormaliseRemoteAddress(address): the caller's name.
  static std::string ConvertIp2Name(const std::string& address);
  /// number "@" gateway when the trimmed number begins with the PBX prefix (tried first) or the city
  /// prefix and that gateway is set; "" otherwise.
  static std::string IsPrefixPresent(const std::string& number);
  /// A remote address without port and transport marker; the part before "@" stays only when it is a
  /// dial string, a local loudspeaker-line control channel or a local radio-control channel.
  static std::string NormaliseRemoteAddress(const std::string& address);
  /// From a ";"-separated channel list, the first channel address on this host, else the first on a
  /// loudspeaker-line gateway (in gateway order); "" when none.
  static std::string SelectGatewayChannelAddress(const std::string& channels);
  /// A dial string unchanged; otherwise the dotted IPv4 address of the text (resolving a host name
  /// through the system resolver); "" when it cannot be resolved.
  static std::string ResolveAddress(const std::string& text);
  /// Conversion of an address to a host address, which the terminal does not know: always "".
  static std::string ConvertAddress2HostIp(const std::string& address);

  /// Set by the call engine when its link thread exists and cleared when it goes.
  static void SetEngineAvailable(bool available);
  /// The loudspeaker-line gateway addresses, in configured order; set once at the engine's start-up.
  static void SetGgsGateways(std::vector<std::string> gateways);
  static std::vector<std::string> GetGgsGateways();
};

}  // namespace foundation
