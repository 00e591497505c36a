// The push-to-talk assignment dialog: the attached devices, the stations of the chosen device's key,
// stations and the ground channel added and removed through the menu and stored at once.
#include "dialog_fixture.h"
#include "fake_sound_host.h"

#include "ui/dialogs/dlg_ptt_assign.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QMenu>

namespace ui::testing {
namespace {

class PttAssign : public DialogFixture {
protected:
  PttAssign() {
    platform::setSettingsStore(&store);
    store.setString("Radiostations", "101", "Станция 1,0,1,10.0.0.9");
    store.setString("Radiostations", "1002", ",0,1,10.0.0.9");
    store.setString("Radiostations", "R-North", "Север,0,1,10.0.0.9");
    dialog.SetStationChooser([this](const QStringList& names) {
      ++menus;
      offered = names;
      return choice;
    });
    dialog.SetMessageSink([this](const QString& text) { messages << text; });
  }
  ~PttAssign() override { platform::setSettingsStore(nullptr); }

  std::string stored() { return store.getString("SpeechDevicesParameters", "headset #1 :ptt"); }
  QStringList stationRows() {
    QStringList rows;
    for (int row = 0; row < dialog.StationList().RowCount(); ++row) rows << dialog.StationList().ItemText(row, 0);
    return rows;
  }

  FakeSoundHost host;
  CDlgPttAssign dialog{&mainWindow, services(), host};
  QStringList offered;
  QStringList messages;
  int menus = 0;  // station menus opened
  int choice = 0;
};

TEST_F(PttAssign, WithoutADeviceTheMenuIsOffAndNothingIsStored) {
  dialog.Create();
  dialog.Show(true);
  EXPECT_EQ(dialog.DeviceList().RowCount(), 0);
  EXPECT_EQ(dialog.CurrentDevice(), "");
  for (QAction* action : dialog.ContextMenu().actions()) EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  dialog.OnAddGgs();
  choice = 1;
  dialog.OnAddStation();
  EXPECT_TRUE(offered.isEmpty());
  EXPECT_TRUE(store.keys("SpeechDevicesParameters").empty());
}

// The first show takes the first device; the ground channel and stations with ids of any length are
// added, shown by their descriptions, and removed one by one or all at once.
TEST_F(PttAssign, StationsAndTheGroundChannelOnADevicesKey) {
  host.pttDevices = {"headset #1", "handset #1"};
  dialog.Create();
  EXPECT_EQ(dialog.CurrentDevice(), "");
  dialog.Show(true);
  EXPECT_EQ(dialog.CurrentDevice(), "headset #1");
  for (QAction* action : dialog.ContextMenu().actions()) EXPECT_TRUE(action->isEnabled());

  dialog.OnAddGgs();
  EXPECT_EQ(stored(), "GGS");
  EXPECT_EQ(stationRows(), QStringList{QStringLiteral("Тангента наземной связи")});

  choice = 3;
  dialog.OnAddStation();
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Станция 1"), QString(), QStringLiteral("Север")}));
  choice = 2;
  dialog.OnAddStation();
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Станция 1"), QString()}));
  EXPECT_EQ(stored(), "GGS,R-North,1002");
  EXPECT_EQ(stationRows(), (QStringList{QStringLiteral("Тангента наземной связи"), QStringLiteral("Север"),
                                        QStringLiteral("Описание отсутсвует")}));
  EXPECT_EQ(dialog.StationIdAt(1), "R-North");

  dialog.StationList().SelectRow(0);
  dialog.OnRemoveStation();
  EXPECT_EQ(stored(), "R-North,1002");
  dialog.OnRemoveAllStations();
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(dialog.StationList().RowCount(), 0);
  EXPECT_TRUE(store.getString("SpeechDevicesParameters", "handset #1 :ptt").empty());
}

// With no station left to add the operator is told why no menu opens, in both cases: every station on
// the key, or no station configured at all.
TEST_F(PttAssign, AMenuLeftWithoutChoiceChangesNothingAndNoMenuOpensWithoutAStationLeft) {
  host.pttDevices = {"headset #1"};
  store.setString("SpeechDevicesParameters", "headset #1 :ptt", "101,1002");
  dialog.Create();
  dialog.Show(true);
  choice = 0;
  dialog.OnAddStation();
  EXPECT_EQ(offered, QStringList{QStringLiteral("Север")});
  EXPECT_EQ(stored(), "101,1002");
  choice = 1;
  dialog.OnAddStation();
  EXPECT_EQ(stored(), "101,1002,R-North");
  dialog.OnAddStation();
  EXPECT_EQ(menus, 2) << "every station is on the key already: no empty menu";
  EXPECT_EQ(messages, QStringList{QStringLiteral("Все радиостанции уже назначены тангенте этого прибора.")});
  EXPECT_EQ(stored(), "101,1002,R-North");
  EXPECT_EQ(dialog.StationList().RowCount(), 3);

  store.deleteSection("Radiostations");
  messages.clear();
  dialog.OnAddStation();
  EXPECT_EQ(menus, 2);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Радиостанции не настроены: добавить нечего.")});
}

TEST_F(PttAssign, AClickOnTheOtherDeviceShowsItsStations) {
  host.pttDevices = {"headset #1", "handset #1"};
  store.setString("SpeechDevicesParameters", "handset #1 :ptt", "101");
  dialog.Create();
  dialog.Show(true);
  dialog.DeviceList().SelectRow(1);
  dialog.OnClickDeviceList();
  EXPECT_EQ(dialog.CurrentDevice(), "handset #1");
  EXPECT_EQ(stationRows(), QStringList{QStringLiteral("Станция 1")});
  EXPECT_EQ(dialog.DeviceList().SelectedRow(), 1);

  // Unplugged: gone from the list, its stored assignment kept.
  host.pttDevices = {"headset #1"};
  dialog.RefreshLists();
  EXPECT_EQ(dialog.DeviceList().RowCount(), 1);
  EXPECT_EQ(store.getString("SpeechDevicesParameters", "handset #1 :ptt"), "101");
}

}  // namespace
}  // namespace ui::testing
