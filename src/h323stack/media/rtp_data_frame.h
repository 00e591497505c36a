// h323stack/media/rtp_data_frame.h - One RTP packet (RFC 3550): fixed header, payload and checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace h323 {

class RTP_DataFrame {
public:
  enum PayloadTypes { PCMU = 0, PCMA = 8, IllegalPayloadType = 128 };
  static constexpr std::size_t MinHeaderSize = 12;
  static constexpr std::size_t MaxPacketSize = 1500;

  explicit RTP_DataFrame(std::size_t payloadSize = 0);

  /// Takes a received datagram. False when it is not a well-formed RTP version 2 packet (short, bad
  /// CSRC count, extension or padding running past the end).
  bool SetPacket(std::span<const std::byte> packet);

  unsigned GetVersion() const { return static_cast<unsigned>(m_data[0]) >> 6; }
  bool GetMarker() const { return (static_cast<unsigned>(m_data[1]) & 0x80) != 0; }
  void SetMarker(bool marker);
  unsigned GetPayloadType() const { return static_cast<unsigned>(m_data[1]) & 0x7F; }
  void SetPayloadType(unsigned type);
  std::uint16_t GetSequenceNumber() const;
  void SetSequenceNumber(std::uint16_t seq);
  std::uint32_t GetTimestamp() const;
  void SetTimestamp(std::uint32_t ts);
  std::uint32_t GetSyncSource() const;
  void SetSyncSource(std::uint32_t ssrc);

  std::size_t GetHeaderSize() const { return m_headerSize; }
  std::size_t GetPayloadSize() const { return m_payloadSize; }
  void SetPayloadSize(std::size_t size);
  std::byte* GetPayloadPtr() { return m_data.data() + m_headerSize; }
  const std::byte* GetPayloadPtr() const { return m_data.data() + m_headerSize; }
  std::span<const std::byte> GetPacket() const { return {m_data.data(), m_headerSize + m_payloadSize}; }

private:
  std::vector<std::byte> m_data;
  std::size_t m_headerSize = MinHeaderSize;
  std::size_t m_payloadSize = 0;
};

}  // namespace h323
