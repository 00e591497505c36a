// Test helper: hands the TCP bytes an endpoint sends and receives to a pcap file for tshark.
#pragma once

#include "h323stack/pdu_tap.h"
#include "h323stack/signal_tap.h"

#include <string>

namespace h323::test {

class PcapSignalTap : public h323::SignalTap {
public:
  explicit PcapSignalTap(const std::string& path) : m_tap(path) {}
  void onTcpData(const platform::SocketAddress& from, const platform::SocketAddress& to, std::span<const uint8_t> bytes) override {
    m_tap.tcp(endpoint(from), endpoint(to), bytes);
  }
  void flush() { m_tap.flush(); }

private:
  static h323::IpEndpoint endpoint(const platform::SocketAddress& a) {
    return {{static_cast<uint8_t>(a.ip >> 24), static_cast<uint8_t>(a.ip >> 16), static_cast<uint8_t>(a.ip >> 8),
             static_cast<uint8_t>(a.ip)},
            a.port};
  }
  h323::PduTap m_tap;
};

}  // namespace h323::test
