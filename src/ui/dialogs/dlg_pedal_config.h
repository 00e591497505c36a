// ui/dialogs/dlg_pedal_config.h - CDlgPedalConfig: the stations the foot pedal keys. All configured
// stations on the left, the pedal's on the right (descriptions, sorted); "Добавить", "Удалить" and
// "Удалить все" change the stored set at once.
#pragma once

#include "ui/dialogs/dlg_base.h"

#include <string>

namespace ui {

class CMyListBox;

class CDlgPedalConfig final : public CDlgBase {
public:
  static constexpr int kIDD = 272;

  explicit CDlgPedalConfig(QWidget* mainWindow, DialogServices services);

  void Refresh();
  void OnAdd();
  void OnRemove();
  void OnRemoveAll();

  CMyListBox& AllStations() { return *m_AllStationsList; }
  CMyListBox& PedalStations() { return *m_PedalStationsList; }

protected:
  void InitControls() override { Refresh(); }
  void BeforeShowing() override { Refresh(); }

private:
  CMyListBox* m_AllStationsList;
  CMyListBox* m_PedalStationsList;
};

}  // namespace ui
