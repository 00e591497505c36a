// The main and reserve station set as the operator meets it: a double-click on a row offers the candidates
// in a menu and the one chosen becomes the reserve; a double-click on the reserve cell unpairs.
#include "talk_dialog_fixture.h"

#include "ui/dialogs/dlg_radiostation_set.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QAction>
#include <QMenu>

namespace ui::testing {
namespace {

class RadiostationSetTest : public TalkDialogFixture {
protected:
  RadiostationSetTest() {
    AddStation("1", "Альфа");
    AddStation("2", "Бета");
    AddStation("3", "Гамма");
    dialog.Create();
    dialog.Fill();
    dialog.SetMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
      menuTexts.clear();
      for (QAction* action : menu.actions()) menuTexts.push_back(action->text());
      return choice < menu.actions().size() ? menu.actions()[choice] : nullptr;
    });
  }

  QStringList Column(int column) {
    QStringList texts;
    for (int row = 0; row < dialog.List().RowCount(); ++row) texts << dialog.List().ItemText(row, column);
    return texts;
  }

  CDlgRadiostationSet dialog{&mainWindow, services()};
  QStringList menuTexts;
  qsizetype choice = 0;
};

TEST_F(RadiostationSetTest, ChosenCandidateBecomesTheReserveAndTheReserveCellUnpairs) {
  EXPECT_EQ(Column(0), (QStringList{"Альфа", "Бета", "Гамма"}));
  choice = 1;
  dialog.OnDblclkRow(0, 0, {});
  EXPECT_EQ(menuTexts, (QStringList{"Бета", "Гамма"}));
  EXPECT_EQ(Column(0), (QStringList{"Альфа", "Бета"}));
  EXPECT_EQ(Column(1), (QStringList{"Гамма", ""}));
  EXPECT_EQ(store.getString(Section("1"), "Pair"), "3");

  dialog.OnDblclkRow(1, 0, {});  // Бета: Альфа and Гамма are paired
  EXPECT_TRUE(menuTexts.isEmpty());

  dialog.OnDblclkRow(0, 1, {});
  EXPECT_EQ(Column(0), (QStringList{"Альфа", "Бета", "Гамма"}));
  EXPECT_EQ(store.getInteger(Section("3"), "Status", 0), 1);
}

TEST_F(RadiostationSetTest, DoubleClickBelowTheRowsChangesNothing) {
  dialog.OnDblclkRow(-1, 0, {});
  EXPECT_TRUE(menuTexts.isEmpty());
  EXPECT_EQ(dialog.List().RowCount(), 3);
}

}  // namespace
}  // namespace ui::testing
