/*
 * Builds capture records by hand as byte vectors and writes them with stdio. `tcp` and `udp` take
 * the mutex, return early when no file is open, prepare the transport header and end in
 * `writePacket`, which adds the record header and the IPv4 header. TCP goes through `segment`,
 * which reads and advances the sequence numbers in `m_streams`. The private methods take no lock
 * themselves, so they rely on the caller holding it and having checked `m_file`.
 */
#include "h323stack/pdu_tap.h"

#include "platform/trace.h"

#include <vector>

namespace h323 {

namespace {

constexpr uint8_t kFin = 0x01, kSyn = 0x02, kPsh = 0x08, kAck = 0x10;

// Packet fields go out in network order, high octet first; bits above the low 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

// Little endian is for the pcap file and record headers only, matching the byte order in which the
// magic number is written.
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t addressOf(const IpEndpoint& e) {
  return (uint32_t{e.ip[0]} << 24) | (uint32_t{e.ip[1]} << 16) | (uint32_t{e.ip[2]} << 8) | e.ip[3];
}

uint16_t checksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < data.size(); i += 2) sum += (uint32_t{data[i]} << 8) | data[i + 1];
  if (data.size() % 2) sum += uint32_t{data.back()} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

PduTap::PduTap(const std::string& path) {
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) {
    CTRACE(2, "PDU tap: cannot open {}", path);
    return;
  }
  std::vector<uint8_t> header;
  putLe32(header, 0xA1B2C3D4);
  header.insert(header.end(), {2, 0, 4, 0});  // version 2.4, little endian
  putLe32(header, 0);                          // time zone
  putLe32(header, 0);                          // accuracy
  putLe32(header, 65535);                      // snap length
  putLe32(header, 101);                        // LINKTYPE_RAW: packets start with the IP header
  std::fwrite(header.data(), 1, header.size(), m_file);
}

// Takes no lock, so no other call may still be running on the tap.
PduTap::~PduTap() {
  if (m_file) std::fclose(m_file);
}

void PduTap::flush() {
  std::lock_guard lock(m_mutex);
  if (m_file) std::fflush(m_file);
}

void PduTap::writePacket(const IpEndpoint& from, const IpEndpoint& to, uint8_t protocol,
                         std::span<const uint8_t> l4, std::span<const uint8_t> payload) {
  // With 20-octet IP and TCP headers the largest TCP payload that fits is 65495 octets; for UDP,
  // with its 8-octet header, it is 65507.
  size_t total = 20 + l4.size() + payload.size();
  if (total > 65535) {
    CTRACE(3, "PDU tap: {} octets do not fit one packet, not recorded", payload.size());
    return;
  }
  std::vector<uint8_t> ip;
  ip.insert(ip.end(), {0x45, 0});
  put16(ip, static_cast<uint32_t>(total));
  put16(ip, m_ipId++);
  put16(ip, 0x4000);  // don't fragment
  ip.insert(ip.end(), {64, protocol, 0, 0});
  put32(ip, addressOf(from));
  put32(ip, addressOf(to));
  // The checksum octets 10 and 11 must still be zero here, as the sum covers the whole header.
  uint16_t sum = checksum(ip);
  ip[10] = static_cast<uint8_t>(sum >> 8);
  ip[11] = static_cast<uint8_t>(sum);

  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  std::vector<uint8_t> record;
  putLe32(record, static_cast<uint32_t>(us / 1000000));
  putLe32(record, static_cast<uint32_t>(us % 1000000));
  // Captured and original length are equal because packets are never cut short.
  putLe32(record, static_cast<uint32_t>(total));
  putLe32(record, static_cast<uint32_t>(total));
  std::fwrite(record.data(), 1, record.size(), m_file);
  std::fwrite(ip.data(), 1, ip.size(), m_file);
  std::fwrite(l4.data(), 1, l4.size(), m_file);
  if (!payload.empty()) std::fwrite(payload.data(), 1, payload.size(), m_file);  // a bare segment has no data pointer
}

void PduTap::segment(const IpEndpoint& from, const IpEndpoint& to, uint8_t flags, std::span<const uint8_t> payload) {
  // Both references stay valid although the second lookup may insert, since map nodes do not move.
  Direction& out = m_streams[{addressOf(from), from.port, addressOf(to), to.port}];
  Direction& back = m_streams[{addressOf(to), to.port, addressOf(from), from.port}];
  std::vector<uint8_t> tcp;
  put16(tcp, from.port);
  put16(tcp, to.port);
  put32(tcp, out.seq);
  put32(tcp, (flags & kAck) ? back.seq : 0);
  tcp.push_back(0x50);  // 20-octet header
  tcp.push_back(flags);
  put16(tcp, 65535);    // window
  put16(tcp, 0);        // checksum (not computed; analysers do not check it by default)
  put16(tcp, 0);
  writePacket(from, to, 6, tcp, payload);
  // SYN and FIN each use up one sequence number. After the handshake the opener is at 1001 and the
  // peer at 5001; 100 octets from the opener then move it to 1101.
  out.seq += static_cast<uint32_t>(payload.size()) + ((flags & (kSyn | kFin)) ? 1 : 0);
}

void PduTap::tcp(const IpEndpoint& from, const IpEndpoint& to, std::span<const uint8_t> payload) {
  std::lock_guard lock(m_mutex);
  if (!m_file) return;
  Key key{addressOf(from), from.port, addressOf(to), to.port};
  Key reverse{addressOf(to), to.port, addressOf(from), from.port};
  // Both directions are entered together, so a reply finds its stream; whoever sends first is
  // shown as the side that opened the connection.
  if (!m_streams.contains(key) && !m_streams.contains(reverse)) {
    m_streams[key] = Direction{1000, 0};
    m_streams[reverse] = Direction{5000, 0};
    segment(from, to, kSyn, {});
    segment(to, from, kSyn | kAck, {});
    segment(from, to, kAck, {});
  }
  segment(from, to, kPsh | kAck, payload);
}

void PduTap::udp(const IpEndpoint& from, const IpEndpoint& to, std::span<const uint8_t> payload) {
  std::lock_guard lock(m_mutex);
  if (!m_file) return;
  std::vector<uint8_t> udp;
  put16(udp, from.port);
  put16(udp, to.port);
  // The length counts the 8-octet UDP header too. A value too big for 16 bits is never recorded,
  // because `writePacket` rejects that packet.
  put16(udp, static_cast<uint32_t>(8 + payload.size()));
  put16(udp, 0);  // no checksum
  writePacket(from, to, 17, udp, payload);
}

}  // namespace h323
