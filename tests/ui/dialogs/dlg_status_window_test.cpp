// The information window: its frame (or, without one, its caption line) follows the configuration right,
// it never hides by itself, its list fills it at every size and its key closes it.
#include "dialog_fixture.h"

#include "ui/dialogs/dlg_status_window.h"
#include "ui/window/terminal_rights.h"

#include <QLabel>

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
  // Without a frame the window shows its caption itself.
  EXPECT_TRUE(window.CaptionLine().isVisible());
  EXPECT_EQ(window.CaptionLine().text(), QStringLiteral("Информационные сообщения"));

  g_bTerminalConfigEnable = 1;
  window.UpdateLayout();
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.CaptionLine().isVisible()) << "the frame shows the caption";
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
  EXPECT_EQ(list.topLeft(), QPoint(0, 0)) << "with a frame no caption line stands above the list";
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
