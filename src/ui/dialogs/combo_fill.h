// ui/dialogs/combo_fill.h - Refilling a drop-down list and selecting the current text in it, the way the
// operator dialogs show a setting among its choices.
#pragma once

#include <string>
#include <vector>

namespace ui {

/// The operations of a combo box that the fill uses.
class ComboBoxAccess {
public:
  virtual ~ComboBoxAccess() = default;
  virtual void ResetContent() = 0;
  virtual void AddString(const std::string& text) = 0;
  virtual int Count() const = 0;
  /// Selects the first item after `after` (-1: from the start, wrapping round) that begins with `prefix`;
  /// its index, or -1 when none does.
  virtual int SelectString(int after, const std::string& prefix) = 0;
  /// The text of the edit field; empty for a box without one.
  virtual std::string EditText() const = 0;
  virtual void ClearEditText() = 0;
};

/// Empties the box and adds `items`, and `current` after them when they lack it. Then looks for an item
/// that shows exactly `current` in the edit field; without one, an empty `current` clears the edit field
/// and any other is added once more and selected.
void ComboBox_FillAndSelect(ComboBoxAccess& box, const std::vector<std::string>& items, const std::string& current);

}  // namespace ui
