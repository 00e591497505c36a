// tests/support/pcap_writer.h - Writes captured datagrams to a pcap file (raw IPv4 link type) so that
// tshark can check what the stack sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <span>
#include <string>

namespace testsupport {

class PcapWriter {
public:
  explicit PcapWriter(const std::string& path) : m_out(path, std::ios::binary) {
    // Global header: magic, version 2.4, zone 0, accuracy 0, snap length, link type 101 (raw IPv4).
    put32(0xA1B2C3D4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(101);
  }

  bool ok() const { return static_cast<bool>(m_out); }

  /// Records one UDP datagram between two IPv4 endpoints (addresses and ports in host order).
  void writeUdp(std::uint32_t src, std::uint16_t srcPort, std::uint32_t dst, std::uint16_t dstPort,
                std::span<const std::byte> payload) {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    const std::uint32_t length = static_cast<std::uint32_t>(20 + 8 + payload.size());
    put32(static_cast<std::uint32_t>(us / 1000000));
    put32(static_cast<std::uint32_t>(us % 1000000));
    put32(length);
    put32(length);
    std::uint8_t ip[20] = {0x45, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0, 0x40, 0, 64, 17, 0, 0};
    for (int i = 0; i < 4; ++i) {
      ip[12 + i] = static_cast<std::uint8_t>(src >> (24 - 8 * i));
      ip[16 + i] = static_cast<std::uint8_t>(dst >> (24 - 8 * i));
    }
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += (ip[i] << 8) | ip[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    ip[10] = static_cast<std::uint8_t>(~sum >> 8);
    ip[11] = static_cast<std::uint8_t>(~sum);
    m_out.write(reinterpret_cast<const char*>(ip), 20);
    const std::uint16_t udpLength = static_cast<std::uint16_t>(8 + payload.size());
    const std::uint8_t udp[8] = {static_cast<std::uint8_t>(srcPort >> 8), static_cast<std::uint8_t>(srcPort),
                                 static_cast<std::uint8_t>(dstPort >> 8), static_cast<std::uint8_t>(dstPort),
                                 static_cast<std::uint8_t>(udpLength >> 8), static_cast<std::uint8_t>(udpLength), 0, 0};
    m_out.write(reinterpret_cast<const char*>(udp), 8);  // checksum 0: none, allowed for UDP over IPv4
    m_out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    m_out.flush();
  }

private:
  void put32(std::uint32_t v) { m_out.write(reinterpret_cast<const char*>(&v), 4); }
  void put16(std::uint16_t v) { m_out.write(reinterpret_cast<const char*>(&v), 2); }

  std::mutex m_mutex;
  std::ofstream m_out;
};

/// Runs a command and returns its standard output (empty when it cannot run).
std::string runCommand(const std::string& command);
bool haveTshark();

}  // namespace testsupport
