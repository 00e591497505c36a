// ui/panel/button_blink_list.cpp - Blinking buttons and their phases.
#include "ui/panel/button_blink_list.h"

#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"

#include <algorithm>

namespace ui {

void ButtonBlinkList::setMode(CallButton& button, std::uint32_t mode) {
  const bool listed = std::find(m_buttons.begin(), m_buttons.end(), &button) != m_buttons.end();
  if (mode & kBlinkSteady) {
    // A button that is not in the list has no running phase to reset, so a steady mode then
    // changes only its mode word.
    if (listed) {
      remove(&button);
      button.blinkPhase = 0;
      button.update();
    }
  } else if ((mode & kBlinkBits) && !listed) {
    button.blinkPhase = 0;
    m_buttons.push_back(&button);
  }
  // advance() reads the rate from the button itself, so the list and the mode word must change
  // together.
  button.SetBlinkMode(mode);
}

void ButtonBlinkList::remove(const CallButton* button) { std::erase(m_buttons, button); }

void ButtonBlinkList::advance(std::uint32_t dueBits) {
  for (std::uint32_t bit : {kBlink500, kBlink250, kBlink125}) {
    if (!(dueBits & bit)) continue;
    for (CallButton* button : m_buttons) {
      if (!(button->GetBlinkMode() & bit)) continue;
      // Each due rate steps separately: mode 6 with both its rates due goes from phase 3 to 5 and
      // stays on.
      ++button->blinkPhase;
      button->update();
    }
  }
}

}  // namespace ui
