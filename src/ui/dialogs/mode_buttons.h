// ui/dialogs/mode_buttons.h - Showing a choice on an exclusive group of buttons, "none" included, and the
// receive and transmit mode buttons of the talk-device dialogs.
#pragma once

class QButtonGroup;

namespace ui {

/// Checks the button of `id` in the group and unchecks the others; -1 (or an unknown id) checks none.
void CheckGroupButton(QButtonGroup& group, int id);

/// A receive and a transmit group of mode buttons, each button's id the mode it stands for, and the two
/// modes chosen (-1 for none).
struct ModeButtons {
  QButtonGroup* receive;
  QButtonGroup* transmit;
  int receiveMode = -1;
  int transmitMode = -1;

  QButtonGroup& group(bool forReceive) const { return forReceive ? *receive : *transmit; }
  int& mode(bool forReceive) { return forReceive ? receiveMode : transmitMode; }
  /// Takes the checked buttons as the two modes (-1 where none is checked).
  void read();
  /// Checks the buttons of the two modes.
  void show() const;
  /// Takes the two modes and checks their buttons.
  void show(int receiving, int transmitting);
};

}  // namespace ui
