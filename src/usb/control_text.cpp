/*
 * Turns the devices' text messages into event codes, channel numbers and state words, and builds
 * the command texts for them. ControlTextAssembler::Feed cuts raw blocks into whole "#...*"
 * messages, the form the Parse functions read. Only the assembler keeps state, its pending text,
 * so blocks must be fed in the order they arrived.
 */
#include "usb/control_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace usb {

namespace {

// The value of the leading decimal digits, after blanks and a sign, as the devices' numbers are read;
// 0 when there are none.
long leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The limit is tested after each digit, so the value never passes 0xFFFFFF * 10 + 9 =
    // 167772159, which fits even a 32-bit long.
    value = value * 10 + (text[i] - '0');
    if (value > 0xFFFFFF) break;  // far beyond any channel or state word; stops the growth
  }
  return negative ? -value : value;
}

std::string trimmedLower(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// Empty pieces are kept, so n separators give n + 1 pieces. The pieces point into the text, which
// must outlive them.
std::vector<std::string_view> splitAll(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::uint32_t ParseEvent(std::string_view message) {
  static constexpr std::pair<std::string_view, ControlEvent> kKeywords[] = {
      {"Break from", kEventEnded}, {"FREE_from", kEventFree}, {"BUSY_from", kEventBusy},
      {"Call from", kEventIncoming}, {"Stat#", kEventTerminalState},
  };
  for (const auto& [keyword, event] : kKeywords)
    if (message.find(keyword) != std::string_view::npos) return event;
  return kEventNone;
}

int ParseChannel(std::string_view message) {
  const auto hash = message.rfind('#');
  if (hash == std::string_view::npos || hash == 0) return -1;
  // "# BUSY_from #05  *" gives 5; a "#" at the very end leaves nothing to read and gives 0, not
  // -1.
  return static_cast<int>(leadingNumber(message.substr(hash + 1, 2)));
}

std::array<std::uint16_t, 6> ParseTerminalStateText(std::string_view message) {
  std::array<std::uint16_t, 6> words;
  words.fill(0xFFFF);
  const std::string text = trimmedLower(message);
  const auto pieces = splitAll(text, '#');
  // "#stat#1,2,3,4,5,6*" splits into "", "stat" and "1,2,3,4,5,6*"; the "*" stays on the last
  // value, where leadingNumber stops.
  if (pieces.size() != 3) return words;
  std::vector<std::string_view> values;
  for (auto value : splitAll(pieces[2], ','))
    if (!value.empty()) values.push_back(value);
  if (values.size() != 6) return words;
  static constexpr int kWordOfValue[6] = {0, 1, 3, 2, 4, 5};
  for (int i = 0; i < 6; ++i) words[kWordOfValue[i]] = static_cast<std::uint16_t>(leadingNumber(values[i]));
  return words;
}

std::string MakePressText(int channel) { return fmt::format("@ Call to   #{:02d}  *", channel); }
std::string MakeReleaseText(int channel) { return fmt::format("@Break to #{:02d}    *", channel); }
std::string MakeVolumeText(int channel, int level) { return fmt::format("@Volume   #{:02d}#{:02d} *", channel, level); }

// Feeding "#FREE_from #0" stops with reason 1 and keeps that text pending. Feeding "5 *#Ca" next
// completes "#FREE_from #05 *" in its first pass; its second pass stops with reason 1 and leaves
// "#Ca" pending.
ControlTextAssembler::Result ControlTextAssembler::Feed(std::string_view block) {
  Result result;
  std::string_view text = block.substr(0, block.find('\0'));
  while (!text.empty()) {
    ++result.passes;
    if (!m_pending.empty()) {
      const auto star = text.find('*');
      if (star == std::string_view::npos) {
        result.switchToBinary = true;
        result.breakReason = 3;
        break;
      }
      m_pending.append(text.substr(0, star + 1));
      text.remove_prefix(star + 1);
      result.messages.push_back(std::move(m_pending));
      // A moved-from string has unspecified content; clearing it makes the next pass look for a
      // new "#".
      m_pending.clear();
      continue;
    }
    const auto hash = text.find('#');
    if (hash == std::string_view::npos) {
      result.breakReason = 2;
      break;
    }
    // Searching from the "#" passes over a stray "*" before it; text ahead of the "#" is dropped.
    const auto star = text.find('*', hash);
    if (star == std::string_view::npos) {
      result.breakReason = 1;
      break;
    }
    result.messages.emplace_back(text.substr(hash, star - hash + 1));
    text.remove_prefix(star + 1);
  }
  m_pending.assign(text);
  return result;
}

}  // namespace usb
