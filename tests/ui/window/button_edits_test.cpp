// What the operator's edits of a page leave: a button added through the add-button dialog stands inside
// its page clear of its neighbours and is in the settings file when the add returns; a moved button is
// neither pushed out of the page nor onto another; the whole-text check sees what the page shows of a
// button.
#include "window_fixture.h"

#include "support/temp_directory.h"
#include "ui/dialogs/dlg_button_property.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/panel_store.h"
#include "ui/window/label_check.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

class ButtonEditsTest : public WindowFixture {
protected:
  ButtonEditsTest() {
    makeWindow(environment(settings));
    EXPECT_TRUE(window->OnInitDialog());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    sheet = window->PagePanels().begin()->second;
    page = static_cast<OperatorPage*>(sheet->pageAt(0));
  }
  // The window goes before the settings it writes.
  ~ButtonEditsTest() override { window.reset(); }

  /// Adds a button as the operator does: the page menu's request for the cell, the caption and address
  /// typed into the add-button dialog and "Добавить" pressed.
  CallButton* addThroughDialog(const char* caption, const char* address, int column, int row) {
    CDlgButtonProperty& dialog = window->Dialogs().ButtonProperty();
    QTimer::singleShot(0, &dialog, [&dialog, caption, address] {
      dialog.CaptionEdit().setText(QString::fromUtf8(caption));
      dialog.AddressEdit().setText(QString::fromUtf8(address));
      dialog.ActionButton().click();
    });
    window->Page_AddButton({page->GetPageId(), column, row, 0});
    return window->Button_FindByCaption(caption, nullptr, nullptr);
  }
  /// Whether the settings file on disk holds the button's section.
  bool onDisk(const char* caption) const {
    platform::ConfigStore file(settings.file());
    return file.hasSection(PanelStore(file, sheet->GetSheetName().toStdString())
                               .buttonSection(page->GetPageName().toStdString(), caption));
  }
  /// The call buttons whose captions the whole-text check finds cut.
  std::vector<std::string> cutButtons() const {
    std::vector<std::string> cut = CutLabels(*window);
    std::erase_if(cut, [](const std::string& entry) { return !entry.starts_with("button: "); });
    return cut;
  }
  bool coversAnother(const CallButton& button) const {
    const auto buttons = page->GetAllButtons();
    return std::any_of(buttons.begin(), buttons.end(), [&button](const CallButton* other) {
      return other != &button && other->geometry().intersects(button.geometry());
    });
  }

  testsupport::TempDirectory directory{"button-edits"};
  platform::ConfigStore settings{directory.path / "settings.ini"};
  OperatorSheet* sheet = nullptr;
  OperatorPage* page = nullptr;
};

// A button asked for at the page's edge or over a neighbour goes to the nearest free place inside the page;
// each is on disk when its add returns, and shows its caption whole.
TEST_F(ButtonEditsTest, AButtonAddedThroughTheDialogStandsInsideItsPageClearOfItsNeighbours) {
  ASSERT_FALSE(page->rect().isEmpty());
  struct Case {
    const char* caption;
    const char* address;
    int column;
    int row;
  };
  const Case cases[] = {{"Первая", "2001", 1, 1},
                        {"Вторая", "2002", 5, 3},  // over the first
                        {"Перекл", "2003", page->width() / 2 - 10, 1},
                        {"Нижняя", "2004", 1, page->height() / 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    CallButton* button = addThroughDialog(c.caption, c.address, c.column, c.row);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(onDisk(c.caption)) << "saved when the add returns";
    EXPECT_TRUE(page->rect().contains(button->geometry())) << button->geometry().x() << "," << button->geometry().y();
    EXPECT_FALSE(coversAnother(*button));
    EXPECT_EQ(button->size(), QSize(60, 50));
  }
  EXPECT_EQ(window->Button_FindByCaption("Первая", nullptr, nullptr)->geometry(), QRect(2, 2, 60, 50));
  EXPECT_EQ(window->Button_FindByCaption("Вторая", nullptr, nullptr)->geometry(), QRect(10, 54, 60, 50))
      << "the nearest free place, below the first";
  EXPECT_TRUE(cutButtons().empty());
  EXPECT_TRUE(prompts.messages.empty());
}

// The pointer may take a moving button out of the page or onto another: it stops at the page's edge and
// stays where it stood before another button, and its cell is where it stands.
TEST_F(ButtonEditsTest, AMovedButtonStopsAtThePageEdgeAndBeforeAnotherButton) {
  CallButton& moving = *addThroughDialog("Движимая", "2001", 1, 1);
  const CallButton& standing = *addThroughDialog("Стоящая", "2002", 60, 1);
  const std::uint32_t id = moving.buttonId;

  moving.SetPosition(1, 20);
  window->Button_Move(id);
  EXPECT_EQ(moving.geometry(), QRect(40, 2, 60, 50));
  moving.SetPosition(1, 50);  // onto the standing button
  window->Button_Move(id);
  EXPECT_EQ(moving.geometry(), QRect(40, 2, 60, 50));
  EXPECT_EQ(moving.GetColumn(), 20);
  EXPECT_FALSE(moving.geometry().intersects(standing.geometry()));

  moving.SetPosition(page->height(), 20);  // below the page
  window->Button_Move(id);
  EXPECT_TRUE(page->rect().contains(moving.geometry()));
  EXPECT_GT(moving.geometry().bottom(), page->height() - 50);
  window->Button_MoveEnd(id);
  platform::ConfigStore file(settings.file());
  EXPECT_EQ(file.getInteger(PanelStore(file, sheet->GetSheetName().toStdString())
                                .buttonSection(page->GetPageName().toStdString(), "Движимая"),
                            "Номер строки расположения кнопки на странице", -1),
            moving.GetRow())
      << "the place is on disk when the move ends";
}

// A stored button that stands out of its page shows only part of its caption: the check finds the cut.
TEST_F(ButtonEditsTest, TheTextCheckFindsACaptionCutAtThePageEdge) {
  auto record = buttonRecord("Перекл", "2001");
  record.column = 1;
  record.row = 1;
  ASSERT_TRUE(sheet->AddButton(record, page));
  EXPECT_TRUE(cutButtons().empty());
  record = buttonRecord("Выход", "2002");
  record.column = page->width() / 2 - 20;  // 20 of its 60 pixels inside the page
  record.row = 1;
  ASSERT_TRUE(sheet->AddButton(record, page));
  EXPECT_EQ(cutButtons(), std::vector<std::string>{"button: Выход"});
}

}  // namespace
}  // namespace ui::testing
