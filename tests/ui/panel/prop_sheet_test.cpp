// The page and button editor: the page list with its cap, adding and deleting pages through the panel,
// and the button form that takes no input.
#include "panel_fixture.h"

#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/prop_sheet.h"
#include "ui/panel/tab_bar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace ui::testing {
namespace {

// Drives the page and button editor through its own widgets and handlers over a real
// OperatorSheet, then compares what the list shows with what the panel holds. Each test calls
// openEditor() before it uses list() or cell(), since both go through the editor pointer, which is
// null until then. The handlers take their answers from the fixture's prompts and dialogs, so a
// test sets those before it calls a handler. pagesChanged counts how often the editor runs the
// callback it was given.
class PropSheetTest : public PanelFixture {
protected:
  CPropSheet& openEditor() {
    editor = std::make_unique<CPropSheet>(QStringLiteral("Настройки панели оперативной связи"), nullptr, 0, panel, store,
                                          blink, [this] { ++pagesChanged; });
    return *editor;
  }
  QTreeWidget& list() { return editor->PagesPage().List(); }
  // topLevelItem gives null for a row that does not exist, so the row count is asserted before a
  // cell is read.
  QString cell(int row, int column) { return list().topLevelItem(row)->text(column); }

  OperatorSheet panel{"Панель", context};
  int pagesChanged = 0;
  // Declared last so that it is destroyed first: the editor refers to panel, and its callback
  // writes pagesChanged.
  std::unique_ptr<CPropSheet> editor;
};

TEST_F(PropSheetTest, ListsEveryPageWithItsNumbersAndKeepsTheLastPastOneHundred) {
  openEditor();
  EXPECT_EQ(list().topLevelItemCount(), 0) << "a panel without pages gives an empty list";
  EXPECT_EQ(editor->tabBar().count(), 2);

  std::uint32_t firstId = 0;
  panel.AddPage(7, 4, "Связь", &firstId);
  editor->PagesPage().OnRefreshPages();
  ASSERT_EQ(list().topLevelItemCount(), 1);
  // The numbers given to AddPage as 7, 4 appear the other way round: 4 in column 4 and 7 in column
  // 5.
  const QStringList expected = {"1", QString::number(firstId), "Связь", "0", "4", "7"};
  for (int column = 0; column < 6; ++column) EXPECT_EQ(cell(0, column), expected[column]) << column;

  // One page is already there, so i starts at 2 and the panel ends with 150 pages, the last of
  // them numbered 150.
  for (int i = 2; i <= 150; ++i) panel.AddPage(1, 1, QStringLiteral("P%1").arg(i));
  editor->PagesPage().FillPageList();
  ASSERT_EQ(list().topLevelItemCount(), 101);
  EXPECT_EQ(cell(99, 0), "100");
  EXPECT_EQ(cell(100, 0), "150") << "from the 102nd page on each row replaces the one before it";
}

TEST_F(PropSheetTest, DeleteAsksForTheSelectedPageOnlyAndAddGoesThroughThePanel) {
  std::uint32_t id = 0;
  panel.AddPage(1, 1, "A", &id);
  panel.AddPage(1, 1, "B");
  openEditor();
  editor->PagesPage().OnDeletePage();
  EXPECT_TRUE(prompts.questions.empty()) << "without a selected row nothing is asked";

  list().setCurrentItem(list().topLevelItem(0));
  prompts.answerYes = false;
  editor->PagesPage().OnDeletePage();
  EXPECT_EQ(prompts.questions, std::vector<QString>{QStringLiteral("Вы действительно хотите удалить эту страницу?")});
  EXPECT_EQ(panel.pageCount(), 2);
  prompts.answerYes = true;
  // The refused deletion left the row selected, so the same page is asked about again without a
  // new selection.
  editor->PagesPage().OnDeletePage();
  EXPECT_EQ(panel.GetPageById(id), nullptr);
  EXPECT_EQ(pagesChanged, 1);
  ASSERT_EQ(list().topLevelItemCount(), 1);
  EXPECT_EQ(cell(0, 2), "B");

  dialogs.addPage = PageSpec{"C", 7, 4};
  editor->PagesPage().OnAddPage();
  ASSERT_EQ(list().topLevelItemCount(), 2);
  EXPECT_EQ(cell(1, 2), "C");
  EXPECT_EQ(cell(1, 4), "4");
  EXPECT_EQ(cell(1, 5), "7");
}

TEST_F(PropSheetTest, ButtonFormTakesNoKeys) {
  openEditor();
  editor->show();
  editor->tabBar().SelectTab(1);
  auto* caption = editor->ButtonPage().findChild<QLineEdit*>();
  ASSERT_NE(caption, nullptr);
  QTest::keyClicks(caption, "abc");
  EXPECT_TRUE(caption->text().isEmpty());
  // Its button list is titled in the terminal's words, not with the toolkit's column number.
  auto* buttons = editor->ButtonPage().findChild<QTreeWidget*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->headerItem()->text(0), QStringLiteral("Кнопки"));
}

TEST_F(PropSheetTest, ItsOwnKeyClosesTheEditor) {
  openEditor();
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  QPushButton& close = editor->CloseKey();
  EXPECT_TRUE(close.isVisible());
  EXPECT_TRUE(editor->rect().contains(close.geometry()));
  const QTreeWidget& pages = editor->PagesPage().List();
  // mapTo brings the list's corner into the editor's coordinates, so that both rectangles are
  // compared in one system.
  EXPECT_FALSE(close.geometry().intersects(QRect(pages.mapTo(editor.get(), QPoint(0, 0)), pages.size())));
  QTest::mouseClick(&close, Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
}

}  // namespace
}  // namespace ui::testing
