// h323stack/pdu_tap.h - Records the PDUs the stack sends and receives in a pcap file for offline
// inspection with tshark or wireshark.
//
// Each PDU becomes one IPv4 packet with a synthetic TCP or UDP header between the two endpoints given.
// For TCP the tap writes a three-way handshake the first time it sees a connection (by its four
// endpoints) and keeps per-direction sequence and acknowledgement numbers, so that analysers follow the
// stream without complaint. The tap writes whole TPKT frames as they went over the stream. Safe to call
// from any thread; a tap that could not open its file records nothing.
#pragma once

#include "h323stack/h225_fields.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <tuple>

namespace h323 {

class PduTap {
public:
  explicit PduTap(const std::string& path);
  ~PduTap();
  PduTap(const PduTap&) = delete;
  PduTap& operator=(const PduTap&) = delete;

  bool isOpen() const { return m_file != nullptr; }
  /// Records `payload` as one TCP segment from `from` to `to`.
  void tcp(const IpEndpoint& from, const IpEndpoint& to, std::span<const uint8_t> payload);
  /// Records `payload` as one UDP datagram from `from` to `to`.
  void udp(const IpEndpoint& from, const IpEndpoint& to, std::span<const uint8_t> payload);
  /// Forces written packets to the file.
  void flush();

private:
  struct Direction {
    uint32_t seq = 0;
    uint32_t ack = 0;
  };
  using Key = std::tuple<uint32_t, uint16_t, uint32_t, uint16_t>;

  void writePacket(const IpEndpoint& from, const IpEndpoint& to, uint8_t protocol, std::span<const uint8_t> l4,
                   std::span<const uint8_t> payload);
  void segment(const IpEndpoint& from, const IpEndpoint& to, uint8_t flags, std::span<const uint8_t> payload);

  std::mutex m_mutex;
  std::FILE* m_file = nullptr;
  std::map<Key, Direction> m_streams;
  uint16_t m_ipId = 1;
};

}  // namespace h323
