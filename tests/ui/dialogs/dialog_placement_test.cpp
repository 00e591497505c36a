// Where a page dialog may stand: the clamp into the main window and the position kept in the settings.
#include "ui/dialogs/dialog_placement.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(DialogPlacement, MovesAreKeptInsideTheMainWindow) {
  // The numbers are left, top, right and bottom, with the right and bottom edges just outside the
  // window: 900 - 100 gives the width of 800.
  const WinRect main{100, 50, 900, 650};  // 800 x 600
  struct Case {
    // Positions are left, top, width and height. For the request at 700 with width 300 the right
    // edge would be 1000, so left becomes 900 - 300 = 600 while the size is kept.
    const char* name;
    WindowPos request;
    // True means that the clamp stepped in, not that the numbers differ: 600 + 300 ends exactly on
    // the edge 900 and reports true with an unchanged position.
    bool changed;
    WindowPos result;
  };
  const Case cases[] = {
      {"inside stands", {200, 100, 300, 200}, false, {200, 100, 300, 200}},
      {"all zero stands", {0, 0, 0, 0}, false, {0, 0, 0, 0}},
      {"touching the right edge is outside", {600, 100, 300, 200}, true, {600, 100, 300, 200}},
      {"partly past the right edge pulled in", {700, 100, 300, 200}, true, {600, 100, 300, 200}},
      {"partly past the bottom pulled in", {200, 500, 300, 200}, true, {200, 450, 300, 200}},
      {"partly over the top-left corner pulled in", {50, 20, 300, 200}, true, {100, 50, 300, 200}},
      {"partly past the bottom-right corner pulled in", {750, 600, 300, 200}, true, {600, 450, 300, 200}},
      {"wholly outside goes back to the last request", {1000, 700, 300, 200}, true, {333, 222, 300, 200}},
      {"wholly left of it too", {-400, 100, 300, 200}, true, {333, 222, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clamp writes its result into the argument, so each case works on a copy.
    WindowPos request = c.request;
    // 333 and 222 stand for the last accepted corner. They replace the request's corner only when
    // it does not overlap the main window at all, and are odd enough to be told from a computed
    // edge.
    EXPECT_EQ(ClampToMainWindow(request, main, 333, 222), c.changed);
    EXPECT_EQ(request, c.result);
  }
}

TEST(DialogPlacement, ADialogAboutToShowStandsOverTheMainWindow) {
  const WinRect main{500, 300, 1300, 900};  // the main window moved away from the top-left corner
  struct Case {
    const char* name;
    WindowPos current;
    WindowPos placed;
  };
  // Overlap decides between pulling in and centring. The dialog at 400, 250 reaches 700, 450 and
  // is pulled to the corner 500, 300. The one at 0, 0 ends at 300, 200 and is centred: 500 + (800
  // - 300) / 2 = 750 and 300 + (600 - 200) / 2 = 500. One larger than the window gets the top-left
  // corner and sticks out at the right and bottom.
  const Case cases[] = {
      {"inside stays", {600, 400, 300, 200}, {600, 400, 300, 200}},
      {"overlapping is pulled in", {400, 250, 300, 200}, {500, 300, 300, 200}},
      {"at the screen's corner, wholly outside, is centred", {0, 0, 300, 200}, {750, 500, 300, 200}},
      {"far past it is centred too", {2000, 2000, 300, 200}, {750, 500, 300, 200}},
      {"larger than it keeps its corner inside", {0, 0, 1000, 700}, {500, 300, 1000, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceOverMainWindow(c.current, main), c.placed);
  }
}

TEST(DialogPlacement, TheWholeRectangleOrOnlyTheCornerIsKept) {
  platform::ConfigStore store;
  StoredWindowPosition fixed(store, 173);
  EXPECT_EQ(fixed.Section(), "\\Options\\173");
  EXPECT_FALSE(fixed.Load().has_value());

  // The saved numbers are edges, not a size. With false, the right and bottom edges are not even
  // written, so a later load cannot change the size of a fixed dialog.
  fixed.Save({10, 20, 110, 220}, false);
  auto placement = fixed.Load();
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->left, 10);
  EXPECT_EQ(placement->top, 20);
  EXPECT_FALSE(placement->right.has_value());
  EXPECT_FALSE(store.hasKey("\\Options\\173", "WindowRight"));

  StoredWindowPosition sizable(store, 288);
  sizable.Save({10, 20, 110, 220}, true);
  placement = sizable.Load();
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->right, 110);
  EXPECT_EQ(placement->bottom, 220);
}

TEST(DialogPlacement, AStoredCornerWithoutItsPartnerCountsAsNotStored) {
  platform::ConfigStore store;
  store.setInteger("\\Options\\211", "WindowLeft", 40);
  EXPECT_FALSE(StoredWindowPosition(store, 211).Load().has_value());
  store.setInteger("\\Options\\211", "WindowTop", 2147483647);  // the value that means "not stored"
  EXPECT_FALSE(StoredWindowPosition(store, 211).Load().has_value());
  store.setInteger("\\Options\\211", "WindowTop", 30);
  // Half a size is dropped without giving up the corner, whereas half a corner above makes the
  // whole position count as missing.
  store.setInteger("\\Options\\211", "WindowRight", 300);  // without the bottom: the corner only
  const auto placement = StoredWindowPosition(store, 211).Load();
  ASSERT_TRUE(placement.has_value());
  EXPECT_FALSE(placement->right.has_value());
}

}  // namespace
}  // namespace ui
