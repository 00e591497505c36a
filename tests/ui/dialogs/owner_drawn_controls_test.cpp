// The dialogs' lists and drop-down lists: filling and selecting, and the scroll arrows that move the
// selection.
#include "ui/dialogs/owner_drawn_controls.h"

#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>

namespace ui {
namespace {

// The tests fill real widgets and read back their items, selection and scroll reports. Qt allows
// no widget before the application object exists, so the fixture creates that first, ahead of the
// widgets built in each test body.
class OwnerDrawnControlsTest : public ::testing::Test {
protected:
  OwnerDrawnControlsTest() { testsupport::qtApp(); }
};

QStringList itemsOf(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

TEST_F(OwnerDrawnControlsTest, AnEditableBoxSelectsTheCurrentTextOnce) {
  CMyComboBox box;
  box.setEditable(true);
  ComboBox_FillAndSelect(box, {"A", "B"}, "A");
  EXPECT_EQ(itemsOf(box), (QStringList{"A", "B"}));
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(ComboBox_GetEditText(box), "A");

  // A current text that is missing from the list is appended so that it can be selected, even when
  // it is empty.
  ComboBox_FillAndSelect(box, {"A", "B"}, "");
  EXPECT_EQ(itemsOf(box), (QStringList{"A", "B", ""}));
  EXPECT_EQ(ComboBox_GetEditText(box), "");
}

TEST_F(OwnerDrawnControlsTest, ABoxWithoutAnEditFieldReadsNoEditTextAndAddsTheCurrentTextAgain) {
  CMyComboBox box;
  EXPECT_EQ(ComboBox_GetEditText(box), "");
  // Without an edit field the current text is appended even though the list already has it, hence
  // the second "B".
  ComboBox_FillAndSelect(box, {"A", "B"}, "B");
  EXPECT_EQ(itemsOf(box), (QStringList{"A", "B", "B"}));
  EXPECT_EQ(box.currentText(), "B");
}

TEST_F(OwnerDrawnControlsTest, AListBoxTakesOnlyTheTextsThatAreNotEmpty) {
  CMyListBox list;
  list.addItem("old");
  // Filling replaces the old items, and the empty text in the middle leaves no blank row.
  ListBox_FillFromArray(list, {"x", "", "y"});
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(0)->text(), "x");
  EXPECT_EQ(list.item(1)->text(), "y");
}

TEST_F(OwnerDrawnControlsTest, TheScrollArrowsMoveTheSelectionAndEveryScrollIsReported) {
  CMyListCtrl list;
  // Six rows are far taller than 120 pixels, so the vertical bar has a range to scroll.
  list.resize(300, 120);
  list.InsertColumn(0, "Имя", Qt::AlignCenter, 200);
  list.InsertColumn(1, "Номер", Qt::AlignCenter, 100);
  for (int i = 0; i < 6; ++i) list.AppendRow({QString("name %1").arg(i), QString::number(100 + i)});
  list.show();
  std::vector<int> codes;
  list.SetScrollListener([&](int code) { codes.push_back(code); });
  QScrollBar* bar = list.verticalScrollBar();

  // triggerAction reports the action even when the bar's value cannot change, so this press
  // reaches the listener too.
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // no selection: nothing moves
  EXPECT_EQ(list.SelectedRow(), -1);
  list.SelectRow(0);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the first row stays
  EXPECT_EQ(list.SelectedRow(), 0);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(list.SelectedRow(), 2);
  list.SelectRow(5);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the last row stays
  EXPECT_EQ(list.SelectedRow(), 5);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  // Code 0 is a line up, 1 a line down and 2 a page up. All six actions are reported, including
  // the three that left the selection alone, while SelectRow adds no code.
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  EXPECT_EQ(list.ItemText(5, 1), "105");
  // A row that does not exist reads as empty text.
  EXPECT_EQ(list.ItemText(9, 1), "");
}

TEST_F(OwnerDrawnControlsTest, ReportRowsAreFiftyPixelsHighAndHiddenScrollBarsStayHidden) {
  CMyListCtrl list;
  list.InsertColumn(0, "Имя", Qt::AlignCenter, 200);
  list.AppendRow({"a"});
  // The argument 0 names the horizontal bar; the vertical one keeps its policy.
  list.HideScrollBars(0);
  EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  list.show();
  EXPECT_EQ(list.visualItemRect(list.topLevelItem(0)).height(), CMyListCtrl::kRowHeight);
}

}  // namespace
}  // namespace ui
