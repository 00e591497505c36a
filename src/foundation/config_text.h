// foundation/config_text.h - Text splitting and number reading shared by the station, line and
// number-plan settings, and the guard every configuration accessor runs in.
#pragma once

#include "foundation/globals.h"
#include "platform/trace.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::config_text {

/// Splits at every `sep`, keeping empty fields in place; the empty text has no fields at all.
std::vector<std::string> SplitKeepEmpty(std::string_view text, char sep);
/// Splits at every `sep` and drops the empty pieces; pieces are not trimmed.
std::vector<std::string> SplitDropEmpty(std::string_view text, char sep);
/// Removes blanks (space, tab, CR, LF, FF, VT) at both ends.
std::string Trim(std::string_view text);
/// Lower-cases the ASCII letters; other bytes (UTF-8 sequences included) stay as they are.
std::string ToLowerAscii(std::string_view text);
/// The decimal number at the start of the text (leading blanks, an optional sign, then digits), as
/// strtol reads it; 0 when there is none.
/// Saturates instead of overflowing.
int LeadingInt(std::string_view text);

/// Parses a dotted IPv4 address into its 32-bit value in network byte order.
bool ParseIpv4(std::string_view text, std::uint32_t& address);
/// The dotted text of an address given in network byte order.
std::string FormatIpv4(std::uint32_t address);

/// Runs `work` under ConfigMutex. Whatever it throws is caught: the line `describe()` gives is traced at
/// level 0 and `fallback` is returned instead.
template <class Result, class Work, class Describe>
Result Guarded(Result fallback, Work&& work, Describe&& describe) {
  std::lock_guard lock(ConfigMutex);
  try {
    return work();
  } catch (...) {
    try {
      CTRACE(0, "{}", describe());
    } catch (...) {
    }
    return fallback;
  }
}

/// The same for work without a result.
template <class Work, class Describe>
void GuardedVoid(Work&& work, Describe&& describe) {
  std::lock_guard lock(ConfigMutex);
  try {
    work();
  } catch (...) {
    try {
      CTRACE(0, "{}", describe());
    } catch (...) {
    }
  }
}

}  // namespace foundation::config_text
