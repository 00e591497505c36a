/*
 * Turns payloads into TPKT frames and cuts a byte stream back into them: feed gathers bytes in
 * m_buffer and moves whole payloads to m_ready, from which next takes them.
 */
#include "h323stack/tpkt.h"

#include "platform/trace.h"

namespace h323 {

std::vector<uint8_t> tpktFrame(std::span<const uint8_t> payload) {
  if (payload.size() > kTpktMaxPayload) return {};
  size_t length = payload.size() + kTpktHeaderSize;
  // The length counts the header too, high octet first: 300 payload bytes give 304, written as 01
  // 30 in hex.
  std::vector<uint8_t> out{3, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bool TpktReassembler::feed(std::span<const uint8_t> bytes) {
  if (m_failed) return false;
  m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
  size_t pos = 0;
  while (m_buffer.size() - pos >= kTpktHeaderSize) {
    const uint8_t* h = m_buffer.data() + pos;
    size_t length = (size_t{h[2]} << 8) | h[3];
    // Checked before the whole frame has arrived, so the rest of a bad frame is not waited for;
    // payloads already in m_ready stay available to next.
    if (h[0] != 3 || length < kTpktHeaderSize) {
      CTRACE(2, "TPKT: bad frame header {:02x} {:02x} {:02x} {:02x}, closing the stream", h[0], h[1], h[2], h[3]);
      m_failed = true;
      m_buffer.clear();
      return false;
    }
    if (m_buffer.size() - pos < length) break;
    if (length > kTpktHeaderSize)
      m_ready.emplace_back(m_buffer.begin() + static_cast<ptrdiff_t>(pos + kTpktHeaderSize),
                           m_buffer.begin() + static_cast<ptrdiff_t>(pos + length));
    pos += length;
  }
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(pos));
  return true;
}

std::optional<std::vector<uint8_t>> TpktReassembler::next() {
  if (m_ready.empty()) return std::nullopt;
  std::vector<uint8_t> out = std::move(m_ready.front());
  m_ready.pop_front();
  return out;
}

}  // namespace h323
