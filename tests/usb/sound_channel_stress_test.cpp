// Channels opened, used and closed from three threads, with documenting channels coming and going, while the
// device's audio runs over the lists and the sound thread serves its device, loses it and exits: the run must
// end (no deadlock) and stay clean under the sanitizers (no use after free, no race).
#include "foundation/message_codes.h"
#include "scripted_usb_driver.h"
#include "sound_channel_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

// Drives one sound thread over a scripted device from four threads at once: three workers that
// open, use and close channels, and one that moves audio through the same lists. The workers must
// complete rounds both while the device is present and after it is unplugged and the sound thread
// has terminated. The block size is in bytes, so 128 means 64 samples.
constexpr int kBlock = 128;

TEST(SoundChannelStress, ChannelsComeAndGoWhileTheSoundThreadRunsAndExits) {
  usbtest::ScriptedUsbDriver driver;
  usbtest::ThreadHost host;
  foundation::Queue monitorQueue;
  auto scripted = std::make_shared<usbtest::ScriptedDevice>(
      usb::UsbDeviceInfo{(usb::kOperatorVendorId << 16) | 0x8008, "S1", "headset #1"});
  driver.Add(scripted);
  auto device = std::make_shared<usb::CUsbDevice>(driver);
  ASSERT_TRUE(device->OpenByDescription("headset #1"));
  usb::SoundThreadLinks links;
  links.host = &host;
  links.monitorQueue = &monitorQueue;
  auto thread = std::make_shared<usb::UsbSoundDeviceThread>(device, "headset #1", links);
  host.Add(thread, "headset #1");
  // Never resumed and without a device: it only gives documenting channels a thread to attach to.
  host.Add(std::make_shared<usb::UsbSoundDeviceThread>(nullptr, "archive", links), "archive");
  thread->Resume();
  ASSERT_TRUE(thread->WaitInitialised(10s));

  std::atomic<bool> stop{false};
  std::atomic<int> rounds[3] = {0, 0, 0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      std::vector<std::int16_t> block(kBlock / 2, static_cast<std::int16_t>(w + 1));
      while (!stop.load()) {
        // The player is closed by its destructor at the end of the round, the recorder by an
        // explicit Close, so both ways out run against the live lists.
        usb::CUsbSoundChannel player("headset #1", w == 0 ? "archive" : "", PSoundChannel::Player, host);
        usb::CUsbSoundChannel recorder(host);
        recorder.Open("headset #1", "archive", PSoundChannel::Recorder);
        player.WritePlayData(block.data(), kBlock);
        recorder.ReadRecordData(block.data(), kBlock);
        if (w == 1) player.Abort();
        if (w == 2) thread->AddDocumentingChannel("archive", false, 1);
        if (w == 0) thread->RemoveDocumentingChannel("archive");
        recorder.Close();
        // Counted last, so a worker stuck in any call above stops counting and allPassed gives up
        // after 60 seconds.
        ++rounds[w];
      }
    });
  }
  std::thread audio([&] {
    std::vector<std::int16_t> block(kBlock / 2, 100);
    while (!stop.load()) {
      thread->DistributeRecordedAudio(block.data(), kBlock);
      thread->ReadPlayersMix(block.data(), kBlock);
      thread->HasRecordConsumers();
    }
  });
  const auto allPassed = [&](int count) {
    return waitUntil([&] { return rounds[0] >= count && rounds[1] >= count && rounds[2] >= count; }, 60s);
  };
  // EXPECT, not ASSERT, while the workers run: an early return would destroy joinable threads and
  // terminate the program.
  EXPECT_TRUE(allPassed(200));
  scripted->Unplug();
  EXPECT_TRUE(waitUntil([&] { return thread->IsTerminated(); }, 60s));
  // Taken after termination, from the slowest worker: if it stands at 230, every worker must reach
  // 430, so that one does 200 more rounds on the ended thread, which the host still finds by name.
  const int after = std::min({rounds[0].load(), rounds[1].load(), rounds[2].load()});
  EXPECT_TRUE(allPassed(after + 200));
  stop = true;
  for (auto& worker : workers) worker.join();
  audio.join();

  bool stopped = false;
  foundation::LINK_MSG record;
  while (monitorQueue.Get(record)) stopped = stopped || record.code == foundation::USB_SOUND_THREAD_STOPPED;
  EXPECT_TRUE(stopped);
}

}  // namespace
