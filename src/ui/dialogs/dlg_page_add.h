// ui/dialogs/dlg_page_add.h - CDlgPageAdd ("Добавить страницу"): name, columns and rows of a new page.
#pragma once

#include "ui/panel/panel_store.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace ui {

class UiPrompts;

class CDlgPageAdd final : public QDialog {
public:
  CDlgPageAdd(QWidget* parent, UiPrompts& prompts);

  /// "Добавить": ends the dialog accepted once the name is set and can be stored; otherwise it stays open.
  void OnAdd();
  /// The page the operator asked for; complete after an accepted end.
  PageSpec Page() const { return m_page; }

  QLineEdit& NameEdit() { return *m_name; }
  QSpinBox& ColumnsBox() { return *m_columns; }
  QSpinBox& RowsBox() { return *m_rows; }

private:
  UiPrompts& m_prompts;
  PageSpec m_page;
  QCheckBox* m_commandButtons;  // shown as in the panel's form; the page created does not use it
  QLineEdit* m_name;
  QSpinBox* m_columns;
  QSpinBox* m_rows;
};

}  // namespace ui
