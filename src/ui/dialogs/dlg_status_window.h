// ui/dialogs/dlg_status_window.h - CDlgStatusWindow, the information window: the running journal of the
// operator's texts in one list filling the window. It never hides by itself. With the configuration right
// it is a captioned window the operator moves and sizes; without it, a borderless one where its stored
// position puts it, showing its caption on its first line instead.
#pragma once

#include "ui/dialogs/dlg_base.h"
#include "ui/window/status_window.h"

class QLabel;

namespace ui {

class CDlgStatusWindow final : public CDlgBase {
public:
  static constexpr int kIDD = 288;

  CDlgStatusWindow(QWidget* mainWindow, DialogServices services);

  /// The frame of the configuration right as it stands now, the stored position, the list over the
  /// whole client area. Again after the web set-up has read the rights.
  void UpdateLayout();
  StatusWindow& List() { return *m_list; }
  /// The caption line of the borderless window; hidden while a frame shows the caption.
  const QLabel& CaptionLine() const { return *m_caption; }

protected:
  void InitControls() override;
  bool IsSizable() const override;
  bool event(QEvent* event) override;

private:
  QLabel* m_caption;
  StatusWindow* m_list;  // a child of the window
};

}  // namespace ui
