// Sound threads on usbsim's headsets: speech frames reach a record channel and what is played goes back one
// block per block received, in sequence; a device without frames turns to raw A-law at its 101st read; input
// gain rounding; push-to-talk with and without a second operator; line states; sequence gaps; and the same
// speech path through the device monitor as the terminal wires it, also after a headset is plugged in again.
#include "usb/usb_sound_device_thread.h"

#include "audio/g711_codec.h"
#include "audio/pcm_sample.h"
#include "foundation/device_records.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/config_store.h"
#include "sound_channel_fixture.h"
#include "sound_monitor_rig.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "support/wav_samples.h"
#include "usb/sim_usb_driver.h"
#include "usb/sound_thread_factory.h"
#include "usb/usb_device_monitor.h"
#include "usbsim_process.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using foundation::LINK_MSG;
using testsupport::waitUntil;

constexpr int kBlock = 64;  // samples a block; usbsim's microphone sends one every 8 ms

std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto b : bytes) text += fmt::format(" {:02x}", b);
  return text;
}

// Zero crossings of a tone, counted after its leading silence.
int crossings(const std::vector<std::int16_t>& samples) {
  int count = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) count += (samples[i - 1] < 0) != (samples[i] < 0);
  return count;
}

// Reads a record channel block by block until `count` samples of a tone were heard after its leading silence
// (A-law silence decodes to ±8); empty on time-out.
std::vector<std::int16_t> hearTone(usb::CUsbSoundChannel& recorder, std::size_t count) {
  std::vector<std::int16_t> heard;
  const bool enough = waitUntil([&] {
    std::vector<std::int16_t> block(kBlock);
    if (recorder.GetRecordBuffer()->GetSize() < 2 * kBlock) return false;
    recorder.ReadRecordData(block.data(), 2 * kBlock);
    for (const auto s : block)
      if (std::abs(s) > 8 || !heard.empty()) heard.push_back(s);
    return heard.size() >= count;
  });
  if (!enough) return {};
  heard.resize(count);
  return heard;
}

class SoundThreadUsbSim : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    socket = (dir.path / "usbsim.sock").string();
    sim = std::make_unique<usbtest::UsbSimProcess>(
        USBSIM_PATH, std::vector<std::string>{"--socket", socket, "--device", "Headset #1,headset", "--device",
                                              "Instructor,headset"});
    ASSERT_TRUE(sim->running());
    ASSERT_TRUE(sim->WaitForLine("plugged \"Instructor\" 0x8009 SIM00002")) << sim->Output();
    driver = std::make_unique<usb::SimUsbDriver>(socket);
  }
  void TearDown() override {
    for (auto& thread : threads) thread->Stop();
    threads.clear();
    sim.reset();
  }

  // A started thread that has read past what waited at its start: the thread drops that once, so its key
  // is pressed until the press is heard, and released again.
  std::shared_ptr<usb::UsbSoundDeviceThread> Start(const std::string& description) {
    auto device = std::make_shared<usb::CUsbDevice>(*driver);
    EXPECT_TRUE(device->OpenByDescription(description));
    usb::SoundThreadLinks links;
    links.host = &host;
    links.linkQueue = &link;
    links.clocks.time = &time;
    auto thread = std::make_shared<usb::UsbSoundDeviceThread>(device, description, links);
    host.Add(thread, device->GetName());
    thread->Resume();
    EXPECT_TRUE(thread->WaitInitialised(10s));
    threads.push_back(thread);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!thread->IsPttPressed() && std::chrono::steady_clock::now() < deadline) {
      sim->Send("ptt \"" + description + "\" press");
      waitUntil([&] { return thread->IsPttPressed(); }, 200ms);
    }
    sim->Send("ptt \"" + description + "\" release");
    EXPECT_TRUE(waitUntil([&] { return !thread->IsPttPressed(); }));
    LINK_MSG record;
    while (link.Get(record)) {
    }
    return thread;
  }

  // Stops the device's stream and sends it 101 blocks without a frame, one read each: the thread turns to raw
  // A-law at the 101st. Check with ASSERT_NO_FATAL_FAILURE.
  void SwitchToRaw(usb::UsbSoundDeviceThread& thread, const std::string& description) {
    sim->Send("stream \"" + description + "\" off");
    // Every byte sent before the key frame has been read once its report arrives.
    sim->Send("ptt \"" + description + "\" press");
    RecordsUntil(foundation::PTT_DOWN);
    sim->Send("ptt \"" + description + "\" release");
    RecordsUntil(foundation::PTT_UP);
    const std::vector<std::uint8_t> rawBlock(kBlock, 0xD5);
    for (int read = 1; read <= 101; ++read) {
      const std::uint32_t before = thread.GetRecordedBytes();
      sim->Send("raw \"" + description + "\"" + hexBytes(rawBlock));
      ASSERT_TRUE(waitUntil([&] { return thread.GetRecordedBytes() == before + kBlock; })) << "read " << read;
      // The count of bytes moves before the read is parsed: the switch is waited for, not sampled.
      if (read <= 100)
        ASSERT_TRUE(thread.IsFramedMode()) << "read " << read;
      else
        ASSERT_TRUE(waitUntil([&] { return !thread.IsFramedMode(); }));
    }
  }

  // Sends raw bytes and waits until the thread has read them.
  void SendRaw(usb::UsbSoundDeviceThread& thread, const std::string& description,
               const std::vector<std::uint8_t>& bytes) {
    const std::uint32_t before = thread.GetRecordedBytes();
    sim->Send("raw \"" + description + "\"" + hexBytes(bytes));
    ASSERT_TRUE(waitUntil([&] { return thread.GetRecordedBytes() == before + bytes.size(); }));
  }

  // Sends a frame the test built, byte for byte.
  void SendFrame(const std::string& device, const usb::CUsbMessage& frame) {
    sim->Send("raw \"" + device + "\"" + hexBytes(frame.bytes()));
  }

  // Link records up to the next one whose code is `marker` (which is taken too and left out).
  std::vector<LINK_MSG> RecordsUntil(std::uint32_t marker) {
    std::vector<LINK_MSG> records;
    const bool found = waitUntil([&] {
      LINK_MSG record;
      while (link.Get(record)) {
        if (record.code == marker) return true;
        records.push_back(std::move(record));
      }
      return false;
    });
    EXPECT_TRUE(found) << "no record " << std::hex << marker;
    return records;
  }

  std::vector<std::uint32_t> Codes(const std::vector<LINK_MSG>& records) {
    std::vector<std::uint32_t> codes;
    for (const auto& r : records) codes.push_back(r.code);
    return codes;
  }

  testsupport::TempDirectory dir{"corvane-soundsim-test"};
  std::string socket;
  std::unique_ptr<usbtest::UsbSimProcess> sim;
  std::unique_ptr<usb::SimUsbDriver> driver;
  usbtest::ThreadHost host;
  usbtest::CountingTime time;
  foundation::Queue link;
  std::vector<std::shared_ptr<usb::UsbSoundDeviceThread>> threads;
};

// The microphone's tone reaches a record channel; a tone written to a play channel reaches usbsim's speaker
// recording, one reply per block received, with the send counter going up by one and 64 A-law bytes each.
TEST_F(SoundThreadUsbSim, SpeechReachesARecordChannelAndRepliesFollowInSequence) {
  const auto thread = Start("Headset #1");
  sim->Send("tone \"Headset #1\" 1000 10000");
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #1", "", PSoundChannel::Recorder));
  const auto heard = hearTone(recorder, 1600);
  ASSERT_EQ(heard.size(), 1600u);
  EXPECT_NEAR(crossings(heard), 400, 8);  // 0.2 s of 1000 Hz
  int peak = 0;
  for (const auto s : heard) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_NEAR(peak, 10000, 300);

  // A 500 Hz tone played for a second in real time, block by block.
  const std::string wav = (dir.path / "speaker.wav").string();
  sim->Send("record \"Headset #1\" " + wav);
  sim->Send("audiolog \"Headset #1\" on");
  sim->Send("echo logging");
  ASSERT_TRUE(sim->WaitForLine("logging"));
  usb::CUsbSoundChannel player(host);
  ASSERT_TRUE(player.Open("headset #1", "", PSoundChannel::Player));
  std::vector<std::vector<std::int16_t>> written;
  for (int block = 0; block < 125; ++block) {
    std::vector<std::int16_t> samples(kBlock);
    for (int i = 0; i < kBlock; ++i)
      samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
          8000 * std::sin(2 * std::numbers::pi * 500 * (block * kBlock + i) / 8000.0) + block);
    player.WritePlayData(samples.data(), 2 * kBlock);
    for (auto& s : samples) s = audio::CMyALawCodec::DecodeSample(audio::CMyALawCodec::EncodeSample(s));
    written.push_back(std::move(samples));
    std::this_thread::sleep_for(8ms);  // the speaker's own pace
  }
  sim->Send("audiolog \"Headset #1\" off");
  sim->Send("record \"Headset #1\" off");
  ASSERT_FALSE(sim->WaitForPrefix("recorded \"Headset #1\" ").empty()) << sim->Output();

  // The replies: consecutive sequence numbers, 64 bytes each, nothing skipped.
  std::istringstream lines(sim->Output());
  std::vector<std::uint32_t> sequences;
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "rxaudio \"Headset #1\" ";
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    std::uint32_t sequence = 0, length = 0;
    fields >> sequence >> length;
    EXPECT_EQ(length, 64u) << line;
    sequences.push_back(sequence);
  }
  ASSERT_GT(sequences.size(), 60u);
  for (std::size_t i = 1; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], sequences[i - 1] + 1);
  EXPECT_EQ(thread->GetSkippedTxTotal(), 0u);

  // Every block the speaker got is one that was played, whole and in order (a block the ring dropped, or a
  // round that found the ring empty, is simply missing).
  const std::vector<std::int16_t> played = testsupport::readWavSamples(wav);
  ASSERT_FALSE(played.empty());
  ASSERT_EQ(played.size() % kBlock, 0u);
  ASSERT_EQ(played.size() / kBlock, sequences.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < played.size(); at += kBlock) {
    const std::vector<std::int16_t> block(played.begin() + static_cast<long>(at),
                                          played.begin() + static_cast<long>(at + kBlock));
    while (next < written.size() && written[next] != block) ++next;
    ASSERT_LT(next, written.size()) << "block " << at / kBlock << " was never played";
    ++next;
  }
}

// A device that sends bytes without any frame start turns raw at its 101st read; a stream of frames never.
TEST_F(SoundThreadUsbSim, TheHundredAndFirstReadWithoutAFrameSwitchesToRawAlaw) {
  const auto thread = Start("Headset #1");
  // A stream of valid frames keeps the framed mode far past 101 reads (80 bytes a frame).
  ASSERT_TRUE(waitUntil([&] { return thread->GetRecordedBytes() >= 200 * 80; }));
  EXPECT_TRUE(thread->IsFramedMode());

  ASSERT_NO_FATAL_FAILURE(SwitchToRaw(*thread, "Headset #1"));

  // Raw A-law both ways: the microphone's bytes reach a record channel, and the mixer's play tick sends plain
  // A-law bytes, never a frame.
  sim->Send("stream \"Headset #1\" raw");
  sim->Send("tone \"Headset #1\" 1000 10000");
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #1", "", PSoundChannel::Recorder));
  const auto heard = hearTone(recorder, 800);
  ASSERT_EQ(heard.size(), 800u);
  EXPECT_NEAR(crossings(heard), 200, 8);

  usb::CUsbSoundChannel player(host);
  ASSERT_TRUE(player.Open("headset #1", "", PSoundChannel::Player));
  for (int tick = 0; tick < 3; ++tick) {
    const std::vector<std::int16_t> samples(kBlock, 1000);
    player.WritePlayData(samples.data(), 2 * kBlock);
    thread->OnUsbPlaying();
  }
  ASSERT_TRUE(waitUntil([&] {
    sim->Send("status");
    return sim->Output().find("stream=raw raw=192") != std::string::npos;
  }));
  EXPECT_NE(sim->Output().find("rx=1 audio=1 stream=raw raw=192"), std::string::npos) << sim->Output();
}

// In raw mode a backlog of blocks read at once gives only its newest block, so that the delay does not grow;
// a loop-back returns what came in without the input gain.
TEST_F(SoundThreadUsbSim, RawReceptionTakesTheNewestBlockAndLoopsBackWithoutGain) {
  const auto thread = Start("Headset #1");
  ASSERT_NO_FATAL_FAILURE(SwitchToRaw(*thread, "Headset #1"));
  const auto enc = audio::CMyALawCodec::EncodeSample;
  const auto dec = audio::CMyALawCodec::DecodeSample;
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #1", "", PSoundChannel::Recorder));
  std::vector<std::uint8_t> backlog;
  for (const std::int16_t level : {1000, 2000, 3000}) backlog.insert(backlog.end(), kBlock, enc(level));
  ASSERT_NO_FATAL_FAILURE(SendRaw(*thread, "Headset #1", backlog));
  // The thread counts the bytes it read before it hands the block on: the block is awaited in the channel.
  ASSERT_TRUE(waitUntil([&] { return recorder.GetRecordBuffer()->GetSize() >= 2 * static_cast<int>(kBlock); }));
  std::vector<std::int16_t> got(static_cast<std::size_t>(recorder.GetRecordBuffer()->GetSize()) / 2);
  recorder.ReadRecordData(got.data(), static_cast<int>(2 * got.size()));
  EXPECT_EQ(got, std::vector<std::int16_t>(kBlock, dec(enc(3000))));

  // The record filters see the block that a loop-back returns: the input gain applies only without loop-back.
  std::mutex seenLock;
  std::vector<std::int16_t> seen;
  const audio::PacketNotifier probe = [&](audio::FilterInfo& info, int) {
    std::lock_guard lock(seenLock);
    seen.assign(info.buffer, info.buffer + info.bufferLength / 2);
  };
  thread->AddFilterHandler(&probe, 0);
  thread->SetInputGain(2.0);
  for (const bool loopback : {true, false}) {
    thread->SetLoopback(loopback, 1);
    {
      std::lock_guard lock(seenLock);
      seen.clear();
    }
    ASSERT_NO_FATAL_FAILURE(SendRaw(*thread, "Headset #1", std::vector<std::uint8_t>(kBlock, enc(1000))));
    ASSERT_TRUE(waitUntil([&] {
      std::lock_guard lock(seenLock);
      return !seen.empty();
    }));
    std::lock_guard lock(seenLock);
    const std::int16_t sample = loopback ? dec(enc(1000)) : audio::ScaleSample(dec(enc(1000)), 2.0);
    EXPECT_EQ(seen, std::vector<std::int16_t>(kBlock, sample)) << "loop-back " << loopback;
  }
  thread->RemoveFilterHandlers(&probe);
}

// Input gain rounds exact halves toward zero: 24 and -24 at 0.5625 give 13 and -13, 8 and -8 at 0.6 give 5
// and -5.
TEST_F(SoundThreadUsbSim, InputGainRoundsAsTheDevicesDo) {
  sim->Send("stream \"Headset #1\" off");
  sim->Send("stream \"Instructor\" off");
  const auto thread = Start("Headset #1");
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #1", "", PSoundChannel::Recorder));
  usb::USB_SEQUENCE_COUNTERS counters;
  const auto enc = audio::CMyALawCodec::EncodeSample;
  struct Case {
    double gain;
    std::vector<std::int16_t> in;
    std::vector<std::int16_t> out;
  };
  const Case cases[] = {{0.5625, {24, -24}, {13, -13}}, {0.6, {8, -8}, {5, -5}}, {1.0, {1000, -1000}, {1008, -1008}}};
  for (const auto& c : cases) {
    thread->SetInputGain(c.gain);
    std::vector<std::uint8_t> payload;
    for (const auto s : c.in) payload.push_back(enc(s));
    usb::CUsbMessage frame;
    ASSERT_TRUE(frame.MakeAudioData(payload.data(), payload.size(), counters));
    SendFrame("Headset #1", frame);
    ASSERT_TRUE(waitUntil([&] { return recorder.GetRecordBuffer()->GetSize() >= 4; }));
    std::vector<std::int16_t> got(c.out.size());
    recorder.ReadRecordData(got.data(), static_cast<int>(2 * got.size()));
    EXPECT_EQ(got, c.out) << "gain " << c.gain;
  }
}

// Push-to-talk: without a second operator every device reports its own key; with one, the instructor's key
// gives PTT_DOWN and INSTRUCTOR_PTT_DOWN, or only the latter while "headset #1" is pressed (priority), and
// "headset #1" pressed while the instructor talks reports nothing. A forced key is not released by the device.
TEST_F(SoundThreadUsbSim, PushToTalkTable) {
  sim->Send("stream \"Headset #1\" off");
  sim->Send("stream \"Instructor\" off");
  const auto headset = Start("Headset #1");
  const auto instructor = Start("Instructor");
  using namespace foundation;
  // Each step ends with a change of line-state word 8 on the same device as a marker: its report follows the
  // key's. The word alternates per device, from 0.
  const auto stepOn = [&](const std::string& device, bool press, bool& up) {
    sim->Send("ptt \"" + device + "\" " + (press ? "press" : "release"));
    up = !up;
    sim->Send("linestate \"" + device + "\" 0 0 0 0 0 0 0 0 " + (up ? "1" : "0"));
    return Codes(RecordsUntil(up ? LINE_STATE_1_UP : LINE_STATE_1_DOWN));
  };
  bool headsetUp = false, instructorUp = false;
  using Codes_ = std::vector<std::uint32_t>;

  // No second operator: both devices down, a repeated press reports nothing.
  EXPECT_EQ(stepOn("Headset #1", true, headsetUp), Codes_{PTT_DOWN});
  EXPECT_EQ(stepOn("Instructor", true, instructorUp), Codes_{PTT_DOWN});
  EXPECT_EQ(stepOn("Instructor", true, instructorUp), Codes_{});
  EXPECT_EQ(stepOn("Headset #1", false, headsetUp), Codes_{PTT_UP});
  EXPECT_EQ(stepOn("Instructor", false, instructorUp), Codes_{PTT_UP});
  EXPECT_EQ(stepOn("Instructor", false, instructorUp), Codes_{});

  host.SetSecondOperatorDevice("instructor");
  EXPECT_EQ(stepOn("Instructor", true, instructorUp), (Codes_{PTT_DOWN, INSTRUCTOR_PTT_DOWN}));
  EXPECT_EQ(stepOn("Headset #1", true, headsetUp), Codes_{});  // the instructor talks
  EXPECT_FALSE(headset->IsPttPressed());
  EXPECT_EQ(stepOn("Instructor", false, instructorUp), (Codes_{PTT_UP, INSTRUCTOR_PTT_UP}));
  EXPECT_EQ(stepOn("Headset #1", true, headsetUp), Codes_{PTT_DOWN});
  EXPECT_EQ(stepOn("Instructor", true, instructorUp), Codes_{INSTRUCTOR_PTT_DOWN});  // priority
  EXPECT_EQ(stepOn("Instructor", false, instructorUp), Codes_{INSTRUCTOR_PTT_UP});
  // Forced on by the link thread: the device's release does not end it.
  headset->SetForcedPtt(true);
  EXPECT_TRUE(headset->IsPttPressed());
  EXPECT_EQ(stepOn("Headset #1", false, headsetUp), Codes_{});
  EXPECT_TRUE(headset->IsPttPressed());
  headset->SetForcedPtt(false);
  EXPECT_FALSE(headset->IsPttPressed());
  EXPECT_FALSE(instructor->IsPttPressed());

  // The key reports carry the device name.
  sim->Send("ptt \"Headset #1\" press");
  LINK_MSG record;
  ASSERT_TRUE(waitUntil([&] { return link.Get(record); }));
  EXPECT_EQ(record.code, PTT_DOWN);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data.get()), "headset #1");
}

// Line states: a change of words 8 and 9 to zero gives both DOWN codes once; a repeat gives nothing; a line
// word going down gives LINE_RADIOSTATION_DOWN with its line number, one going up nothing.
TEST_F(SoundThreadUsbSim, LineStateChangesGiveTheDownCodesOnce) {
  sim->Send("stream \"Headset #1\" off");
  Start("Headset #1");
  using namespace foundation;
  bool pressed = false;
  const auto change = [&](const std::string& words) {
    sim->Send("linestate \"Headset #1\" " + words);
    pressed = !pressed;
    sim->Send(std::string("ptt \"Headset #1\" ") + (pressed ? "press" : "release"));
    return RecordsUntil(pressed ? PTT_DOWN : PTT_UP);
  };
  using Codes_ = std::vector<std::uint32_t>;
  EXPECT_EQ(Codes(change("0 0 1 0 0 0 0 0 1 2 0")), (Codes_{LINE_STATE_1_UP, LINE_STATE_2_UP}));
  EXPECT_EQ(Codes(change("0 0 1 0 0 0 0 0 1 2 0")), Codes_{});
  const auto down = change("0 0 0 0 0 0 0 0 4 0 0");
  ASSERT_EQ(Codes(down), (Codes_{LINE_STATE_1_DOWN, LINE_STATE_2_DOWN, LINE_RADIOSTATION_DOWN}));
  const auto* word8 = down[0].as<LINE_STATUS_MSG>();
  ASSERT_NE(word8, nullptr);
  EXPECT_STREQ(word8->szDevice, "headset #1");
  EXPECT_EQ(word8->index, 0u);
  EXPECT_EQ(word8->lineState[8], 4);
  const auto* line3 = down[2].as<LINE_STATUS_MSG>();
  ASSERT_NE(line3, nullptr);
  EXPECT_EQ(line3->index, 3u);
  EXPECT_EQ(Codes(change("0 0 0 0 0 0 0 0 4 0 0")), Codes_{});
  EXPECT_EQ(Codes(change("2 0 0 0 0 0 0 0 4 0 0")), Codes_{});  // line 1 comes up: not reported
  EXPECT_EQ(Codes(change("0 0 0 0 0 0 0 0 4 0 0")), Codes_{LINE_RADIOSTATION_DOWN});
}

// Sequence numbers one apart are no gap; two apart add 2; a lower one restarts the comparison.
TEST_F(SoundThreadUsbSim, SequenceGapsAreCounted) {
  sim->Send("stream \"Headset #1\" off");
  const auto thread = Start("Headset #1");
  usb::USB_SEQUENCE_COUNTERS counters;
  const std::array<float, usb::kUsbDeviceInfoLevels> levels{};
  for (const std::uint64_t sequence : {5, 6, 8, 3, 4}) {
    counters.SetSent(usb::msgid::DEVICE_INFO, sequence);
    usb::CUsbMessage frame;
    ASSERT_TRUE(frame.MakeDeviceInfo(levels, counters));
    SendFrame("Headset #1", frame);
  }
  sim->Send("ptt \"Headset #1\" press");
  RecordsUntil(foundation::PTT_DOWN);
  EXPECT_EQ(thread->GetSkippedRxTotal(), 2u);
}

}  // namespace

namespace {

// The terminal's own wiring: the device monitor with the sound thread factory over usbsim. The microphone's
// tone reaches a record channel opened through the monitor, a play channel's audio reaches the speaker's
// recording, and the push-to-talk key reaches the link queue.
TEST(SoundThroughTheMonitor, SpeechBothWaysAndTheKey) {
  const testsupport::TempDirectory dir("corvane-soundmon-test");
  ASSERT_FALSE(dir.path.empty());
  const std::string socket = (dir.path / "usbsim.sock").string();
  platform::ConfigStore store;
  platform::setSettingsStore(&store);
  foundation::g_UsbDevicesReady = 0;
  {
    usbtest::UsbSimProcess sim(USBSIM_PATH, {"--socket", socket, "--device", "Headset #1,headset"});
    ASSERT_TRUE(sim.WaitForLine("plugged \"Headset #1\" 0x8009 SIM00001")) << sim.Output();
    usb::SimUsbDriver driver(socket);
    usbtest::SoundMonitorRig rig(driver);
    ASSERT_NO_FATAL_FAILURE(rig.start(3, "headset #1"));

    sim.Send("tone \"Headset #1\" 1000 10000");
    usb::CUsbSoundChannel recorder("headset #1", "", PSoundChannel::Recorder, rig.host);
    ASSERT_TRUE(recorder.IsOpen());
    const auto heard = hearTone(recorder, 800);
    ASSERT_EQ(heard.size(), 800u);
    EXPECT_NEAR(crossings(heard), 200, 8);

    const std::string wav = (dir.path / "speaker.wav").string();
    sim.Send("record \"Headset #1\" " + wav);
    sim.Send("echo recording");
    ASSERT_TRUE(sim.WaitForLine("recording"));
    usb::CUsbSoundChannel player("headset #1", "", PSoundChannel::Player, rig.host);
    ASSERT_TRUE(player.IsOpen());
    const std::vector<std::int16_t> loud(kBlock, 4000);
    for (int block = 0; block < 50; ++block) {
      player.WritePlayData(loud.data(), 2 * kBlock);
      std::this_thread::sleep_for(8ms);
    }
    sim.Send("record \"Headset #1\" off");
    ASSERT_FALSE(sim.WaitForPrefix("recorded \"Headset #1\" ").empty());
    const std::vector<std::int16_t> played = testsupport::readWavSamples(wav);
    ASSERT_FALSE(played.empty());
    const auto level = audio::CMyALawCodec::DecodeSample(audio::CMyALawCodec::EncodeSample(4000));
    EXPECT_GT(std::count(played.begin(), played.end(), level), 20 * kBlock);

    sim.Send("ptt \"Headset #1\" press");
    bool down = false;
    ASSERT_TRUE(waitUntil([&] {
      LINK_MSG record;
      while (rig.link.Get(record)) down = down || record.code == foundation::PTT_DOWN;
      return down;
    }));
    player.Close();
    recorder.Close();
    rig.monitor.Stop();
  }
  foundation::g_UsbDevicesReady = 0;
  platform::setSettingsStore(nullptr);
}

// A headset unplugged during a call and plugged in again: the call's channels carry speech both ways on the
// new sound thread, and the operator reads of the loss and of the return.
TEST(SoundThroughTheMonitor, ChannelsGoBackToAHeadsetPluggedInAgain) {
  const testsupport::TempDirectory dir("corvane-soundback-test");
  ASSERT_FALSE(dir.path.empty());
  const std::string socket = (dir.path / "usbsim.sock").string();
  platform::ConfigStore store;
  platform::setSettingsStore(&store);
  foundation::g_UsbDevicesReady = 0;
  {
    usbtest::UsbSimProcess sim(USBSIM_PATH, {"--socket", socket, "--device", "Headset #1,headset"});
    ASSERT_TRUE(sim.WaitForLine("plugged \"Headset #1\" 0x8009 SIM00001")) << sim.Output();
    usb::SimUsbDriver driver(socket);
    usbtest::SoundMonitorRig rig(driver);
    ASSERT_NO_FATAL_FAILURE(rig.start(3, "headset #1"));
    usb::CUsbSoundChannel recorder("headset #1", "", PSoundChannel::Recorder, rig.host);
    usb::CUsbSoundChannel player("headset #1", "", PSoundChannel::Player, rig.host);
    ASSERT_TRUE(recorder.IsOpen() && player.IsOpen());
    const auto informed = [&](const std::string& words) {
      std::string texts;
      return waitUntil([&] {
        LINK_MSG record;
        while (rig.info.Get(record))
          if (record.code == foundation::INFO_MESSAGE && record.data)
            texts.append(reinterpret_cast<const char*>(record.data.get()), record.size > 0 ? record.size - 1 : 0);
        return texts.find(words) != std::string::npos && texts.find("headset #1") != std::string::npos;
      });
    };

    sim.Send("unplug \"Headset #1\"");
    ASSERT_TRUE(sim.WaitForLine("unplugged \"Headset #1\""));
    EXPECT_TRUE(informed("отключён во время разговора"));
    ASSERT_TRUE(waitUntil([&] { return !player.GetPlayBuffer() && !recorder.GetRecordBuffer(); }));
    EXPECT_EQ(rig.monitor.CountBoundChannels("headset #1"), 2u);

    sim.Send("plug \"Headset #1\" headset");
    ASSERT_TRUE(waitUntil([&] {
      rig.input.Post(foundation::USB_MONITOR_TICK);
      return player.GetPlayBuffer() && recorder.GetRecordBuffer();
    }));
    EXPECT_TRUE(informed("подключён снова"));

    sim.Send("tone \"Headset #1\" 1000 10000");
    const auto heard = hearTone(recorder, 800);
    ASSERT_EQ(heard.size(), 800u);
    EXPECT_NEAR(crossings(heard), 200, 8);

    const std::string wav = (dir.path / "speaker.wav").string();
    sim.Send("record \"Headset #1\" " + wav);
    sim.Send("echo recording");
    ASSERT_TRUE(sim.WaitForLine("recording"));
    const std::vector<std::int16_t> loud(kBlock, 4000);
    for (int block = 0; block < 50; ++block) {
      player.WritePlayData(loud.data(), 2 * kBlock);
      std::this_thread::sleep_for(8ms);
    }
    sim.Send("record \"Headset #1\" off");
    ASSERT_FALSE(sim.WaitForPrefix("recorded \"Headset #1\" ").empty());
    const std::vector<std::int16_t> played = testsupport::readWavSamples(wav);
    const auto level = audio::CMyALawCodec::DecodeSample(audio::CMyALawCodec::EncodeSample(4000));
    EXPECT_GT(std::count(played.begin(), played.end(), level), 20 * kBlock);

    player.Close();
    recorder.Close();
    EXPECT_EQ(rig.monitor.CountBoundChannels("headset #1"), 0u);
    rig.monitor.Stop();
  }
  foundation::g_UsbDevicesReady = 0;
  platform::setSettingsStore(nullptr);
}

}  // namespace
