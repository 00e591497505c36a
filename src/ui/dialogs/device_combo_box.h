// ui/dialogs/device_combo_box.h - The drop-down list with an edit field in which the operator chooses or
// types a device name: it reports the opening of its list, and its text takes "*" for the characters that
// stand for it before anything else sees the typed text.
#pragma once

#include "ui/dialogs/owner_drawn_controls.h"

#include <functional>

namespace ui {

class DeviceComboBox final : public CMyComboBox {
public:
  explicit DeviceComboBox(QWidget* parent = nullptr);

  /// Called before the list opens.
  void SetDropdownListener(std::function<void()> listener) { m_onDropdown = std::move(listener); }
  void showPopup() override;

private:
  std::function<void()> m_onDropdown;
};

}  // namespace ui
