// Control threads against usbsim's radio-control and line units: the start command in both forms, texts
// turned into events, the switch to frames, line states, commands by group, levels, and the exact texts a
// device in text mode receives.
#include "foundation/message_codes.h"
#include "usb/sim_usb_driver.h"
#include "usb/usb_control_thread.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "usbsim_process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Runs control threads against a simulator process and checks both directions. Simulator commands
// such as text, raw and linestate play the device, and what the thread makes of them arrives as
// records in the link queue. The other way round, records posted to the thread's own queue show up
// as rx or rxtext lines in the simulator's output. Start has to come before Command, which posts
// to the first thread started. TearDown ends the threads before the driver their devices were
// opened through, and the simulator goes last.
class ControlThreadUsbSimTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    socket = (dir.path / "usbsim.sock").string();
    sim = std::make_unique<usbtest::UsbSimProcess>(
        USBSIM_PATH, std::vector<std::string>{"--socket", socket, "--device", "Radio Control,radio", "--device",
                                              "Line Unit,line"});
    ASSERT_TRUE(sim->running());
    // Line Unit is the second device asked for, so waiting for its line keeps a test from opening
    // a unit that is not plugged yet.
    ASSERT_TRUE(sim->WaitForLine("plugged \"Line Unit\" 0x800c SIM00002")) << sim->Output();
    driver = std::make_unique<usb::SimUsbDriver>(socket);
  }
  void TearDown() override {
    threads.clear();
    driver.reset();
    sim.reset();
  }

  usb::CUsbControlThread& Start(const std::string& description) {
    auto device = std::make_unique<usb::CUsbDevice>(*driver);
    // EXPECT is used because the ASSERT macros contain a plain return and do not compile in a
    // function that returns a value; a failed open is recorded and the test runs on.
    EXPECT_TRUE(device->OpenByDescription(description));
    auto thread = std::make_unique<usb::CUsbControlThread>(std::move(device),
                                                           usb::ControlThreadLinks{&monitor, &link, nullptr, nullptr, {}});
    thread->Resume();
    EXPECT_TRUE(thread->WaitInitialised(10s));
    threads.push_back(std::move(thread));
    return *threads.back();
  }

  // The next link record of `code`; records of other codes before it are dropped.
  foundation::INTERFACE_CHANNEL_MSG NextChannelEvent(std::uint32_t code) {
    // Stays zeroed if the wait runs out, so a missing record shows up as channel 0 against the
    // expected 5 or 7.
    foundation::INTERFACE_CHANNEL_MSG event{};
    waitUntil([&] {
      foundation::LINK_MSG msg;
      while (link.Get(msg))
        if (msg.code == code && msg.as<foundation::INTERFACE_CHANNEL_MSG>()) {
          // Returning at the first match leaves later records queued, which lets a second call
          // find the FREE that follows a BUSY.
          event = *msg.as<foundation::INTERFACE_CHANNEL_MSG>();
          return true;
        }
      return false;
    });
    return event;
  }
  void Command(std::uint32_t code, int channel, const std::string& device) {
    foundation::INTERFACE_CHANNEL_MSG command{};
    command.event = code == foundation::USB_CHANNEL_PRESS ? usb::kCommandPress : usb::kCommandRelease;
    command.channel = static_cast<std::uint32_t>(channel);
    foundation::copyText(command.szDevice, device);
    threads.front()->GetQueue().Post(code, sizeof command, &command);
  }

  testsupport::TempDirectory dir{"corvane-ctrl-test"};
  std::string socket;
  std::unique_ptr<usbtest::UsbSimProcess> sim;
  std::unique_ptr<usb::SimUsbDriver> driver;
  foundation::Queue link;
  foundation::Queue monitor;
  std::vector<std::unique_ptr<usb::CUsbControlThread>> threads;
};

TEST_F(ControlThreadUsbSimTest, RadioControlUnitFromTextToFrames) {
  Start("Radio Control");
  ASSERT_TRUE(sim->WaitForLine("rx \"Radio Control\" 0x1005")) << sim->Output();
  ASSERT_TRUE(sim->WaitForLine("rxtext \"Radio Control\" \"@Break to #17    *\"")) << sim->Output();

  sim->Send("text \"Radio Control\" \"# BUSY_from #05  *\"");
  EXPECT_EQ(NextChannelEvent(foundation::INTERFACE_RADIOSTATION_BUSY_EVENT).channel, 5u);

  // A block without "#" and then one without "*": the unit now speaks frames.
  sim->Send("raw \"Radio Control\" 01 01 01");
  // The pause keeps the two raw blocks in separate reads. Joined into six bytes they would be a
  // single block that is merely held as pending, and the switch needs a further block without a
  // star.
  sim->Send("wait 300");
  sim->Send("raw \"Radio Control\" 01 01 01");
  ASSERT_TRUE(waitUntil([&] { return threads.front()->IsBinaryMode(); }));

  sim->Send("linestate \"Radio Control\" 3 3 3 3 3 3 3 3 3 3 3");
  foundation::LINK_MSG msg;
  // This takes the first record behind the BUSY event, so the switch to frames must not have
  // posted anything to the link.
  ASSERT_TRUE(waitUntil([&] { return link.Get(msg); }));
  EXPECT_EQ(msg.code, foundation::LINE_STATE_1_UP);
  ASSERT_TRUE(waitUntil([&] { return threads.front()->GetLineState(8) == 3; }));

  // Channel 12 has to arrive as 0x1014 with the value 2, and the device has to be found although
  // the case of its name differs.
  Command(foundation::USB_CHANNEL_PRESS, 12, "radio control");
  EXPECT_TRUE(sim->WaitForLine("rx \"Radio Control\" 0x1014 2")) << sim->Output();
  foundation::RADIOSTATION_VOLUME_MSG volume{};
  volume.kind = 5;
  volume.channel = 1;
  foundation::copyText(volume.szDevice, "radio control");
  volume.level = 1.0;
  threads.front()->GetQueue().Post(foundation::USB_RADIOSTATION_VOLUME, sizeof volume, &volume);
  EXPECT_TRUE(sim->WaitForLine("rx \"Radio Control\" 0x1019 1 49")) << sim->Output();
}

TEST_F(ControlThreadUsbSimTest, LineUnitTextsBothWays) {
  Start("Line Unit");
  ASSERT_TRUE(sim->WaitForLine("opened \"Line Unit\""));
  Command(foundation::USB_CHANNEL_PRESS, 5, "line unit");
  EXPECT_TRUE(sim->WaitForLine("rxtext \"Line Unit\" \"@ Call to   #05  *\"")) << sim->Output();

  sim->Send("text \"Line Unit\" \"# BUSY_fr\"");
  // The pause cuts the keyword BUSY_from in two. The second part also carries a whole FREE
  // message, so one block has to yield two events.
  sim->Send("wait 300");
  sim->Send("text \"Line Unit\" \"om #07  *# FREE_from #07  *\"");
  EXPECT_EQ(NextChannelEvent(foundation::INTERFACE_LINE_BUSY).channel, 7u);
  EXPECT_EQ(NextChannelEvent(foundation::INTERFACE_LINE_FREE).channel, 7u);
}

}  // namespace
