// ui/window/stamp_text.h - The time of a record's stamp as the channel and hold texts show it.
#pragma once

#include "foundation/time_stamp.h"

#include <fmt/format.h>

#include <ctime>
#include <string>

namespace ui {

/// Local time "hh:mm:ss  d.M.yyyy" (two blanks) of the stamp's seconds.
inline std::string ClockDateText(const foundation::TIME_STAMP& stamp) {
  const std::time_t seconds = static_cast<std::time_t>(stamp.seconds);
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:02}:{:02}:{:02}  {}.{}.{}", local.tm_hour, local.tm_min, local.tm_sec, local.tm_mday,
                     local.tm_mon + 1, local.tm_year + 1900);
}

}  // namespace ui
