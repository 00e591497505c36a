// ui/dialogs/dlg_page_property.h - CDlgPageProperty ("Параметры страницы"): the name and number of an
// existing page, changed in two steps ("Изменить", then "Сохранить").
#pragma once

#include "ui/panel/ui_prompts.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ui {

class CDlgPageProperty final : public QDialog {
public:
  /// `current`: the page's name, its number (1 for the first page) and the panel's page count.
  CDlgPageProperty(QWidget* parent, UiPrompts& prompts, const PageProperties& current);

  /// "Изменить" unlocks the name and number; "Сохранить" checks them and ends the dialog accepted, or
  /// leaves the page as it is and the dialog open when they fail.
  void OnChange();
  /// The name and number the operator saved.
  PageProperties Result() const { return m_result; }
  bool IsEditing() const { return m_editing; }

  QLineEdit& NameEdit() { return *m_name; }
  QSpinBox& NumberBox() { return *m_number; }
  QPushButton& ChangeButton() { return *m_change; }

private:
  void setEditing(bool editing);
  /// The message that refuses the fields; null when they pass.
  QString check() const;

  UiPrompts& m_prompts;
  const int m_pageCount;
  PageProperties m_result;
  bool m_editing = false;
  QLineEdit* m_name;
  QSpinBox* m_number;
  QPushButton* m_change;
};

}  // namespace ui
