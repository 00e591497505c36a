// ui/dialogs/dlg_radiostation_set.h - CDlgRadiostationSet, the main and reserve radio stations: one row per
// main station with its reserve. A double-click on a reserve cell unpairs the two; a double-click elsewhere
// on a row offers the unpaired stations as its reserve. Every change is written at once. User-interface
// thread only.
#pragma once

#include "ui/dialogs/dlg_base.h"

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace ui {

class CMyListCtrl;

class CDlgRadiostationSet final : public CDlgBase {
public:
  static constexpr int kIDD = 312;
  /// Shows the candidate menu at a screen point and returns the action chosen (nullptr for none).
  using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& at)>;

  CDlgRadiostationSet(QWidget* mainWindow, DialogServices services);

  /// One row per configured main station, as the settings stand now; rows shown before are dropped.
  void Fill();
  /// A double-click on `column` of `row` at the screen point `at`: column 1 unpairs, others offer candidates.
  void OnDblclkRow(int row, int column, const QPoint& at);
  /// Candidate `k` (from 1) of the last menu becomes the reserve of the menu's row; false for no candidate.
  bool OnCommand(int k);

  CMyListCtrl& List() { return *m_List; }
  /// The station of a row; empty when there is none.
  std::string StationOfRow(int row) const;
  void SetMenuRunner(MenuRunner runner) { m_runMenu = std::move(runner); }

protected:
  void InitControls() override;

private:
  void AddRow(const std::string& station, const std::string& description, const std::string& reserve);

  CMyListCtrl* m_List;
  int m_nMenuRow = -1;
  std::vector<std::string> m_CandidateIds;
  MenuRunner m_runMenu;
};

}  // namespace ui
