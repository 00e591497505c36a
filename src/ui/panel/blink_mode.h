// ui/panel/blink_mode.h - The blink mode word of buttons and tabs and the three blink rates.
//
// The low four bits hold the mode: 1 steady, or any of 2, 4 and 8 for a phase change every 500, 250 and
// 125 ms. The bits above them belong to the owner and are never changed here.
#pragma once

#include <cstdint>

namespace ui {

inline constexpr std::uint32_t kBlinkSteady = 1;
inline constexpr std::uint32_t kBlink500 = 2;
inline constexpr std::uint32_t kBlink250 = 4;
inline constexpr std::uint32_t kBlink125 = 8;
inline constexpr std::uint32_t kBlinkBits = kBlink500 | kBlink250 | kBlink125;

/// The mode word after setting `mode`: bit 1 makes it steady whatever else is set; otherwise any blink
/// bits replace the low four bits; a mode with neither changes nothing.
constexpr std::uint32_t ApplyBlinkMode(std::uint32_t current, std::uint32_t mode) {
  if (mode & kBlinkSteady) return (current & ~0xFu) | kBlinkSteady;
  if (mode & kBlinkBits) return (current & ~0xFu) | (mode & kBlinkBits);
  return current;
}

constexpr bool IsBlinking(std::uint32_t mode) { return (mode & kBlinkBits) != 0; }

}  // namespace ui
