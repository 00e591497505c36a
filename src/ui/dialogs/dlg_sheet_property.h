// ui/dialogs/dlg_sheet_property.h - CDlgSheetProperty ("Свойства панели"): a panel's corners, its command
// buttons and its default page.
#pragma once

#include "ui/panel/ui_prompts.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace ui {

class CDlgSheetProperty final : public QDialog {
public:
  CDlgSheetProperty(QWidget* parent, const PanelProperties& current);

  /// The values as the fields show them now.
  PanelProperties Values() const;

  QCheckBox& CommandButtonsBox() { return *m_commandButtons; }
  QCheckBox& DefaultPageBox() { return *m_defaultPageOn; }
  QSpinBox& DefaultPageIndexBox() { return *m_defaultPage; }
  QSpinBox& ActivityTimeBox() { return *m_activityTime; }

private:
  QCheckBox* m_commandButtons;
  QCheckBox* m_defaultPageOn;
  QSpinBox* m_defaultPage;
  QSpinBox* m_right;
  QSpinBox* m_bottom;
  QSpinBox* m_left;
  QSpinBox* m_top;
  QSpinBox* m_activityTime;
};

}  // namespace ui
