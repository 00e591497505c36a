// ui/window/keypad_keys.h - The main window's telephone keypad: its controls, their captions and what a
// click on each does to the dial string and the current call.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace ui {

enum class KeypadAction {
  Digit,     // appended to the dial string and sent into the current call as user input
  Symbol,    // "*" and "#": appended to the dial string only
  Clear,     // "CLR": empties the dial string
  Nothing,   // the function keys: only the click sound
  Inactive,  // the two gateway keys: not even the click sound (the dialer dialog dials through gateways)
};

struct KeypadKey {
  int id;
  const char* caption;
  KeypadAction action;
};

/// Every control of the keypad, digits first.
std::span<const KeypadKey> KeypadKeys();
/// The control with this id; none when the keypad has no such control.
std::optional<KeypadKey> FindKeypadKey(int id);

}  // namespace ui
