// The common behaviour of the page dialogs: hiding after the time-out, staying inside the main window,
// the stored position, the transparency and the key click of OK and Cancel.
#include "dialog_fixture.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "support/temp_directory.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace ui::testing {
namespace {

using namespace std::chrono_literals;

class PlainDialog final : public CDlgBase {
public:
  // The size is set in the constructor, before Create places the dialog, since the place depends
  // on it. The position tests below count on 200 x 100.
  PlainDialog(QWidget* main, DialogServices services, bool sizable = false)
      : CDlgBase(main, std::move(services), 173, QStringLiteral("Plain")), m_sizable(sizable) {
    resize(200, 100);
  }
  // Counts the calls of InitControls, so a test can tell that Create ran it exactly once.
  int initialised = 0;

protected:
  void InitControls() override { ++initialised; }
  bool IsSizable() const override { return m_sizable; }

private:
  bool m_sizable;
};

class DlgBaseTest : public DialogFixture {
protected:
  // Has to match the number 173 that PlainDialog hands to its base, which names the section of the
  // stored position.
  std::string section = "\\Options\\173";
};

TEST_F(DlgBaseTest, ADialogHidesAfterTheTimeOutAndStopsWhatPlays) {
  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 30);
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  dialog.Show(true);
  EXPECT_TRUE(dialog.isVisible());
  // One second short of the 30, to show that the dialog does not hide early; the next second
  // reaches the limit exactly.
  advance(29s);
  EXPECT_TRUE(dialog.isVisible());
  advance(1s);
  EXPECT_FALSE(dialog.isVisible());
  // The dialog's own shown state is checked beside Qt's visibility, as the two have to change
  // together when the timer hides it.
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(stoppedPlaying, 1);
}

// What a dialog changed is in the settings file when it closes, whichever way it closes.
TEST_F(DlgBaseTest, ADialogsChangesAreOnDiskWhenItCloses) {
  // Declared before the store that keeps its file there, so the directory is removed last.
  testsupport::TempDirectory directory("dialog-save");
  platform::ConfigStore settings(directory.path / "settings.ini");
  settings.setInteger("EndPointParameters", "CloseWindowTimeOut", 5);
  // The callback that stops playback is left empty, so the closings below also run without one.
  PlainDialog dialog(&mainWindow, DialogServices{settings, timers, linkQueue, {}});
  dialog.Create();
  // Each entry starts from a dialog that was just shown, which is why toggling closes it. The last
  // entry waits the five seconds set above.
  const std::vector<std::pair<const char*, std::function<void()>>> closings = {
      {"OK", [&] { dialog.OnOK(); }},
      {"Cancel", [&] { dialog.OnCancel(); }},
      {"hidden", [&] { dialog.Show(false); }},
      {"toggled", [&] { dialog.ToggleVisible(); }},
      {"timed out", [&] { advance(5s); }}};
  int change = 0;
  for (const auto& [way, close] : closings) {
    SCOPED_TRACE(way);
    dialog.Show(true);
    // The number rises with each round, so a value written by an earlier way of closing cannot
    // pass for this one.
    settings.setInteger("Plain", "Change", ++change);
    close();
    EXPECT_FALSE(dialog.isVisible());
    // A second store reads the file from disk; asking settings itself would only show what is in
    // memory.
    EXPECT_EQ(platform::ConfigStore(settings.file()).getInteger("Plain", "Change"), change);
  }
}

TEST_F(DlgBaseTest, WithoutATimeOutOrKeptVisibleADialogStaysUp) {
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  dialog.ToggleVisible();
  // No time-out is set in this store, and even a day on the clock must not hide the dialog.
  advance(24h);
  EXPECT_TRUE(dialog.isVisible());

  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 5);
  dialog.SetKeepVisible(true);
  // The time-out was set while the dialog was already up, hence the explicit restart. Ten seconds
  // are twice the limit, so it is the keep-visible flag that holds the dialog.
  dialog.RestartVisibleTimer();
  advance(10s);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DlgBaseTest, OkAndCancelHideWithTheClickAndShowingAgainRestartsTheTimer) {
  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 5);
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    dialog.Show(true);
    // Throws away what showing the dialog posted, so that the records below come from closing it.
    posted();
    if (ok)
      dialog.OnOK();
    else
      dialog.OnCancel();
    EXPECT_FALSE(dialog.isVisible());
    const auto records = posted();
    // Exactly one record: the click of the key, with nothing added by the hiding itself. The
    // assertion stops here because the next lines index the list.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, foundation::KEY_CLICK_SOUND);
    EXPECT_EQ(records[0].size, 0u);
  }
  dialog.ToggleVisible();
  EXPECT_TRUE(dialog.IsVisibleTimerRunning());
}

TEST_F(DlgBaseTest, AStoredPositionOutsideTheMainWindowIsPulledInAndSavedAgain) {
  // 850 + 200 = 1050 lies past the main window's right edge near 900, so left has to change, while
  // top 150 fits and stays.
  store.setInteger(section, "WindowLeft", 850);
  store.setInteger(section, "WindowTop", 150);
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  // Frames count: the dialog's right edge meets the main window's frame.
  const int right = mainWindow.frameGeometry().right() + 1;
  EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(right - dialog.frameGeometry().width(), 150));
  EXPECT_EQ(dialog.size(), QSize(200, 100));
  // Create writes the corrected place back, and still without a right edge, as this dialog is not
  // sizable.
  EXPECT_EQ(store.getInteger(section, "WindowLeft"), dialog.frameGeometry().left());
  EXPECT_FALSE(store.hasKey(section, "WindowRight"));
}

TEST_F(DlgBaseTest, ASizableDialogGetsItsWholeRectangleBack) {
  store.setInteger(section, "WindowLeft", 200);
  store.setInteger(section, "WindowTop", 200);
  // The edges give 500 - 200 = 300 by 350 - 200 = 150, which replaces the 200 x 100 of the
  // constructor.
  store.setInteger(section, "WindowRight", 500);
  store.setInteger(section, "WindowBottom", 350);
  PlainDialog dialog(&mainWindow, services(), true);
  dialog.Create();
  EXPECT_EQ(dialog.frameGeometry(), QRect(200, 200, 300, 150));
  EXPECT_EQ(dialog.initialised, 1);
}

TEST_F(DlgBaseTest, MovesStayInsideAndAMoveWhollyOutsideReturnsToTheLastPosition) {
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  dialog.Show(true);
  dialog.MoveTo(300, 300);
  EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(300, 300));
  dialog.MoveTo(850, 650);  // partly past the bottom-right corner
  const QRect main = mainWindow.frameGeometry();
  const QPoint corner(main.right() + 1 - dialog.frameGeometry().width(), main.bottom() + 1 - dialog.frameGeometry().height());
  EXPECT_EQ(dialog.frameGeometry().topLeft(), corner);
  // Nothing of the dialog would overlap the main window, so the move falls back to the last
  // accepted place, here the corner reached by the move before. The stored position is that corner
  // too, not the 2000 asked for.
  dialog.MoveTo(2000, 2000);
  EXPECT_EQ(dialog.frameGeometry().topLeft(), corner);
  EXPECT_EQ(store.getInteger(section, "WindowLeft"), corner.x());
  EXPECT_EQ(store.getInteger(section, "WindowTop"), corner.y());
}

TEST_F(DlgBaseTest, ADialogOpenedAfterTheMainWindowMovedLiesOverItAndThatPlaceIsStored) {
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  dialog.Show(true);
  dialog.MoveTo(150, 150);
  dialog.Show(false);
  // The dialog was left at 150, 150, which no longer touches the main window at 900, 700. It is
  // hidden during the move, so showing it has to find the new place.
  mainWindow.move(900, 700);
  QCoreApplication::processEvents();
  // Show and ToggleVisible are separate ways to open the dialog, and both have to place it anew;
  // the main window moves again before the second.
  for (const bool toggle : {false, true}) {
    SCOPED_TRACE(toggle ? "toggled" : "shown");
    if (toggle) {
      dialog.Show(false);
      mainWindow.move(300, 250);
      QCoreApplication::processEvents();
      dialog.ToggleVisible();
    } else {
      dialog.Show(true);
    }
    QCoreApplication::processEvents();
    const QRect main = mainWindow.frameGeometry();
    EXPECT_TRUE(main.contains(dialog.frameGeometry())) << main.x() << "," << main.y() << " / " << dialog.x() << ","
                                                       << dialog.y();
    EXPECT_EQ(store.getInteger(section, "WindowLeft"), dialog.frameGeometry().left());
    EXPECT_EQ(store.getInteger(section, "WindowTop"), dialog.frameGeometry().top());
  }
}

TEST_F(DlgBaseTest, ADialogWithoutAStoredPlaceOpensInTheMiddleOfTheMainWindow) {
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  dialog.Show(true);
  QCoreApplication::processEvents();
  const QRect main = mainWindow.frameGeometry();
  // Within the frame the window gets when first shown.
  EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - main.center().x()), 4);
  EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - main.center().y()), 4);
  // The place is stored on opening, although nobody moved the dialog.
  EXPECT_EQ(store.getInteger(section, "WindowLeft"), dialog.frameGeometry().left());
}

TEST_F(DlgBaseTest, StartedHiddenAMovedDialogWritesNothing) {
  // The flag is global, so it is reset before the check; left at 1 it would change how later tests
  // in the same program behave.
  foundation::g_HiddenMode = 1;
  PlainDialog dialog(&mainWindow, services());
  dialog.Create();
  dialog.MoveTo(300, 300);
  foundation::g_HiddenMode = 0;
  // The whole section must be missing, so neither Create nor the move may have written a key.
  EXPECT_FALSE(store.hasSection(section));
}

TEST_F(DlgBaseTest, OnlyTheLowEightBitsOfTheTransparencyCount) {
  // 0x1FF & 0xFF is 255, fully opaque, and 0x100 & 0xFF is 0, fully transparent. 128 gives 128 /
  // 255, about 0.5.
  const std::pair<int, double> cases[] = {{255, 1.0}, {0x1FF, 1.0}, {128, 128 / 255.0}, {0x100, 0.0}};
  for (const auto& [setting, opacity] : cases) {
    SCOPED_TRACE(setting);
    store.setInteger("EndPointParameters", "TransparencyWindow", setting);
    PlainDialog dialog(&mainWindow, services());
    dialog.Create();
    // The tolerance is wider than one step of 1 / 255, about 0.004, so rounding to whole steps
    // does not matter.
    EXPECT_NEAR(dialog.windowOpacity(), opacity, 0.01);
  }
}

}  // namespace
}  // namespace ui::testing
