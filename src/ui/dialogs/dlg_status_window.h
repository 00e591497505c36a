// ui/dialogs/dlg_status_window.h - CDlgStatusWindow, the information window: the running journal of the
// operator's texts in one list filling the window. It never hides by itself. With the configuration right
// it is a captioned window the operator moves and sizes; without it, a borderless one where its stored
// position puts it.
#pragma once

#include "ui/dialogs/dlg_base.h"
#include "ui/window/status_window.h"

namespace ui {

class CDlgStatusWindow final : public CDlgBase {
public:
  static constexpr int kIDD = 288;

  CDlgStatusWindow(QWidget* mainWindow, DialogServices services);

  /// The frame of the configuration right as it stands now, the stored position, the list over the
  /// whole client area. Again after the web set-up has read the rights.
  void UpdateLayout();
  StatusWindow& List() { return *m_list; }

protected:
  void InitControls() override;
  bool IsSizable() const override;
  bool event(QEvent* event) override;

private:
  StatusWindow* m_list;  // a child of the window
};

}  // namespace ui
