// The push-to-talk key of a simulated headset on a running window: with the transmit channel of a station
// on this terminal's radio-control unit switched on, pressing the headset's key keys the station, and the
// station's control button lights up on the panel.
#include "usbsim_window_fixture.h"

#include "foundation/host_address.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"

#include <QImage>

#include <fmt/format.h>

namespace ui::testing {
namespace {

using foundation::RadioChannelGroups;

// Runs a key press from the simulator's command channel through to the pixels of a panel button.
// The constructor stores the settings that tie the headset's key to station 101 and the station to
// a channel of the radio-control device, before the window starts. The test then switches the
// transmit channel on, presses and releases the key, and follows the control button. The simulator
// is addressed by the name a device was plugged in with, "Headset #1", while the settings and the
// monitor use the lower-case form.
class PushToTalkUsbSimTest : public UsbSimWindowFixture {
protected:
  PushToTalkUsbSimTest() : UsbSimWindowFixture({"Headset #1,headset", "Radio control #1,radio"}) {
    // The first part of the address is in the lowest byte: 0x0A is 10 and 0x09 at the top is 9. It
    // must agree with the host in the station's settings and with the gateway of the buttons.
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); });  // 10.0.0.9
    store.setString("Radiostations", "101", "Станция 1,0,1,10.0.0.9");
    store.setString("RadiostationsControl\\101", "Control", Channel(RadioChannelGroups::GetGroup3Channel(1)));
    store.setString("RadiostationsControl\\101", "Input", "headset #1");
    store.setString("RadiostationsControl\\101", "Output", "headset #1");
    store.setString("RadiostationsControl\\101", "MicHeadset1", "headset #1");
    store.setString("SpeechDevicesParameters", "headset #1 :ptt", "101");
  }
  // The provider is shared by the whole process and would otherwise stay set for later tests.
  ~PushToTalkUsbSimTest() override { foundation::setHostAddressProvider({}); }

  static std::string Channel(int channel) { return fmt::format("{}*radio control #1", channel); }
  CallButton& addOnHost(const char* caption, const std::string& address, int column) {
    OperatorSheet* sheet = window->PagePanels().begin()->second;
    foundation::BUTTON_PROPERTY_MSG record = buttonRecord(caption, address.c_str());
    foundation::copyText(record.gateway, "10.0.0.9");
    record.column = column;
    record.row = 1;
    EXPECT_TRUE(sheet->AddAndSaveButton(record, static_cast<OperatorPage*>(sheet->pageAt(0))));
    window->RefreshButtonIndex();
    CallButton& button = *window->Button_FindByCaption(caption, nullptr, nullptr);
    // Made ready by hand, as an unavailable button, state 0, would not be pressed.
    button.SetState(1);
    return button;
  }
};

TEST_F(PushToTalkUsbSimTest, TheHeadsetsKeyOnARadioCallLightsTheStationsControlButton) {
  ASSERT_TRUE(startOnSimulator("Radio control #1")) << sim.Output();
  // The start waits for the radio-control device; the headset is a separate device and needs its
  // own wait before its key is used.
  ASSERT_TRUE(waitShown([&] { return monitor->FindSoundThread("headset #1") != nullptr; }));
  CallButton& control = addOnHost("Р1", Channel(RadioChannelGroups::GetGroup3Channel(1)), 1);
  CallButton& transmit = addOnHost("Р1 передача", Channel(RadioChannelGroups::GetGroup2Channel(1)), 2);

  // The radio call: the station's transmit channel switched on from its button.
  ASSERT_TRUE(transmit.SimulatePress(true));
  // The key is pressed only once the channel is on, because the test is about a key used during a
  // radio call.
  ASSERT_TRUE(waitShown([&] { return transmit.GetState() == 2; })) << "state " << transmit.GetState();

  // Taken after the call is up, so the later difference comes from the key.
  const QImage before = control.grab().toImage();
  sim.Send("ptt \"Headset #1\" press");
  EXPECT_TRUE(waitShown([&] { return control.GetState() == 2 && control.IsOn(); }))
      << "state " << control.GetState() << "\n" << sim.Output();
  EXPECT_NE(control.grab().toImage(), before) << "lit on the screen";

  sim.Send("ptt \"Headset #1\" release");
  EXPECT_TRUE(waitShown([&] { return control.GetState() == 3 && !control.IsOn(); })) << "state " << control.GetState();
  EXPECT_EQ(transmit.GetState(), 2u) << "the radio call goes on";
}

}  // namespace
}  // namespace ui::testing
