// The foot pedal dialog: all stations and the pedal's, moved between the lists and stored at once, with
// the operator told when a station is there already or cannot be removed.
#include "dialog_fixture.h"
#include "ui/window/label_check.h"

#include "ui/dialogs/dlg_pedal_config.h"
#include "ui/dialogs/owner_drawn_controls.h"

namespace ui::testing {
namespace {

// Moves stations between the two lists by their shown descriptions, while the setting holds their
// ids as a comma-separated string. Each test selects a row, calls the handler directly and
// compares the stored string, the row count and the messages caught by the sink. The settings
// store is set globally for the fixture's life and cleared in the destructor.
class PedalConfig : public DialogFixture {
protected:
  PedalConfig() {
    platform::setSettingsStore(&store);
    store.setString("Radiostations", "101", "Станция 1,0,1,10.0.0.9");
    store.setString("Radiostations", "102", "Альфа,0,1,10.0.0.9");
    // Shares its description with 102 on purpose, so that a choice by description is ambiguous.
    store.setString("Radiostations", "103", "Альфа,0,1,10.0.0.9");
    dialog.SetMessageSink([this](const QString& text) { messages << text; });
    dialog.Create();
  }
  ~PedalConfig() override { platform::setSettingsStore(nullptr); }

  std::string stored() { return store.getString("PTT Pedal", "PttPedalConfig"); }
  void select(CMyListBox& list, const QString& text) {
    // Takes the first exact match; without one, value(0) yields null instead of reading past the
    // end.
    list.setCurrentItem(list.findItems(text, Qt::MatchExactly).value(0));
  }

  CDlgPedalConfig dialog{&mainWindow, services()};
  QStringList messages;
};

TEST_F(PedalConfig, AddingAndRemovingByDescription) {
  EXPECT_EQ(dialog.AllStations().count(), 3);
  select(dialog.AllStations(), QStringLiteral("Станция 1"));
  dialog.OnAdd();
  EXPECT_EQ(stored(), "101");
  EXPECT_EQ(dialog.PedalStations().count(), 1);

  // "Станция 1" is still selected, so this second add meets a station already on the pedal.
  dialog.OnAdd();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Эта радиостанция уже присутсвует в конфигурации ножной тангенты")});
  EXPECT_EQ(dialog.PedalStations().count(), 1);

  // Two stations of one description: the first configured one is meant.
  select(dialog.AllStations(), QStringLiteral("Альфа"));
  dialog.OnAdd();
  EXPECT_EQ(stored(), "101,102");
  select(dialog.PedalStations(), QStringLiteral("Станция 1"));
  dialog.OnRemove();
  EXPECT_EQ(stored(), "102");
  EXPECT_EQ(dialog.PedalStations().count(), 1);
}

TEST_F(PedalConfig, AnEntryOfNoStationCannotBeRemoved) {
  store.setString("PTT Pedal", "PttPedalConfig", "101,999");
  dialog.Refresh();
  // Renamed after the refresh, so the row keeps the old description and no configured station
  // answers to it any more.
  store.setString("Radiostations", "101", "Переименована,0,1,10.0.0.9");
  select(dialog.PedalStations(), QStringLiteral("Станция 1"));
  dialog.OnRemove();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Ошибка удаления радиостанции из конфигурации ножной тангенты")});
  EXPECT_EQ(dialog.PedalStations().count(), 1);

  // Goes through although the single removal failed: 101 is dropped from "101,999", and 999, which
  // never had a row, remains.
  dialog.OnRemoveAll();
  EXPECT_EQ(stored(), "999") << "ids of no configured station stay stored";
  EXPECT_EQ(dialog.PedalStations().count(), 0);
}

TEST_F(PedalConfig, EveryTextShowsWhole) {
  store.setString("PTT Pedal", "PttPedalConfig", "101,102");
  // The constructor created the dialog before this setting was stored, so it has to be read again.
  dialog.Refresh();
  dialog.Show(true);
  EXPECT_EQ(TextsNotWhole(dialog), std::vector<std::string>{});
}

}  // namespace
}  // namespace ui::testing
