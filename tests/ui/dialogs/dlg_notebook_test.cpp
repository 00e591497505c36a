// The notebook: the phone book read at every show, its numbers whole, and "Вызов" dialling the selected
// number.
#include "dialog_fixture.h"

#include "ui/dialogs/dlg_notebook.h"
#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/window/label_check.h"

namespace ui::testing {
namespace {

// Fills the "Phonebook" section, shows the dialog and checks the rows read from it; dialling goes
// to a lambda that collects the numbers. The constructor creates the dialog without showing it, so
// each test can store its entries first.
class NotebookTest : public DialogFixture {
protected:
  NotebookTest() { dialog.Create(); }
  std::vector<std::string> dialled;
  CDlgNotebook dialog{&mainWindow, services(), [this](const std::string& number) { dialled.push_back(number); }};
};

TEST_F(NotebookTest, ShowingReadsThePhoneBookAfresh) {
  // The name shown is the part before the comma, trimmed and in lower case; the key "abc" is no
  // number and gives no row.
  store.setString("Phonebook", "101", "  Duty OFFICER,spare");
  store.setString("Phonebook", "abc", "skipped");
  dialog.Show(true);
  ASSERT_EQ(dialog.List().RowCount(), 1);
  EXPECT_EQ(dialog.List().ItemText(0, 0), "duty officer");
  EXPECT_EQ(dialog.List().ItemText(0, 1), "101");

  // An entry without a description still gets a row, with a stock text as its name.
  store.setString("Phonebook", "102", "");
  dialog.ToggleVisible();  // hidden: read again as well
  dialog.ToggleVisible();
  ASSERT_EQ(dialog.List().RowCount(), 2);
  EXPECT_EQ(dialog.List().ItemText(1, 0), "Описание отсутсвует");
}

TEST_F(NotebookTest, AnEmptyNotebookSaysSo) {
  dialog.Show(true);
  EXPECT_EQ(dialog.List().RowCount(), 0);
  EXPECT_EQ(dialog.List().EmptyText(), QStringLiteral("Записная книжка пуста"));
  const QImage saying = dialog.List().grab().toImage();
  dialog.List().SetEmptyText(QString());
  EXPECT_NE(dialog.List().grab().toImage(), saying);
}

TEST_F(NotebookTest, CallDialsTheSelectedNumberOnly) {
  store.setString("Phonebook", "101", "one");
  store.setString("Phonebook", "102", "two");
  dialog.Show(true);
  // No row is selected yet, so nothing may be dialled.
  dialog.OnCall();
  EXPECT_TRUE(dialled.empty());
  dialog.List().SelectRow(1);
  dialog.OnCall();
  EXPECT_EQ(dialled, (std::vector<std::string>{"102"}));
}

TEST_F(NotebookTest, TwelveDigitNumberShowsWholeBesideALongName) {
  store.setString("Phonebook", "+74951234567", "Диспетчерская, резерв");
  store.setString("Phonebook", "101", "Дежурный");
  dialog.Show(true);
  // Lets pending layout and paint events run before the texts are measured against their space.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog.grab().toImage().isNull());
  EXPECT_EQ(TextsNotWhole(dialog), std::vector<std::string>{});
}

}  // namespace
}  // namespace ui::testing
