#include "ui/dialogs/device_combo_box.h"

#include "foundation/channel_address.h"

#include <QLineEdit>

namespace ui {

DeviceComboBox::DeviceComboBox(QWidget* parent) : CMyComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setFocusPolicy(Qt::ClickFocus);
}

void DeviceComboBox::showPopup() {
  if (m_onDropdown) m_onDropdown();
  CMyComboBox::showPopup();
}

bool ReplaceStarAliasesInBox(QComboBox& box) {
  QLineEdit* edit = box.lineEdit();
  if (edit == nullptr) return false;
  std::string text = edit->text().toStdString();
  if (!foundation::ReplaceStarAliases(text)) return false;
  // Each alias is one character, as is "*": the caret keeps its place.
  const int caret = edit->cursorPosition();
  edit->setText(QString::fromStdString(text));
  edit->setCursorPosition(caret);
  return true;
}

}  // namespace ui
