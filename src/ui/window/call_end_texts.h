// ui/window/call_end_texts.h - How the information window names the end of a call: the reason a call
// ended (numbered as the call layer's end reasons) and how long it lasted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

/// The end reason of the call layer's own reports, for which nothing is written.
inline constexpr std::uint32_t kSilentCallEndReason = 255;

/// The text naming end reason `reason`; none for kSilentCallEndReason. Reasons without a text of their
/// own are named "исходящее разъединение".
std::optional<std::string_view> CallEndReasonText(std::uint32_t reason);

/// A duration in milliseconds as "hh:mm:ss.uu" (hundredths); a call of a day or more shows all its hours.
std::string CallDurationText(std::uint32_t milliseconds);

}  // namespace ui
