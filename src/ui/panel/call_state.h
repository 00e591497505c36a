// ui/panel/call_state.h - The call states a call button shows, which a page tab shows as well. The values
// are stored with the button and reported to other threads as they are.
#pragma once

#include <cstdint>

namespace ui {

enum CallState : std::uint32_t {
  kStateUnavailable = 0,  // its device or station is missing: grey
  kStateReady = 1,
  kStateConnected = 2,
  kStateIdle = 3,
  kStateIncoming = 4,  // an offered call
  kStateHeld = 5,
  kStateBusyElsewhere = 6,
  kStateListening = 8,
  kStateSimplexAnswered = 9,
  kStateMarked = 10,  // chosen while a function mode is pending
};

}  // namespace ui
