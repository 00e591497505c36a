// The information window: its frame follows the configuration right, it never hides by itself, and its
// list fills it at every size.
#include "dialog_fixture.h"

#include "ui/dialogs/dlg_status_window.h"
#include "ui/window/main_window.h"

namespace ui::testing {
namespace {

using namespace std::chrono_literals;

class StatusWindowTest : public DialogFixture {
protected:
  ~StatusWindowTest() override { g_bTerminalConfigEnable = 1; }
};

TEST_F(StatusWindowTest, TheFrameFollowsTheConfigurationRight) {
  g_bTerminalConfigEnable = 0;
  CDlgStatusWindow window(&mainWindow, services());
  window.Create();
  window.ToggleVisible();
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));

  g_bTerminalConfigEnable = 1;
  window.UpdateLayout();
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(window.isVisible());
}

TEST_F(StatusWindowTest, ItStaysUpAfterTheTimeOutItsListFillsItAndItsKeyClosesIt) {
  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 1);
  CDlgStatusWindow window(&mainWindow, services());
  window.Create();
  window.ToggleVisible();
  advance(5s);
  EXPECT_TRUE(window.isVisible());
  window.resize(500, 260);
  QCoreApplication::processEvents();
  // The list fills the window but for the row of its close key, which hides it.
  const QRect list = window.List().geometry();
  EXPECT_EQ(list.topLeft(), QPoint(0, 0));
  EXPECT_EQ(list.width(), window.width());
  EXPECT_GT(list.height(), window.height() - 60);
  ASSERT_TRUE(ClickClose(window));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(StatusWindowTest, OnlyAWindowTheOperatorMaySizeKeepsItsSize) {
  const std::string section = "\\Options\\288";
  g_bTerminalConfigEnable = 0;
  {
    CDlgStatusWindow window(&mainWindow, services());
    window.Create();
    window.MoveTo(150, 150);
  }
  EXPECT_FALSE(store.hasKey(section, "WindowRight"));
  g_bTerminalConfigEnable = 1;
  CDlgStatusWindow window(&mainWindow, services());
  window.Create();
  window.MoveTo(160, 160);
  EXPECT_TRUE(store.hasKey(section, "WindowRight"));
}

}  // namespace
}  // namespace ui::testing
