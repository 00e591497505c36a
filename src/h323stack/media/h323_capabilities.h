// h323stack/media/h323_capabilities.h - The audio capabilities an endpoint offers, and the codecs they make.
#pragma once

#include "h323stack/media/h323_codec.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace h323 {

class H323Capability {
public:
  H323Capability(std::string formatName, unsigned payloadType, H323_G711Codec::Law law);

  const std::string& GetFormatName() const { return m_formatName; }
  unsigned GetPayloadType() const { return m_payloadType; }
  /// Frames (1 ms each for G.711) per transmitted packet, 1..256.
  unsigned GetTxFramesInPacket() const { return m_txFrames; }
  void SetTxFramesInPacket(unsigned frames);
  unsigned GetRxFramesInPacket() const { return m_rxFrames; }
  void SetRxFramesInPacket(unsigned frames);

  std::unique_ptr<H323Codec> CreateCodec(H323Codec::Direction direction) const;

  static constexpr unsigned MaxFramesInPacket = 256;
  static constexpr unsigned DefaultFramesInPacket = 10;

private:
  std::string m_formatName;
  unsigned m_payloadType;
  H323_G711Codec::Law m_law;
  unsigned m_txFrames = DefaultFramesInPacket;
  unsigned m_rxFrames = DefaultFramesInPacket;
};

class H323Capabilities {
public:
  /// Adds every registered capability whose name matches `wildcard` ('*' matches any run of characters),
  /// in registration order, as descriptor `descriptor`, simultaneous set `simultaneous`. Returns how many.
  unsigned AddAllCapabilities(unsigned descriptor, unsigned simultaneous, std::string_view wildcard);
  void RemoveAll() { m_table.clear(); }
  /// Removes every capability named in `names`.
  void Remove(const std::vector<std::string>& names);
  /// Moves the capabilities named in `names` to the front, in that order; the others keep their order.
  void Reorder(const std::vector<std::string>& names);

  std::size_t GetSize() const { return m_table.size(); }
  H323Capability& operator[](std::size_t index) { return *m_table[index]; }
  const H323Capability& operator[](std::size_t index) const { return *m_table[index]; }
  H323Capability* FindCapability(std::string_view formatName) const;
  H323Capability* FindCapabilityByPayloadType(unsigned payloadType) const;

private:
  std::vector<std::unique_ptr<H323Capability>> m_table;
};

bool MatchesWildcard(std::string_view text, std::string_view pattern);

}  // namespace h323
