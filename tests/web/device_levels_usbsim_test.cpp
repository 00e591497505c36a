// A level changed on the speech-device page reaches the headset's sound thread: what usbsim's headset
// plays is recorded before and after the output gain is posted and the device pages are built again.
#include "audio/g711_codec.h"
#include "foundation/globals.h"
#include "support/temp_directory.h"
#include "support/wav_samples.h"
#include "usb/sim_usb_driver.h"
#include "usb/sound_monitor_rig.h"
#include "usb/usb_sound_channel.h"
#include "usb/usbsim_process.h"
#include "web/sound_device_page_set.h"
#include "web/usb_device_page_monitor.h"
#include "web_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kBlock = 64;

class DeviceLevelsUsbSim : public webtest::WebServerTest {
protected:
  void SetUp() override {
    WebServerTest::SetUp();
    foundation::g_UsbDevicesReady = 0;
  }
  void TearDown() override {
    foundation::g_UsbDevicesReady = 0;
    WebServerTest::TearDown();
  }

  /// Plays 50 blocks of the sample value 4000 on the headset and returns what its speaker recorded.
  std::vector<std::int16_t> playAndRecord(usbtest::UsbSimProcess& sim, usb::CUsbSoundChannel& player) {
    // usbsim answers its commands in order; a numbered echo marks where this recording's lines end.
    const std::string round = std::to_string(++m_rounds);
    const std::string wav = (dir.path / ("speaker" + round + ".wav")).string();
    sim.Send("record \"Headset #1\" " + wav);
    sim.Send("echo recording " + round);
    EXPECT_TRUE(sim.WaitForLine("recording " + round));
    const std::vector<std::int16_t> loud(kBlock, 4000);
    for (int block = 0; block < 50; ++block) {
      player.WritePlayData(loud.data(), 2 * kBlock);
      std::this_thread::sleep_for(8ms);  // the speaker's own pace
    }
    sim.Send("record \"Headset #1\" off");
    sim.Send("echo recorded " + round);
    EXPECT_TRUE(sim.WaitForLine("recorded " + round));
    return testsupport::readWavSamples(wav);
  }

  static long countOf(const std::vector<std::int16_t>& samples, int level) {
    const auto heard = audio::CMyALawCodec::DecodeSample(audio::CMyALawCodec::EncodeSample(level));
    return std::count(samples.begin(), samples.end(), heard);
  }

  testsupport::TempDirectory dir{"corvane-devicelevels-test"};
  int m_rounds = 0;
};

TEST_F(DeviceLevelsUsbSim, OutputGainPostedOnThePageIsHeardAfterTheNextBuild) {
  ASSERT_FALSE(dir.path.empty());
  const std::string socket = (dir.path / "usbsim.sock").string();
  usbtest::UsbSimProcess sim(USBSIM_PATH, {"--socket", socket, "--device", "Headset #1,headset"});
  ASSERT_TRUE(sim.WaitForLine("plugged \"Headset #1\" 0x8009 SIM00001")) << sim.Output();
  usb::SimUsbDriver driver(socket);
  usbtest::SoundMonitorRig rig(driver);
  ASSERT_NO_FATAL_FAILURE(rig.start(3, "headset #1"));
  web::UsbDevicePageMonitor devices(&rig.monitor);
  const auto admin = administrator("secret");
  web::AddDevicePages(process, admin, devices);
  listen();

  usb::CUsbSoundChannel player("headset #1", "", PSoundChannel::Player, rig.host);
  ASSERT_TRUE(player.IsOpen());
  const auto unity = playAndRecord(sim, player);
  EXPECT_GT(countOf(unity, 4000), 20 * kBlock);

  const auto reply = post("/SpeechDevicesParameters", webtest::formBody({{"headset #1 :output", "-6.0206"}}));
  ASSERT_TRUE(reply);
  ASSERT_NEAR(store.getReal("SpeechDevicesParameters", "headset #1 :output"), 0.5, 1e-5);

  // The device-page refresh builds the pages again, which hands the stored gain to the sound thread.
  web::AddDevicePages(process, admin, devices);
  const auto halved = playAndRecord(sim, player);
  EXPECT_GT(countOf(halved, 2000), 20 * kBlock);
  EXPECT_EQ(countOf(halved, 4000), 0);

  player.Close();
  rig.monitor.Stop();
}

}  // namespace
