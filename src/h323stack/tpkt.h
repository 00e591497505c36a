// h323stack/tpkt.h - TPKT framing (RFC 1006) of call signalling and H.245 on TCP.
//
// A frame is version 3, a reserved octet and a 16-bit length that counts the four header octets. The
// reassembler takes the bytes of a stream as they arrive, split or joined in any way, and hands out whole
// payloads. A header with a wrong version or a length below four means the stream is not TPKT or has
// lost its framing: the reassembler then reports an error and stays failed (the caller closes the
// connection). Its buffer never grows beyond one frame plus one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace h323 {

inline constexpr size_t kTpktHeaderSize = 4;
inline constexpr size_t kTpktMaxPayload = 65535 - kTpktHeaderSize;

/// Prefixes `payload` with a TPKT header. Payloads over kTpktMaxPayload cannot be framed: empty result.
std::vector<uint8_t> tpktFrame(std::span<const uint8_t> payload);

class TpktReassembler {
public:
  /// Adds bytes read from the stream. False once the stream has been found not to be TPKT.
  bool feed(std::span<const uint8_t> bytes);
  /// The next complete payload, oldest first. Empty frames (keep-alives) are not reported.
  std::optional<std::vector<uint8_t>> next();
  bool failed() const { return m_failed; }
  /// Bytes of an incomplete frame held back.
  size_t pending() const { return m_buffer.size(); }

private:
  std::vector<uint8_t> m_buffer;
  std::deque<std::vector<uint8_t>> m_ready;
  bool m_failed = false;
};

}  // namespace h323
