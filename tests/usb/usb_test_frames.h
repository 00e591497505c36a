// Frames made by hand for the decoder tests: any identifier, length and sequence number, valid check word.
#pragma once

#include "usb/usb_message.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace usbtest {

// The length field counts 16-bit words, not bytes. Payload words count up from `fill`, low byte
// first: words = 3 with the default fill gives 0x0102, 0x0103, 0x0104, stored from byte 14 as 02
// 01 03 01 04 01.
inline std::vector<std::uint8_t> handFrame(std::uint16_t id, std::size_t words, std::uint32_t sequence = 0,
                                           std::uint16_t fill = 0x0102) {
  usb::CUsbMessage m(2 * words);
  std::uint8_t* p = m.data();
  const std::uint32_t start = usb::kUsbStartWord;
  std::memcpy(p, &start, 4);
  p[4] = static_cast<std::uint8_t>(words);
  p[5] = static_cast<std::uint8_t>(words >> 8);
  std::memcpy(p + 6, &sequence, 4);
  p[10] = static_cast<std::uint8_t>(id);
  p[11] = static_cast<std::uint8_t>(id >> 8);
  for (std::size_t i = 0; i < words; ++i) {
    const auto w = static_cast<std::uint16_t>(fill + i);
    p[14 + 2 * i] = static_cast<std::uint8_t>(w);
    p[15 + 2 * i] = static_cast<std::uint8_t>(w >> 8);
  }
  // This must come last: the bytes above were written straight into the buffer, so the check word
  // has to be worked out over their final values.
  m.UpdateChecksum();
  return {m.bytes().begin(), m.bytes().end()};
}

inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace usbtest
