// One piece of a call's work (a received message, a posted request, a timer, a hook of the application)
// whose failure must not end the program: the stack's threads serve every call and the endpoint, so what
// the piece throws is traced with the call and the piece, and that piece is dropped.
#pragma once

#include "platform/trace.h"

#include <exception>
#include <string_view>
#include <utility>

namespace h323 {

/// Runs `work`, named `what`, for `context` (a call's token, or the peer of a call not yet made); false
/// (and a trace line) when it threw.
template <typename Work>
bool runContained(std::string_view context, std::string_view what, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::exception& e) {
    CTRACE(1, "H323\t{} on {} failed and was dropped: {}", what, context, e.what());
  } catch (...) {
    CTRACE(1, "H323\t{} on {} failed and was dropped", what, context);
  }
  return false;
}

}  // namespace h323
