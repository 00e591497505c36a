// ui/dialogs/dlg_ptt_assign.h - CDlgPttAssign: the attached push-to-talk devices on the left and, for the
// device chosen there, the radio stations (and the ground channel "GGS") its key transmits on, added and
// removed through a context menu. Every change is stored at once; the lists are rebuilt at every show.
#pragma once

#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/sound_dialog_host.h"

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace ui {

class CMyListCtrl;

class CDlgPttAssign final : public CDlgBase {
public:
  static constexpr int kIDD = 315;
  /// Shows the station names as a menu at the pointer; the chosen one's position from 1, 0 for none.
  using StationChooser = std::function<int(const QStringList& names)>;

  CDlgPttAssign(QWidget* mainWindow, DialogServices services, SoundDialogHost& host);

  void RefreshLists();

  void OnClickDeviceList();
  void OnAddStation();
  void OnAddGgs();
  void OnRemoveStation();
  void OnRemoveAllStations();

  /// The device every add and remove acts on; empty until one was chosen.
  const std::string& CurrentDevice() const { return m_strDevice; }
  /// The station id of a row of the station list.
  std::string StationIdAt(int row) const;
  CMyListCtrl& DeviceList() { return *m_DeviceList; }
  CMyListCtrl& StationList() { return *m_StationList; }
  QMenu& ContextMenu() { return *m_pPopup; }
  void SetStationChooser(StationChooser chooser) { m_chooseStation = std::move(chooser); }

protected:
  void InitControls() override;
  void BeforeShowing() override { RefreshLists(); }

private:
  void fillDeviceList(const std::vector<std::string>& names);
  void fillStationList(const std::vector<std::string>& stations);
  void addStationRow(const std::string& station);
  void onStationListMenu(const QPoint& at);

  SoundDialogHost& m_host;
  CMyListCtrl* m_StationList;
  CMyListCtrl* m_DeviceList;
  std::string m_strDevice;
  QMenu* m_pPopup;
  StationChooser m_chooseStation;
};

}  // namespace ui
