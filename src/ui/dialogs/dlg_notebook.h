// ui/dialogs/dlg_notebook.h - CDlgNotebook, the operator's phone book: the named numbers of "Phonebook",
// read afresh whenever the notebook is shown or hidden; "Вызов" calls the selected number.
#pragma once

#include "ui/dialogs/dlg_base.h"

#include <functional>
#include <string>

namespace ui {

class CMyListCtrl;

class CDlgNotebook final : public CDlgBase {
public:
  static constexpr int kIDD = 211;
  /// Calls a number: its button when one has that address, else a telephone call.
  using Dialer = std::function<void(const std::string& number)>;

  CDlgNotebook(QWidget* mainWindow, DialogServices services, Dialer dialNumber);

  /// The list from the settings as they stand now.
  void Reload();
  /// "Вызов": the selected row's number to the dialer.
  void OnCall();
  /// The number of a row; empty when there is none.
  std::string GetNumberAt(int row) const;

  CMyListCtrl& List() { return *m_list; }

protected:
  void InitControls() override;
  void BeforeShowing() override { Reload(); }

private:
  Dialer m_dialNumber;
  CMyListCtrl* m_list;
};

}  // namespace ui
