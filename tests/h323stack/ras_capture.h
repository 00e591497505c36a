// Test helper: the RAS datagrams of one or more endpoints in a pcap file, and tshark's verdict on them.
#pragma once

#include "h323stack/pdu_tap.h"
#include "h323stack/ras_channel.h"
#include "h323stack/wire_check.h"

#include <optional>
#include <string>

namespace h323::test {

class RasCapture {
public:
  RasCapture() : m_capture("ras.pcap") {
    if (haveTshark()) m_pcap.emplace(m_capture.path());
  }

  /// The tap to give an endpoint (SetRasTap) whose datagrams, both ways, go to the capture.
  RasChannel::Tap tap() {
    return [this](const platform::SocketAddress& from, const platform::SocketAddress& to,
                  std::span<const uint8_t> datagram) {
      if (m_pcap) m_pcap->udp(endpoint(from), endpoint(to), datagram);
    };
  }

  bool available() const { return m_pcap.has_value(); }
  const std::string& path() const { return m_capture.path(); }

  /// tshark's arguments that read the datagrams to and from `gatekeeperPort` as RAS.
  static std::string decodeAs(uint16_t gatekeeperPort) { return "-d udp.port==" + std::to_string(gatekeeperPort) + ",h225 "; }

  /// What tshark finds malformed or worth a warning in the RAS messages (empty when clean, or without tshark).
  std::string problems(uint16_t gatekeeperPort) {
    if (!m_pcap) return {};
    m_pcap->flush();
    m_capture.keepWhenAsked();
    return tshark(m_capture.path(), decodeAs(gatekeeperPort) + "-Y '_ws.malformed || _ws.expert.severity >= warning'");
  }
  /// tshark's `fields` ("-e h225.productId ...") of the datagrams sent to `gatekeeperPort` that match
  /// `filter`, one line a datagram.
  std::string sentFields(uint16_t gatekeeperPort, const std::string& filter, const std::string& fields) {
    if (!m_pcap) return {};
    m_pcap->flush();
    return tshark(m_capture.path(), decodeAs(gatekeeperPort) + "-Y 'udp.dstport==" + std::to_string(gatekeeperPort) +
                                        " && " + filter + "' -T fields " + fields);
  }
  /// The RasMessage alternatives (numbers) of the datagrams sent to `gatekeeperPort`, one a line.
  std::string sentKinds(uint16_t gatekeeperPort) {
    if (!m_pcap) return {};
    m_pcap->flush();
    return tshark(m_capture.path(), decodeAs(gatekeeperPort) + "-Y 'udp.dstport==" + std::to_string(gatekeeperPort) +
                                        "' -T fields -e h225.RasMessage");
  }

private:
  static IpEndpoint endpoint(const platform::SocketAddress& s) {
    return {{static_cast<uint8_t>(s.ip >> 24), static_cast<uint8_t>(s.ip >> 16), static_cast<uint8_t>(s.ip >> 8),
             static_cast<uint8_t>(s.ip)},
            s.port};
  }

  TempCapture m_capture;
  std::optional<PduTap> m_pcap;
};

}  // namespace h323::test
