/*
 * Composes the main window's title from the terminal description, the date and time, the time zone
 * name and an optional forwarding target. The zone name is checked as UTF-8 before it goes in, and
 * a malformed one is traced and left out.
 */
#include "ui/window/window_title.h"

#include "platform/trace.h"

namespace ui {

namespace {

/// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
/// surrogates and nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so neither
    // is accepted as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return false;
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: D0 9C gives 0x10, then 0x10 << 6 | 0x1C = 0x41C.
      code = (code << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 has the right shape but decodes to 0,
    // below 0x800.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> TimeZoneTitleName(std::string_view zoneName) {
  if (IsValidUtf8(zoneName)) return std::string(zoneName);
  CTRACE(2, "Failed to convert to unicode: the time zone name is not valid UTF-8");
  return std::nullopt;
}

std::string LocalTimeZoneName(std::time_t moment) {
  std::tm local{};
  if (::localtime_r(&moment, &local) == nullptr || local.tm_zone == nullptr) return {};
  return local.tm_zone;
}

std::string ComposeWindowTitle(const std::string& description, const std::string& dateTime,
                               std::string_view zoneName, const std::optional<std::string>& forwardedTo) {
  std::string title = description.empty() ? std::string(kDefaultTerminalDescription) : description;
  // A rejected zone name leaves empty parentheses, so the rest of the title keeps its form.
  title += " " + dateTime + "  (" + TimeZoneTitleName(zoneName).value_or(std::string()) + ")  " + " ";
  if (forwardedTo) title += "Включен режим переадресации на :" + *forwardedTo;
  return title;
}

}  // namespace ui
