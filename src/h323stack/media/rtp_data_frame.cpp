/*
 * Keeps an RTP packet as one contiguous buffer, header first, so it can be sent without copying.
 * The header accessors read and write big-endian fields at fixed offsets and rely on the buffer
 * holding at least the 12 fixed bytes, which both the constructor and SetPacket ensure. CSRC
 * entries and an extension count as header, so the payload starts after them.
 */
#include "h323stack/media/rtp_data_frame.h"

#include <algorithm>

namespace h323 {

namespace {

std::uint32_t readBe(const std::byte* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return v;
}

void writeBe(std::byte* p, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<std::byte>(v & 0xFF);
}

}  // namespace

RTP_DataFrame::RTP_DataFrame(std::size_t payloadSize) : m_data(MinHeaderSize + payloadSize), m_payloadSize(payloadSize) {
  m_data[0] = std::byte{0x80};  // version 2, no padding, no extension, no CSRC
}

// The checks all come before the first assignment, so a refused packet leaves the frame as it was.
bool RTP_DataFrame::SetPacket(std::span<const std::byte> packet) {
  if (packet.size() < MinHeaderSize || packet.size() > MaxPacketSize) return false;
  const auto first = static_cast<std::uint8_t>(packet[0]);
  if ((first >> 6) != 2) return false;
  // The low four bits count 4-byte CSRC entries: two of them make a header of 12 + 8 = 20 bytes.
  std::size_t header = MinHeaderSize + 4 * (first & 0x0F);
  if (header > packet.size()) return false;
  if (first & 0x10) {  // header extension: 4-byte head, then its length in 32-bit words
    if (header + 4 > packet.size()) return false;
    // The extension's length field leaves out its own 4-byte head, hence the extra 4.
    header += 4 + 4 * readBe(packet.data() + header + 2, 2);
    if (header > packet.size()) return false;
  }
  std::size_t padding = 0;
  if (first & 0x20) {
    // The last byte gives the padding length and counts itself, so zero is invalid.
    padding = static_cast<std::uint8_t>(packet.back());
    if (padding == 0 || header + padding > packet.size()) return false;
  }
  m_data.assign(packet.begin(), packet.end());
  m_headerSize = header;
  m_payloadSize = packet.size() - header - padding;
  m_data.resize(m_headerSize + m_payloadSize);
  m_data[0] &= std::byte{0xDF};  // padding removed
  return true;
}

void RTP_DataFrame::SetMarker(bool marker) {
  m_data[1] = marker ? (m_data[1] | std::byte{0x80}) : (m_data[1] & std::byte{0x7F});
}

// The marker shares this byte and is kept.
void RTP_DataFrame::SetPayloadType(unsigned type) {
  m_data[1] = (m_data[1] & std::byte{0x80}) | static_cast<std::byte>(type & 0x7F);
}

std::uint16_t RTP_DataFrame::GetSequenceNumber() const { return static_cast<std::uint16_t>(readBe(&m_data[2], 2)); }
void RTP_DataFrame::SetSequenceNumber(std::uint16_t seq) { writeBe(&m_data[2], seq, 2); }
std::uint32_t RTP_DataFrame::GetTimestamp() const { return readBe(&m_data[4], 4); }
void RTP_DataFrame::SetTimestamp(std::uint32_t ts) { writeBe(&m_data[4], ts, 4); }
std::uint32_t RTP_DataFrame::GetSyncSource() const { return readBe(&m_data[8], 4); }
void RTP_DataFrame::SetSyncSource(std::uint32_t ssrc) { writeBe(&m_data[8], ssrc, 4); }

// Caps the whole packet at MaxPacketSize. Resizing may move the buffer, so fetch GetPayloadPtr
// again afterwards.
void RTP_DataFrame::SetPayloadSize(std::size_t size) {
  m_payloadSize = std::min(size, MaxPacketSize - m_headerSize);
  m_data.resize(m_headerSize + m_payloadSize);
}

}  // namespace h323
