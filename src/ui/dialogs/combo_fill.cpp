/*
 * Refills a combo box through its small interface, then steps through the prefix matches until the
 * edit field reads exactly the wanted text, because a plain prefix search for "COM1" may stop at
 * "COM10".
 */
#include "ui/dialogs/combo_fill.h"

#include <algorithm>
#include <set>

namespace ui {

namespace {

/// Walks the items that begin with `current` until the edit field shows it exactly.
bool selectExactly(ComboBoxAccess& box, const std::string& current) {
  std::set<int> found;
  int after = -1;
  for (;;) {
    const int index = box.SelectString(after, current);
    // The search wraps round, so an index met before means that each candidate was tried; without
    // the set the loop would never end.
    if (index < 0 || !found.insert(index).second) return false;
    if (box.EditText() == current) return true;
    after = index;
  }
}

}  // namespace

void ComboBox_FillAndSelect(ComboBoxAccess& box, const std::vector<std::string>& items, const std::string& current) {
  box.ResetContent();
  std::vector<std::string> copy = items;
  if (std::find(copy.begin(), copy.end(), current) == copy.end()) copy.push_back(current);
  for (const std::string& item : copy) box.AddString(item);
  if (box.Count() > 0 && selectExactly(box, current)) return;
  if (current.empty()) {
    box.ClearEditText();
    return;
  }
  box.AddString(current);
  box.SelectString(-1, current);
}

}  // namespace ui
