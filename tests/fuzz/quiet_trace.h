// tests/fuzz/quiet_trace.h - Keeps the trace lines of a fuzz target off its output: rejected input is traced,
// and writing a line per input would bury libFuzzer's own report.
#pragma once

#include "platform/trace.h"

#include <string_view>

namespace fuzzsupport {

inline void quietTrace() {
  static const bool once = [] {
    platform::trace::setCapture([](int, std::string_view) {});
    return true;
  }();
  (void)once;
}

}  // namespace fuzzsupport
