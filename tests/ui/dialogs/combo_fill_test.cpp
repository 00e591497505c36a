// Refilling a drop-down list and selecting its current text, on a box with and without an edit field.
#include "ui/dialogs/combo_fill.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

/// A combo box as a list of items, a selection and an edit field showing the selected item.
class FakeCombo final : public ComboBoxAccess {
public:
  // The flag decides whether SelectString and EditText show the chosen item as text; items and
  // selection work alike on both sorts of box.
  explicit FakeCombo(bool editable) : m_editable(editable) {}
  void ResetContent() override {
    items.clear();
    selected = -1;
    edit.clear();
  }
  void AddString(const std::string& text) override { items.push_back(text); }
  int Count() const override { return static_cast<int>(items.size()); }
  // The search starts at the item behind after and wraps round, so -1 begins at item 0. A
  // beginning that matches is enough. A hit is also selected; without one the result is -1 and the
  // earlier selection stays.
  int SelectString(int after, const std::string& prefix) override {
    const int count = Count();
    for (int step = 1; step <= count; ++step) {
      // With after 0 and three items the steps visit 1, 2 and 0, so the starting item is tried
      // last. An empty list skips the loop, which keeps the modulo from dividing by zero.
      const int index = (after + step) % count;
      if (items[static_cast<std::size_t>(index)].starts_with(prefix)) {
        selected = index;
        if (m_editable) edit = items[static_cast<std::size_t>(index)];
        return index;
      }
    }
    return -1;
  }
  std::string EditText() const override { return m_editable ? edit : std::string(); }
  void ClearEditText() override { edit.clear(); }

  std::vector<std::string> items;
  int selected = -1;
  std::string edit;

private:
  bool m_editable;
};

TEST(ComboFill, TheCurrentItemIsSelectedWithoutAddingItTwice) {
  FakeCombo box(true);
  ComboBox_FillAndSelect(box, {"A", "B"}, "A");
  EXPECT_EQ(box.items, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(box.selected, 0);
}

TEST(ComboFill, AnExactItemIsFoundPastItemsThatOnlyBeginWithIt) {
  FakeCombo box(true);
  // The first prefix hit is "headset #10" at index 0, so the fill has to compare the whole text
  // and search on to reach index 1.
  ComboBox_FillAndSelect(box, {"headset #10", "headset #1", "speaker"}, "headset #1");
  EXPECT_EQ(box.items.size(), 3u);
  EXPECT_EQ(box.selected, 1);
  EXPECT_EQ(box.edit, "headset #1");
}

TEST(ComboFill, AnUnknownCurrentTextIsAddedAtTheEndAndSelected) {
  FakeCombo box(true);
  ComboBox_FillAndSelect(box, {"A", "B"}, "C");
  EXPECT_EQ(box.items, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(box.selected, 2);
}

TEST(ComboFill, AnEmptyCurrentTextAddsAnEmptyItemAndLeavesTheEditFieldEmpty) {
  FakeCombo box(true);
  ComboBox_FillAndSelect(box, {"A", "B"}, "");
  // An empty prefix matches "A" as well, so a prefix hit alone must not count as finding the text.
  EXPECT_EQ(box.items, (std::vector<std::string>{"A", "B", ""}));
  EXPECT_EQ(box.edit, "");
}

TEST(ComboFill, ABoxWithoutAnEditFieldGetsTheCurrentTextAddedAgainAndSelected) {
  FakeCombo box(false);
  ComboBox_FillAndSelect(box, {"A", "B"}, "B");
  // EditText is empty here, so the "B" already listed is not recognised and a second one is
  // appended. The selection still lands on the first, index 1, not on the copy at 2.
  EXPECT_EQ(box.items, (std::vector<std::string>{"A", "B", "B"}));
  EXPECT_EQ(box.selected, 1);
}

}  // namespace
}  // namespace ui
