// The intercom's talk device chosen by the operator reaches the call engine: set up in the intercom
// dialog, picked on the intercom mode dialog, it is the device the engine hands to the next intercom call
// and the one it moves the running calls to. A device that is not attached is refused by the engine's own
// check and changes nothing.
#include "engine/support/engine_harness.h"
#include "foundation/message_codes.h"
#include "support/qt_app.h"
#include "ui/dialogs/dlg_internal.h"
#include "ui/dialogs/dlg_radio_mode.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

namespace ui {
namespace {

using engine::CLinkThread;
using engine::test::EngineHarness;

constexpr const char* kIntercom = "InternalCommunicationControl";

/// The dialogs' questions put to the engine and the devices its USB monitor reports.
class EngineTalkDevices final : public TalkDeviceQueries {
public:
  explicit EngineTalkDevices(EngineHarness& harness) : h(harness) {}
  std::vector<std::string> GetSoundDeviceList(int kind) override { return h.usb().GetSoundDeviceList(kind); }
  std::vector<std::string> GetRadioControlDeviceNames() override { return h.usb().GetRadioControlDeviceNames(); }
  bool IsValidReciveMode(int mode) override { return h.engine().IsValidReciveMode(mode); }
  bool IsValidTransmitMode(int mode) override { return h.engine().IsValidTransmitMode(mode); }
  bool IsValidRadioReciveMode(int mode, const std::string& station) override {
    return h.engine().IsValidRadioReciveMode(mode, station);
  }
  bool IsValidRadioTransmitMode(int mode, const std::string& station) override {
    return h.engine().IsValidRadioTransmitMode(mode, station);
  }

private:
  EngineHarness& h;
};

/// The intercom listens on "headset #1"; "headset #2" is attached, "headset #3" is not. One call runs.
class IntercomTalkDeviceTest : public ::testing::Test {
protected:
  IntercomTalkDeviceTest() {
    h.config().setString(kIntercom, "Headset1", "headset #1");
    h.config().setInteger(kIntercom, "ReciveMode", 0);
    h.usb().playDevices = {"headset #1", "headset #2"};
    running = &h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
    running->playDevice = "headset #1";
    h.calls(engine::CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
    internalMode.Create();
    dialog.Create();
  }

  /// The operator sets headset 2 to `device` in the intercom dialog, saves, and picks headset 2.
  void ChooseHeadset2(const std::string& device) {
    dialog.Refresh();
    QComboBox& box = *dialog.Box(1157);
    box.setEditText(QString::fromStdString(device));
    dialog.OnEditchangeDevice(1157);
    dialog.OnApply();
    internalMode.Button(1186)->click();
    h.sync();
  }

  QApplication& app = testsupport::qtApp();
  EngineHarness h;
  EngineTalkDevices devices{h};
  QWidget mainWindow;
  DialogServices services{h.config(), h.timers(), h.linkQueue(), {}};
  CDlgInternalMode internalMode{&mainWindow, services, devices};
  CDlgInternal dialog{&mainWindow, services, devices, &internalMode};
  engine::test::FakeConnection* running = nullptr;
};

TEST_F(IntercomTalkDeviceTest, ChosenDeviceIsTheOneTheEngineUses) {
  ChooseHeadset2("headset #2");
  EXPECT_EQ(CLinkThread::GetCurrentReciveDevice(), "headset #2");
  EXPECT_EQ(running->playDevice, "headset #2");
  EXPECT_TRUE(internalMode.Button(1186)->isChecked());
}

TEST_F(IntercomTalkDeviceTest, DeviceTheEngineFindsDetachedIsRefused) {
  ChooseHeadset2("headset #3");
  EXPECT_EQ(CLinkThread::GetCurrentReciveDevice(), "headset #1");
  EXPECT_EQ(running->playDevice, "headset #1");
  EXPECT_TRUE(internalMode.Button(1185)->isChecked());
  EXPECT_EQ(h.config().getString(kIntercom, "Headset2"), "headset #3");  // stored as typed
}

}  // namespace
}  // namespace ui
