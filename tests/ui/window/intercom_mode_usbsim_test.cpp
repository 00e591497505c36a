// The intercom mode chosen in its dialog on a running window whose calls are real: a call answered
// automatically afterwards plays on the newly chosen headset that usbsim presents, not on the one before.
#include "usbsim_window_fixture.h"

#include "call/usbsim_terminal.h"
#include "foundation/button_records.h"
#include "foundation/record_text.h"
#include "support/goertzel.h"
#include "support/recording_so_far.h"
#include "ui/dialogs/dlg_radio_mode.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"

#include <QAbstractButton>

namespace ui::testing {
namespace {

constexpr int kReceiveOnHeadset2 = 1186;
constexpr const char* kCaller = "127.0.0.1";

class IntercomModeUsbSimTest : public UsbSimWindowFixture {
protected:
  IntercomModeUsbSimTest() : UsbSimWindowFixture({"Headset #1,headset", "Headset #2,headset"}) {
    const char* intercom = "InternalCommunicationControl";
    store.setString(intercom, "Headset1", "headset #1");
    store.setString(intercom, "Headset2", "headset #2");
    store.setString(intercom, "MicHeadset1", "headset #1");
    store.setInteger(intercom, "ReciveMode", 0);
    store.setInteger(intercom, "TransmitMode", 0);
    store.setBoolean("EndPointParameters", "Auto Answer", true);
    store.setInteger("Terminal Listeners", "Interface Array Size", 1);
    store.setString("Terminal Listeners", "Interface 1", "ip$127.0.0.1:0");
  }
  /// The window with the terminal's own link thread and H.323 endpoint.
  bool start() {
    return startOnSimulator("Headset #2", [](MainWindowEnvironment& env) { env.makeLinkThread = {}; }) &&
           waitShown([&] { return window->GetEndPoint() != nullptr && monitor->FindSoundThread("headset #2"); });
  }
  std::string calledAddress() {
    const std::string listener = window->GetEndPoint()->GetListenerAddresses().back();
    return "127.0.0.1" + listener.substr(listener.rfind(':'));
  }
  std::string requestedSpeaker() {
    return std::string(foundation::fieldText(window->ConnectionButtonRequest(kCaller).property.speaker));
  }

  calltest::UsbSimTerminal caller{USBSIM_PATH};
};

TEST_F(IntercomModeUsbSimTest, ACallAnsweredAutomaticallyAfterAModeChangePlaysOnTheNewHeadset) {
  ASSERT_TRUE(start()) << sim.Output();
  ASSERT_TRUE(caller.Start()) << caller.headset.sim.Output();
  // The caller's button, built while the intercom listens on the first headset.
  OperatorSheet* sheet = window->PagePanels().begin()->second;
  foundation::BUTTON_PROPERTY_MSG record = buttonRecord("Пульт 1", kCaller);
  record.column = record.row = 1;
  ASSERT_TRUE(sheet->AddAndSaveButton(record, static_cast<OperatorPage*>(sheet->pageAt(0))));
  window->RefreshButtonIndex();
  ASSERT_EQ(requestedSpeaker(), "headset #1");

  // The operator moves the intercom's receive to the second headset in the intercom mode dialog.
  CDlgInternalMode& modes = window->Dialogs().InternalMode();
  modes.UpdateDeviceButtons();
  modes.Button(kReceiveOnHeadset2)->click();
  ASSERT_EQ(store.getInteger("InternalCommunicationControl", "ReciveMode", -1), 1);
  EXPECT_EQ(window->Button_FindByCaption("Пульт 1", nullptr, nullptr)->GetSpeaker(), "headset #2");
  EXPECT_TRUE(waitShown([&] { return requestedSpeaker() == "headset #2"; }))
      << "the window answers for the caller with the new headset once the link thread moved the calls";

  // Both headsets record; the caller speaks a tone once the call is answered.
  const std::string first = (dir.path / "first.wav").string(), second = (dir.path / "second.wav").string();
  sim.Send("record \"Headset #1\" " + first);
  sim.Send("record \"Headset #2\" " + second);
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(
      caller.side.endpoint.MakeCallLocked(calltest::Request(calledAddress()), token)));
  ASSERT_TRUE(caller.side.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED)) << "answered automatically";
  caller.headset.sim.Send("tone \"Headset #1\" 1000 8000");

  EXPECT_TRUE(waitShown([&] {
    return testsupport::lastHalfSecondCarries(testsupport::readRecordingSoFar(second), 1000, 600);
  })) << "the second headset plays the caller's tone";
  // The first headset is sent nothing while nothing plays on it: any of the tone there is the old device.
  const std::vector<std::int16_t> onFirst = testsupport::readRecordingSoFar(first);
  EXPECT_LT(testsupport::goertzelPower(onFirst, 0, onFirst.size(), 1000), 1.0) << "the first headset stays silent";
  sim.Send("record \"Headset #1\" off");
  sim.Send("record \"Headset #2\" off");
}

}  // namespace
}  // namespace ui::testing
