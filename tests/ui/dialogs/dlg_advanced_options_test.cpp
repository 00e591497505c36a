// The extra functions: which buttons the configuration right governs, what each one asks of the main
// window, and the programs started on a recording starter.
#include "dialog_fixture.h"

#include "foundation/message_codes.h"
#include "support/recording_starter.h"
#include "ui/dialogs/dlg_advanced_options.h"

#include <QPushButton>

namespace ui::testing {
namespace {

using testsupport::RecordingStarter;

class AdvancedOptionsTest : public DialogFixture {
protected:
  // The dialog is created and shown for each test, and the queue is then emptied, so that records
  // posted while opening do not count as clicks of the test.
  AdvancedOptionsTest() {
    dialog.SetActions(AdvancedOptionsActions{[this] { asked.push_back("radio stations"); },
                                             [this] { asked.push_back("intercom"); },
                                             [this] { asked.push_back("ptt assignment"); },
                                             [this] { asked.push_back("sound channels"); },
                                             [this] { asked.push_back("web service"); },
                                             [this] { asked.push_back("information window"); },
                                             [this](bool enable) { asked.push_back(enable ? "panels on" : "panels off"); }});
    dialog.Create();
    dialog.Show(true);
    posted();
  }
  // Reading the queue empties it, so the result counts the clicks since the last call to clicks()
  // or posted(). Records with other codes are dropped on the way.
  int clicks() {
    int n = 0;
    for (const PostedRecord& record : posted()) n += record.code == foundation::KEY_CLICK_SOUND ? 1 : 0;
    return n;
  }

  RecordingStarter starter;
  std::vector<std::string> asked;
  // Declared last because it is built with the starter and its actions write into asked; being
  // destroyed first, it cannot outlive either.
  CDlgAdvancedOptions dialog{&mainWindow, services(), starter};
};

TEST_F(AdvancedOptionsTest, EachButtonClicksAndAsksTheMainWindowForItsAction) {
  dialog.EnableButtons(true);
  // 13 is pressed twice because it toggles: the first press asks for the panels off, the second
  // for on. Ten presses less the two on the disabled 8 and 9 leave eight actions and eight clicks,
  // as click() does nothing on a disabled button.
  for (const int id : {5, 6, 7, 8, 9, 10, 11, 12, 13, 13}) dialog.Button(id)->click();
  EXPECT_EQ(asked, (std::vector<std::string>{"radio stations", "intercom", "ptt assignment", "sound channels",
                                             "web service", "information window", "panels off", "panels on"}));
  EXPECT_EQ(clicks(), 8) << "8 and 9 have no name: they stay off even with the right";
  // The count above emptied the queue, so the single click here belongs to the close button, which
  // also hides the dialog.
  dialog.Button(1)->click();
  EXPECT_EQ(clicks(), 1);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AdvancedOptionsTest, WithoutTheConfigurationRightOnlyElevenToFourteenAndCloseWork) {
  // Checked before EnableButtons is called, so this is the state left by Create.
  EXPECT_FALSE(dialog.Button(8)->isEnabled()) << "8 and 9 start disabled";
  EXPECT_FALSE(dialog.Button(9)->isEnabled());
  // The keys without a name are grey, unlike a named key that is off.
  const auto face = [](const QPushButton& key) { return key.palette().color(QPalette::Disabled, QPalette::Button); };
  // The colour is read from the palette's disabled group, so button 5 can be compared whether or
  // not it is enabled at the moment.
  EXPECT_EQ(face(*dialog.Button(8)), QColor(Qt::gray));
  EXPECT_NE(face(*dialog.Button(5)), QColor(Qt::gray));
  dialog.EnableButtons(false);
  for (const int id : CDlgAdvancedOptions::kButtonIds) {
    const bool usable = id == 1 || (id >= 11 && id <= 14);
    EXPECT_EQ(dialog.Button(id)->isEnabled(), usable) << id;
  }
  // The path is set on purpose: with it missing, nothing would start either, and the check would
  // not prove that the disabled button held the start back.
  store.setString("Parameters", "TouchPanelCalibrate", "/usr/bin/calibrate");
  dialog.Button(15)->click();
  EXPECT_TRUE(starter.starts.empty());
}

TEST_F(AdvancedOptionsTest, ProgramsStartFromTheSettings) {
  dialog.Button(15)->click();
  EXPECT_TRUE(starter.starts.empty()) << "no path, nothing started";
  // The key click is posted even though no program is configured.
  EXPECT_EQ(clicks(), 1);
  store.setString("Parameters", "TouchPanelCalibrate", "/usr/bin/calibrate");
  store.setString("Parameters", "ExternalClockProgram", "/opt/clock/clk");
  // The command holds arguments, which are split at the spaces before the start.
  store.setString("Parameters", "ExternalKillProgram", "/usr/bin/stop /t /f");
  // The first press of 14 starts the clock program and the second one stops it. The stop command
  // gets the clock's file name without its folder as last argument: "/opt/clock/clk" becomes
  // "clk".
  for (const int id : {15, 14, 14}) dialog.Button(id)->click();
  EXPECT_EQ(starter.starts, (std::vector<std::vector<std::string>>{
                                {"/usr/bin/calibrate"}, {"/opt/clock/clk"}, {"/usr/bin/stop", "/t", "/f", "clk"}}));
}

}  // namespace
}  // namespace ui::testing
