// ui/panel/button_blink_list.h - The blinking call buttons of one owner (a page, or a panel's command
// buttons), advanced on the blink clock's due rates.
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

class CallButton;

class ButtonBlinkList {
public:
  /// Sets the button's blink mode: a steady mode takes it out of the list, a blinking one puts it in
  /// once; joining or leaving resets its phase (leaving also repaints it). A mode with neither bit
  /// changes nothing.
  void setMode(CallButton& button, std::uint32_t mode);
  void remove(const CallButton* button);
  /// Steps the phase of every listed button whose mode has a due rate bit.
  void advance(std::uint32_t dueBits);
  const std::vector<CallButton*>& buttons() const { return m_buttons; }

private:
  std::vector<CallButton*> m_buttons;   // in the order they began to blink
};

}  // namespace ui
