// Comma lists of stored names: removal keeps the neighbours' commas right; storable names.
#include "ui/panel/name_list.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(NameList, RemoveTakesTheFirstEqualItemWithItsComma) {
  struct Case {
    const char* list;
    const char* name;
    const char* result;
    bool removed;
  };
  // A removed first or middle item takes the comma after it, and a last item the one before it. In
  // "a,b," the empty item at the end stays, which leaves "a,". Only the first of two equal items
  // goes.
  const Case cases[] = {
      {"a,b,c", "c", "a,b", true},   {"a,b,c", "a", "b,c", true}, {"a", "a", "", true},
      {"a,b,a", "a", "b,a", true},  {"a,b,", "b", "a,", true},   {"a,b", "x", "a,b", false},
      {"ab,b", "a", "ab,b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " - " + c.name);
    bool removed = false;
    EXPECT_EQ(RemoveListItem(c.list, c.name, removed), c.result);
    EXPECT_EQ(removed, c.removed);
  }
}

TEST(NameList, ContainsMatchesWholeItemsOnly) {
  EXPECT_TRUE(ListContains("x,,y,", "y"));
  // A leading comma makes an empty first item, whereas the empty list has no items at all.
  // Appending to the empty list therefore gives ",A".
  EXPECT_TRUE(ListContains(",A", ""));
  EXPECT_FALSE(ListContains("abc", "ab"));
  EXPECT_FALSE(ListContains("", ""));
  EXPECT_EQ(AppendListItem("", "A"), ",A");
}

TEST(NameList, NamesWithCommaOrFullStopCannotBeStored) {
  EXPECT_TRUE(IsStorableName("Страница 1"));
  EXPECT_TRUE(IsStorableName(""));
  // The comma separates list items, and the full stop the parts of section names.
  EXPECT_FALSE(IsStorableName("a,b"));
  EXPECT_FALSE(IsStorableName("v.2"));
}

}  // namespace
}  // namespace ui
