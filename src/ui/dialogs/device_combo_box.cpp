#include "ui/dialogs/device_combo_box.h"

#include "ui/dialogs/star_alias_edit.h"

namespace ui {

DeviceComboBox::DeviceComboBox(QWidget* parent) : CMyComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setFocusPolicy(Qt::ClickFocus);
  // Connected first, so the dialogs' own edit handlers read the text with its stars.
  ReplaceStarAliasesOnChange(*this);
}

void DeviceComboBox::showPopup() {
  if (m_onDropdown) m_onDropdown();
  CMyComboBox::showPopup();
}

}  // namespace ui
