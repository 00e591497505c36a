// One piece of a thread's work (a received message, a posted request, a timer's notifier, a hook of the
// application) whose failure must not end the program: a thread serves many such pieces, so what one
// throws is traced with where it ran and what it was, and that piece is dropped.
#pragma once

#include "platform/trace.h"

#include <exception>
#include <string_view>
#include <utility>

namespace platform {

/// Runs `work`, named `what`, for `context` (a call's token, a timer service's name, ...); false (and a
/// trace line) when it threw.
template <typename Work>
bool runContained(std::string_view context, std::string_view what, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::exception& e) {
    CTRACE(1, "{} on {} failed and was dropped: {}", what, context, e.what());
  } catch (...) {
    CTRACE(1, "{} on {} failed and was dropped", what, context);
  }
  return false;
}

}  // namespace platform
