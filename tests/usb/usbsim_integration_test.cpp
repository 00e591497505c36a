// The simulated driver against a running usbsim: two devices opened, audio both ways, keys and control frames,
// a device unplugged while open and plugged again.
#include "audio/g711_codec.h"
#include "support/temp_directory.h"
#include "usb/sim_usb_driver.h"
#include "usb/usb_device.h"
#include "usb/usb_queue_ex.h"
#include "usbsim_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace std::chrono_literals;

class UsbSimTest : public ::testing::Test {
protected:
  void SetUp() override { Start({}); }
  void Start(const std::vector<std::string>& extra) {
    ASSERT_FALSE(dir.path.empty());
    socket = (dir.path / "usbsim.sock").string();
    std::vector<std::string> args{"--socket", socket, "--device", "Headset #1,headset", "--device",
                                  "Line Unit,line,LU1"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim = std::make_unique<usbtest::UsbSimProcess>(USBSIM_PATH, args);
    ASSERT_TRUE(sim->running());
    ASSERT_TRUE(sim->WaitForLine("plugged \"Line Unit\" 0x800c LU1")) << sim->Output();
  }

  // Reads from the device until `enough` says so or the deadline passes; every frame goes to `onFrame`.
  template <class OnFrame, class Enough>
  bool Receive(usb::CUsbDevice& device, usb::CUsbQueueEx& queue, OnFrame onFrame, Enough enough) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::uint8_t> buffer;
    while (!enough() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{device.GetEvent(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const std::size_t waiting = device.GetRxBytes();
      if (waiting == 0) continue;
      buffer.resize(waiting);
      if (!device.Read(buffer.data(), waiting)) return false;
      queue.Write(buffer.data(), static_cast<int>(waiting));
      while (auto frame = queue.ReadMessage()) onFrame(*frame);
    }
    return enough();
  }

  testsupport::TempDirectory dir{"corvane-usbsim-test"};
  std::string socket;
  std::unique_ptr<usbtest::UsbSimProcess> sim;
};

TEST_F(UsbSimTest, TwoDevicesAudioKeysAndUnplug) {
  usb::SimUsbDriver driver(socket);
  std::vector<usb::UsbDeviceInfo> devices;
  ASSERT_EQ(driver.ListDevices(devices), usb::kUsbOk);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].deviceId, 0xFFF08009u);
  EXPECT_EQ(devices[0].description, "Headset #1");
  EXPECT_EQ(devices[1].deviceId, 0xFFF0800Cu);
  EXPECT_EQ(devices[1].serialNumber, "LU1");

  usb::CUsbDevice headset(driver);
  ASSERT_TRUE(headset.OpenByDescription("Headset #1"));
  EXPECT_EQ(headset.GetName(), "headset #1");
  EXPECT_TRUE(headset.IsSoundDevice());
  EXPECT_TRUE(headset.IsPttDevice());
  usb::CUsbDevice line(driver);
  ASSERT_TRUE(line.OpenByIndex(1));
  EXPECT_EQ(line.GetName(), "line unit");
  EXPECT_TRUE(line.IsControlDevice());
  usb::CUsbDevice second(driver);
  EXPECT_FALSE(second.OpenByDescription("Headset #1"));  // a device is open once
  ASSERT_TRUE(headset.SetEventNotification());
  ASSERT_TRUE(line.SetEventNotification());
  ASSERT_TRUE(sim->WaitForLine("opened \"Line Unit\""));

  // Microphone: a 1000 Hz tone arrives in AUDIO_DATA frames of A-law bytes.
  sim->Send("tone \"Headset #1\" 1000 10000");
  usb::CUsbQueueEx headsetQueue("headset #1", 65535);
  std::vector<std::int16_t> samples;
  ASSERT_TRUE(Receive(
      headset, headsetQueue,
      [&](const usb::CUsbMessage& frame) {
        if (frame.GetId() != usb::msgid::AUDIO_DATA) return;
        for (std::size_t i = 0; i < frame.GetLength(); ++i) {
          const auto s = audio::CMyALawCodec::DecodeSample(frame.GetPayload()[i]);
          if (std::abs(s) > 8 || !samples.empty()) samples.push_back(s);  // A-law silence decodes to ±8
        }
      },
      [&] { return samples.size() >= 1600; }));
  int crossings = 0, peak = 0;
  for (std::size_t i = 1; i < 1600; ++i) {
    crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  EXPECT_NEAR(crossings, 400, 8);  // 0.2 s of 1000 Hz
  EXPECT_NEAR(peak, 10000, 300);  // A-law steps are 512 wide up there

  // Loudspeaker: the A-law frames the terminal writes are recorded sample for sample.
  const std::string wav = (dir.path / "headset.wav").string();
  sim->Send("record \"Headset #1\" " + wav);
  sim->Send("echo recording");
  ASSERT_TRUE(sim->WaitForLine("recording"));
  usb::USB_SEQUENCE_COUNTERS counters;
  std::vector<std::int16_t> sent;
  for (int block = 0; block < 25; ++block) {
    std::uint8_t alaw[64];
    for (int i = 0; i < 64; ++i) {
      alaw[i] = audio::CMyALawCodec::EncodeSample(static_cast<std::int16_t>((block * 64 + i) * 17 - 12000));
      sent.push_back(audio::CMyALawCodec::DecodeSample(alaw[i]));
    }
    usb::CUsbMessage frame;
    ASSERT_TRUE(frame.MakeAudioData(alaw, sizeof alaw, counters));
    ASSERT_TRUE(headset.Write(frame.bytes().data(), frame.size()));
  }
  sim->Send("waitrx \"Headset #1\" 25 5000");
  sim->Send("record \"Headset #1\" off");
  ASSERT_TRUE(sim->WaitForLine("recorded \"Headset #1\" 1600")) << sim->Output();
  SF_INFO format{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &format);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(format.samplerate, 8000);
  EXPECT_EQ(format.channels, 1);
  std::vector<std::int16_t> recorded(1600);
  EXPECT_EQ(sf_read_short(file, recorded.data(), 1600), 1600);
  sf_close(file);
  EXPECT_EQ(recorded, sent);

  // Control device: a line key comes in, a channel press goes out.
  sim->Send("key \"Line Unit\" 3 press");
  usb::CUsbQueueEx lineQueue("line unit", 65535);
  std::vector<std::uint16_t> keys;
  ASSERT_TRUE(Receive(
      line, lineQueue,
      [&](const usb::CUsbMessage& frame) {
        if (frame.GetId() == usb::msgid::LINE_KEY_PRESS) keys.push_back(frame.GetWord(0));
      },
      [&] { return !keys.empty(); }));
  EXPECT_EQ(keys, std::vector<std::uint16_t>{3});
  usb::CUsbMessage press;
  press.MakeGroup1ChannelKey(true, 5, counters);
  ASSERT_TRUE(line.Write(press.bytes().data(), press.size()));
  EXPECT_TRUE(sim->WaitForLine("rx \"Line Unit\" 0x1012 5")) << sim->Output();

  // Unplugged while open: the device is dead, its descriptor wakes the reader, the list shrinks.
  EXPECT_FALSE(headset.IsDead());
  sim->Send("unplug \"Headset #1\"");
  ASSERT_TRUE(sim->WaitForLine("unplugged \"Headset #1\""));
  EXPECT_TRUE(headset.IsDead());
  pollfd p{headset.GetEvent(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(headset.GetRxBytes(), 0u);
  EXPECT_FALSE(line.IsDead());
  ASSERT_EQ(driver.ListDevices(devices), usb::kUsbOk);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].description, "Line Unit");
  headset.Close();

  // Plugged again at run time: a new object opens it.
  sim->Send("plug \"Headset #1\" headset");
  ASSERT_TRUE(sim->WaitForLine("plugged \"Headset #1\" 0x8009 SIM00003"));
  usb::CUsbDevice again(driver);
  EXPECT_TRUE(again.OpenByDescription("Headset #1"));
  EXPECT_FALSE(again.IsDead());
}

class UsbSimBacklogTest : public UsbSimTest {
protected:
  void SetUp() override { Start({"--backlog", "4096"}); }
};

// A reader that stalls loses audio once the backlog is full, but no key frame: every push-to-talk frame arrives.
TEST_F(UsbSimBacklogTest, KeyFramesQueueBehindAFullBacklog) {
  usb::SimUsbDriver driver(socket);
  usb::CUsbDevice headset(driver);
  ASSERT_TRUE(headset.OpenByDescription("Headset #1"));
  ASSERT_TRUE(headset.SetEventNotification());
  ASSERT_TRUE(sim->WaitForLine("dropping audio \"Headset #1\"", 60s)) << sim->Output();
  // More key frames than the backlog holds: a policy that dropped any frame would lose some of them.
  constexpr int kPresses = 200;
  for (int i = 0; i < kPresses; ++i) {
    sim->Send("ptt \"Headset #1\" press");
    sim->Send("ptt \"Headset #1\" release");
  }
  sim->Send("echo sent");
  ASSERT_TRUE(sim->WaitForLine("sent"));

  usb::CUsbQueueEx queue("headset #1", 65535);
  std::vector<std::uint16_t> ptt;
  EXPECT_TRUE(Receive(
      headset, queue,
      [&](const usb::CUsbMessage& frame) {
        if (frame.GetId() == usb::msgid::PTT_STATE) ptt.push_back(frame.GetWord(0));
      },
      [&] { return ptt.size() >= 2 * kPresses; }));
  std::vector<std::uint16_t> expected;
  for (int i = 0; i < kPresses; ++i) expected.insert(expected.end(), {1, 0});
  EXPECT_EQ(ptt, expected);
}

// No simulator on the socket: no devices, and no error.
TEST(SimUsbDriver, NoSimulatorMeansNoDevices) {
  usb::SimUsbDriver driver("/tmp/corvane-no-such-usbsim.sock");
  std::vector<usb::UsbDeviceInfo> devices{{}};
  EXPECT_EQ(driver.ListDevices(devices), usb::kUsbOk);
  EXPECT_TRUE(devices.empty());
  usb::CUsbDevice device(driver);
  EXPECT_FALSE(device.OpenByIndex(0));
}

}  // namespace
