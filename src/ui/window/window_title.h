// ui/window/window_title.h - The main window's title: the terminal's description, the date and time,
// the local time zone and, while calls are forwarded, the forwarding target.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

inline constexpr const char* kDefaultTerminalDescription = "Терминал связи";

/// The zone name as the title may show it: none, with a trace line, when it is not valid UTF-8.
std::optional<std::string> TimeZoneTitleName(std::string_view zoneName);

/// The local time zone's name at `moment`: the daylight-saving name while that is in effect, else the
/// standard one.
std::string LocalTimeZoneName(std::time_t moment);

/// description (the default description when empty), " ", dateTime, "  (", zone, ")  ", " ", then
/// "Включен режим переадресации на :" and the name of the forwarding target while calls are forwarded
/// (`forwardedTo` set). A zone name that cannot be shown leaves the parentheses empty.
std::string ComposeWindowTitle(const std::string& description, const std::string& dateTime,
                               std::string_view zoneName, const std::optional<std::string>& forwardedTo);

}  // namespace ui
