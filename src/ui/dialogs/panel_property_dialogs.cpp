/*
 * Runs the page and panel dialogs modally, each living for one call, and returns the entered
 * values only when the dialog was accepted. Any other ending gives nullopt, so a caller can tell
 * cancelling from accepting unchanged values.
 */
#include "ui/dialogs/panel_property_dialogs.h"

#include "ui/dialogs/dlg_page_add.h"
#include "ui/dialogs/dlg_page_property.h"
#include "ui/dialogs/dlg_sheet_property.h"

namespace ui {

std::optional<PageSpec> PanelPropertyDialogs::runAddPage(QWidget* parent) {
  CDlgPageAdd dialog(parent, m_prompts);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The optional holds its own value, since the dialog is destroyed on return.
  return dialog.Page();
}

std::optional<PageProperties> PanelPropertyDialogs::runPageProperties(QWidget* parent, const PageProperties& current) {
  CDlgPageProperty dialog(parent, m_prompts, current);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Result();
}

std::optional<PanelProperties> PanelPropertyDialogs::runPanelProperties(QWidget* parent, const PanelProperties& current) {
  CDlgSheetProperty dialog(parent, current);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Values();
}

}  // namespace ui
