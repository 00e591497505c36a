// ui/dialogs/button_property_dialog.h - ButtonPropertyDialog, what the main window asks of the button
// property dialog when the operator adds or views a button. User-interface thread only.
#pragma once

#include "foundation/button_records.h"

namespace ui {

class CallButton;

class ButtonPropertyDialog {
public:
  virtual ~ButtonPropertyDialog() = default;
  /// The add loop for the cell of kind 0 (ordinary), 1 (radio) or 2 (intercom line); 1 when confirmed.
  virtual int RunAdd(int kind, int column, int row) = 0;
  /// The record the operator confirmed.
  virtual foundation::BUTTON_PROPERTY_MSG GetButtonProperty() = 0;
  virtual void LoadFromButton(CallButton& button) = 0;
  virtual void ShowProperties() = 0;
};

}  // namespace ui
