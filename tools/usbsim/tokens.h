// tools/usbsim/tokens.h - Splits a command line into words; double quotes keep blanks inside one word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace usbsim {

/// The words of `line`; a '#' outside quotes starts a comment. Nothing when a quote is left open.
std::optional<std::vector<std::string>> SplitWords(std::string_view line);

}  // namespace usbsim
