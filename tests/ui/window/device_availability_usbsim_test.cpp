// Buttons of a simulated headset on a running window: the device monitor opens the headset that usbsim
// presents, the link thread passes its reports on, and a button that talks through the headset greys when
// the headset is unplugged and is usable again when it is plugged back.
#include "usbsim_window_fixture.h"

#include "foundation/record_text.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"

namespace ui::testing {
namespace {

class DeviceAvailabilityUsbSimTest : public UsbSimWindowFixture {
protected:
  DeviceAvailabilityUsbSimTest() : UsbSimWindowFixture({"Headset #1,headset"}) {}
};

TEST_F(DeviceAvailabilityUsbSimTest, UnpluggedHeadsetGreysItsButtonAndPluggedBackRestoresIt) {
  ASSERT_FALSE(dir.path.empty());
  ASSERT_TRUE(startOnSimulator("Headset #1")) << sim.Output();
  ASSERT_NE(monitor->FindSoundThread("headset #1"), nullptr);
  OperatorSheet* sheet = window->PagePanels().begin()->second;
  foundation::BUTTON_PROPERTY_MSG record = buttonRecord("Пульт 2", "10.77.0.2");
  foundation::copyText(record.additionalSpeaker, "headset #1");
  foundation::copyText(record.additionalMicrophone, "headset #1");
  record.column = record.row = 1;
  ASSERT_TRUE(sheet->AddAndSaveButton(record, static_cast<OperatorPage*>(sheet->pageAt(0))));
  window->RefreshButtonIndex();
  CallButton& phone = *window->Button_FindByCaption("Пульт 2", nullptr, nullptr);
  phone.SetState(3);

  sim.Send("unplug \"Headset #1\"");
  ASSERT_TRUE(sim.WaitForLine("unplugged \"Headset #1\""));
  EXPECT_TRUE(waitShown([&] { return phone.GetState() == 0; })) << "state " << phone.GetState();

  sim.Send("plug \"Headset #1\" headset");
  ASSERT_FALSE(sim.WaitForPrefix("plugged \"Headset #1\"").empty());
  EXPECT_TRUE(waitShown([&] { return phone.GetState() == 1; })) << "state " << phone.GetState();
}

}  // namespace
}  // namespace ui::testing
