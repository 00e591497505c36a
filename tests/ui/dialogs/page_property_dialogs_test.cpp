// The page and panel dialogs: the new page's defaults and refusals, the two-step page change with its
// checks, and the panel's values shown and taken back.
#include "dialog_fixture.h"

#include "panel/panel_fixture.h"
#include "ui/dialogs/dlg_page_add.h"
#include "ui/dialogs/dlg_page_property.h"
#include "ui/dialogs/dlg_sheet_property.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace ui::testing {
namespace {

// Dialogs that refuse input report through `prompts`, so a test proves a refusal by counting
// `prompts.messages`; the panel dialog takes no prompts.
class PagePropertyDialogsTest : public DialogFixture {
protected:
  FakePrompts prompts;
};

TEST_F(PagePropertyDialogsTest, NewPageHasFourColumnsAndSevenRowsAndNeedsAStorableName) {
  CDlgPageAdd dialog(&mainWindow, prompts);
  dialog.OnAdd();
  // Rejected is also the result a QDialog starts with, so this shows only that the dialog was not
  // accepted; the message counts tell a silent return from a refusal.
  EXPECT_EQ(dialog.result(), QDialog::Rejected) << "an empty name does nothing";
  EXPECT_TRUE(prompts.messages.empty());
  // Each name holds one kind of refused character: a dot, a comma, a backslash, square brackets.
  for (const char* name : {"Связь.2", "A,B", "Пути\\Связи", "[Связь]"}) {
    dialog.NameEdit().setText(QString::fromUtf8(name));
    dialog.OnAdd();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << name;
  }
  // One message for each of the four names; the empty name before them added none.
  EXPECT_EQ(prompts.messages.size(), 4u);
  dialog.NameEdit().setText(QStringLiteral("Связь"));
  dialog.OnAdd();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Page().name, "Связь");
  EXPECT_EQ(dialog.Page().columns, 4);
  EXPECT_EQ(dialog.Page().rows, 7);
}

TEST_F(PagePropertyDialogsTest, NameTypedWithAliasesGetsStars) {
  CDlgPageAdd dialog(&mainWindow, prompts);
  dialog.show();
  // Key events take the typing path of the edit, which setText() would bypass, so the replacement
  // of "$" by "*" is exercised as the operator meets it.
  QTest::keyClicks(&dialog.NameEdit(), "a$b");
  EXPECT_EQ(dialog.NameEdit().text(), QStringLiteral("a*b"));
}

TEST_F(PagePropertyDialogsTest, PageChangeUnlocksThenChecksNumberAndName) {
  struct Case {
    const char* name;
    int number;
    bool accepted;
  };
  const Case cases[] = {
      {"Вторая", 2, true},    // renamed in place
      {"Вторая", 4, false},   // past the panel's three pages
      {"Вто.рая", 1, false},  // would split the page's section name
      {"", 1, true},          // the unnamed page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.number));
    prompts.messages.clear();
    // A new dialog for each case, since the result and the lock state stay with the dialog. It
    // starts on page 2 of 3.
    CDlgPageProperty dialog(&mainWindow, prompts, PageProperties{QStringLiteral("Старая"), 2, 3});
    EXPECT_EQ(dialog.NameEdit().text(), QStringLiteral("Старая"));
    EXPECT_FALSE(dialog.NameEdit().isEnabled());
    // The first OnChange() only unlocks the fields and turns the button to saving; the second one,
    // after the edits, does the checking.
    dialog.OnChange();
    EXPECT_EQ(dialog.ChangeButton().text(), QStringLiteral("Сохранить"));
    EXPECT_TRUE(dialog.NumberBox().isEnabled());
    dialog.NameEdit().setText(QString::fromUtf8(c.name));
    // A spin box clamps to its range, so the box must let 4 through: with a maximum of 3 the
    // second case would become a valid page.
    dialog.NumberBox().setValue(c.number);
    dialog.OnChange();
    EXPECT_EQ(dialog.ChangeButton().text(), QStringLiteral("Изменить"));
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(prompts.messages.size(), c.accepted ? 0u : 1u);
    if (c.accepted) {
      EXPECT_EQ(dialog.Result().name, QString::fromUtf8(c.name));
      EXPECT_EQ(dialog.Result().position, c.number);
    }
  }
}

TEST_F(PagePropertyDialogsTest, PanelDialogShowsTheCurrentValuesAndReturnsTheEdited) {
  const PanelProperties current{{10, 20, 300, 400}, 1, true, 2, 45};
  CDlgSheetProperty dialog(&mainWindow, current);
  // Read before any edit, so these values can only come from what the constructor put into the
  // widgets.
  const PanelProperties shown = dialog.Values();
  EXPECT_EQ(shown.rect, current.rect);
  EXPECT_EQ(shown.commandButtons, 1);
  EXPECT_TRUE(shown.defaultPageEnable);
  EXPECT_EQ(shown.defaultPageIndex, 2);
  EXPECT_EQ(shown.defaultPageSeconds, 45);
  dialog.CommandButtonsBox().setChecked(false);
  // The spin box clamps 900 to its maximum, so 600 is what Values() returns below.
  dialog.ActivityTimeBox().setValue(900);  // beyond the up-down range
  EXPECT_EQ(dialog.Values().commandButtons, 0);
  EXPECT_EQ(dialog.Values().defaultPageSeconds, 600);
}

}  // namespace
}  // namespace ui::testing
