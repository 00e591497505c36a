// Buttons of a simulated headset on a running window: the device monitor opens the headset that usbsim
// presents, the link thread passes its reports on, and a button that talks through the headset greys when
// the headset is unplugged and is usable again when it is plugged back.
#include "window_fixture.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "platform/config_store.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "usb/pcm_device.h"
#include "usb/sim_usb_driver.h"
#include "usb/sound_thread_factory.h"
#include "usb/usb_device_monitor.h"
#include "usbsim_process.h"

#include <QCoreApplication>

#include <memory>

namespace ui::testing {
namespace {

using namespace std::chrono_literals;

class DeviceAvailabilityUsbSimTest : public WindowFixture {
protected:
  DeviceAvailabilityUsbSimTest() {
    platform::setSettingsStore(&store);  // the monitor keeps its attach list there
    foundation::g_UsbDevicesReady = 0;
  }
  ~DeviceAvailabilityUsbSimTest() override {
    // The link thread uses the monitor, and the monitor reports into the window's queues.
    if (window) window->StopWorkers();
    monitor.reset();
    window.reset();
    foundation::g_UsbDevicesReady = 0;
    platform::setSettingsStore(nullptr);
  }
  /// The window with a device monitor on the simulator's headset, started as the terminal starts it.
  bool startOnSimulator() {
    if (sim.WaitForPrefix("plugged \"Headset #1\"").empty()) return false;
    MainWindowEnvironment env = environment();
    env.startUsbMonitor = [this](foundation::Queue& usbQueue, foundation::Queue& linkQueue,
                                 foundation::Queue& dialogQueue) -> usb::CUsbDeviceMonitor* {
      monitor = std::make_unique<usb::CUsbDeviceMonitor>(
          driver, factory, &usbQueue, usb::MonitorLinks{&linkQueue, &dialogQueue, nullptr, {}, dir.path});
      factory.Bind(*monitor);
      usbQueue.Post(foundation::USB_MONITOR_TICK);
      monitor->Resume();
      testsupport::waitUntil([] { return foundation::g_UsbDevicesReady.load() != 0; });
      return monitor.get();
    };
    makeWindow(std::move(env));
    return window->OnInitDialog();
  }
  /// Runs the window's event loop until the condition holds.
  bool waitShown(const std::function<bool()>& done) {
    return testsupport::waitUntil([&] {
      QCoreApplication::processEvents();
      return done();
    });
  }

  testsupport::TempDirectory dir{"corvane-window-usbsim"};
  usbtest::UsbSimProcess sim{USBSIM_PATH, {"--socket", (dir.path / "usbsim.sock").string(), "--device", "Headset #1,headset"}};
  usb::SimUsbDriver driver{(dir.path / "usbsim.sock").string()};
  usb::NullPcmDeviceProvider pcm;
  usb::SoundThreadFactory factory{pcm};
  std::unique_ptr<usb::CUsbDeviceMonitor> monitor;
};

TEST_F(DeviceAvailabilityUsbSimTest, UnpluggedHeadsetGreysItsButtonAndPluggedBackRestoresIt) {
  ASSERT_FALSE(dir.path.empty());
  ASSERT_TRUE(startOnSimulator()) << sim.Output();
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
