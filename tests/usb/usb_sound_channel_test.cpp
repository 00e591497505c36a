// The USB sound channel on a sound thread: blocks, tail, mute and abort of a write with its pacing; the first
// read's backlog and a stall's surplus dropped in quiet, the volume's rounding, the documenting copy, the held-call sound and the second operator's
// pair of channels.
#include "usb/usb_sound_channel.h"

#include "audio/gated_time.h"
#include "foundation/globals.h"
#include "foundation/sound_signal_cfg.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "sound_channel_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <numeric>
#include <vector>

using usb::CUsbSoundChannel;

namespace {

using namespace std::chrono_literals;

constexpr int kBlock = 128;

std::vector<std::int16_t> Ramp(std::size_t samples) {
  std::vector<std::int16_t> ramp(samples);
  std::iota(ramp.begin(), ramp.end(), std::int16_t{1});
  return ramp;
}

std::vector<std::int16_t> Drain(audio::AudioBuffer& buffer) {
  std::vector<std::int16_t> bytes(static_cast<std::size_t>(buffer.GetSize()) / 2);
  buffer.Read(bytes.data(), buffer.GetSize());
  return bytes;
}

void WriteWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
  const auto le32 = [](std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto le16 = [](std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream out(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  le32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  le32(out, 16);
  le16(out, 1);
  le16(out, 1);
  le32(out, 8000);
  le32(out, 16000);
  le16(out, 2);
  le16(out, 16);
  out.write("data", 4);
  le32(out, bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

class SoundChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    foundation::SetPcmPacketBufferCount(16);  // rings of 2048 bytes hold a whole 1000-byte write
    platform::setSettingsStore(&store);
    usb::SoundThreadLinks links;
    links.host = &host;
    thread = std::make_shared<usb::UsbSoundDeviceThread>(nullptr, "headset #1", links);
    host.Add(thread, "headset #1");
    archive = std::make_shared<usb::UsbSoundDeviceThread>(nullptr, "archive", links);
    host.Add(archive, "archive");
  }
  void TearDown() override {
    platform::setSettingsStore(nullptr);
    foundation::SetPcmPacketBufferCount(6);
  }
  usb::SoundChannelClocks Clocks(usb::SoundChannelClocks::RingWait ringWait = {}) {
    return {&time, &timers, std::move(ringWait)};
  }

  platform::ConfigStore store;
  usbtest::ThreadHost host;
  usbtest::CountingTime time;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  std::shared_ptr<usb::UsbSoundDeviceThread> thread;
  std::shared_ptr<usb::UsbSoundDeviceThread> archive;
};

TEST_F(SoundChannelTest, WriteGivesWholeBlocksAndATailAtThePacedTime) {
  CUsbSoundChannel channel("headset #1", "", PSoundChannel::Player, host, Clocks());
  ASSERT_TRUE(channel.IsOpen());
  auto samples = Ramp(500);
  ASSERT_TRUE(channel.Write(samples.data(), 1000));
  EXPECT_EQ(channel.GetLastWriteCount(), 1000u);
  EXPECT_EQ(Drain(*channel.GetPlayBuffer()), Ramp(500));
  // The pace starts with the first write, which returns when its 1000 / 16 ms are due, as the next one does:
  // a caller's first two writes never stand in front of the device at once.
  EXPECT_EQ(time.sleeps(), std::vector<std::chrono::microseconds>{62500us});
  ASSERT_TRUE(channel.Write(samples.data(), 1000));
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{62500us, 62500us}));
  EXPECT_EQ(channel.GetWriteCount(), 2);
}

TEST_F(SoundChannelTest, MutedWriteGivesSilenceWithAWholeBlockForTheTail) {
  CUsbSoundChannel channel("headset #1", "", PSoundChannel::Player, host, Clocks());
  channel.SetMute(true);
  auto samples = Ramp(500);
  ASSERT_TRUE(channel.Write(samples.data(), 1000));
  EXPECT_EQ(Drain(*channel.GetPlayBuffer()), std::vector<std::int16_t>(8 * kBlock / 2, 0));
  EXPECT_EQ(channel.GetLastWriteCount(), 1000u);
}

TEST_F(SoundChannelTest, AbortedWriteDeliversOnlyTheTailAndStillPaces) {
  CUsbSoundChannel channel("headset #1", "", PSoundChannel::Player, host, Clocks());
  channel.Abort();
  auto samples = Ramp(500);
  ASSERT_TRUE(channel.Write(samples.data(), 1000));
  ASSERT_TRUE(channel.Write(samples.data(), 1000));
  const std::vector<std::int16_t> tail(samples.begin() + 7 * kBlock / 2, samples.end());
  std::vector<std::int16_t> twice = tail;
  twice.insert(twice.end(), tail.begin(), tail.end());
  EXPECT_EQ(Drain(*channel.GetPlayBuffer()), twice);
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{62500us, 62500us}));
}

TEST_F(SoundChannelTest, OversizedAndClosedTransfersAreRefused) {
  CUsbSoundChannel channel("headset #1", "", PSoundChannel::Player, host, Clocks());
  std::vector<char> big(CUsbSoundChannel::kMaxTransfer + 2);
  EXPECT_FALSE(channel.Write(big.data(), big.size()));
  // Reading a play channel fails at once, without pacing.
  EXPECT_FALSE(channel.Read(big.data(), kBlock));
  EXPECT_TRUE(time.sleeps().empty());
  channel.Close();
  EXPECT_FALSE(channel.Write(big.data(), kBlock));
  CUsbSoundChannel nowhere("no such device", "", PSoundChannel::Player, host, Clocks());
  EXPECT_FALSE(nowhere.IsOpen());
}

// A closed channel is out of the device's list and out of the listening mixer: neither feeds it any more.
TEST_F(SoundChannelTest, CloseLeavesTheDeviceAndTheListeningMixer) {
  for (const auto direction : {PSoundChannel::Player, PSoundChannel::Recorder}) {
    CUsbSoundChannel channel("headset #1", "", direction, host, Clocks());
    ASSERT_TRUE(channel.IsOpen());
    ASSERT_NE(channel.GetFirstListeningBuffer(), nullptr);
    ASSERT_NE(channel.GetSecondListeningBuffer(), nullptr);
    channel.Close();
    EXPECT_EQ(channel.GetFirstListeningBuffer(), nullptr) << direction;
    EXPECT_EQ(channel.GetSecondListeningBuffer(), nullptr) << direction;
    EXPECT_EQ(channel.GetPlayBuffer(), nullptr) << direction;
    EXPECT_EQ(channel.GetRecordBuffer(), nullptr) << direction;
  }
  EXPECT_FALSE(thread->HasPlayers());
  EXPECT_FALSE(thread->HasRecordConsumers());
}

TEST_F(SoundChannelTest, FirstReadDropsTheBacklogToOneRead) {
  CUsbSoundChannel channel("headset #1", "", PSoundChannel::Recorder, host, Clocks());
  ASSERT_TRUE(channel.IsOpen());
  const auto deliver = [&](std::int16_t first, int count) {
    for (std::int16_t n = first; n < first + count; ++n) {
      const std::vector<std::int16_t> block(kBlock / 2, n);
      thread->DistributeRecordedAudio(block.data(), kBlock);
    }
  };
  std::vector<std::int16_t> got(kBlock / 2);
  deliver(1, 5);
  ASSERT_TRUE(channel.Read(got.data(), kBlock));
  EXPECT_EQ(got.front(), 5);  // blocks 1 to 4 were dropped
  deliver(6, 3);
  ASSERT_TRUE(channel.Read(got.data(), kBlock));
  EXPECT_EQ(got.front(), 6);  // later reads drop nothing of this
  EXPECT_EQ(channel.GetLastReadCount(), static_cast<std::size_t>(kBlock));
  channel.SetMute(true);
  ASSERT_TRUE(channel.Read(got.data(), kBlock));
  EXPECT_EQ(got, std::vector<std::int16_t>(kBlock / 2, 0));
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{8ms, 8ms, 8ms}));  // a muted read still paces
}

// A read longer than a block finds less than its length after the first drop: it reads the newest block and
// waits for the device's next one rather than stay a whole read behind the device for the rest of the call.
TEST_F(SoundChannelTest, FirstLongReadKeepsOnlyTheNewestPartOfARead) {
  CUsbSoundChannel channel("headset #1", "", PSoundChannel::Recorder, host, Clocks());
  ASSERT_TRUE(channel.IsOpen());
  for (std::int16_t n = 1; n <= 5; ++n) {
    const std::vector<std::int16_t> block(kBlock / 2, n);
    thread->DistributeRecordedAudio(block.data(), kBlock);
  }
  std::vector<std::int16_t> got(kBlock, -1);
  ASSERT_TRUE(channel.ReadRecordData(got.data(), 2 * kBlock));
  std::vector<std::int16_t> expected(kBlock, 0);
  std::fill(expected.begin(), expected.begin() + kBlock / 2, 5);
  EXPECT_EQ(got, expected) << "blocks 1 to 4 dropped, the read's second half not yet recorded";
}

// The first read keeps the newest part of what waited, a whole read at most: what is left beyond the whole
// reads that fit, or one whole read. What it then lacks is silence when the device's next block is late.
TEST_F(SoundChannelTest, FirstReadKeepsTheNewestPartOfWhatWaitedAndAtMostOneRead) {
  struct Case {
    int storedBlocks;
    int readBlocks;
    std::vector<std::int16_t> heard;  ///< the block each part of the read comes from; 0 for silence
  };
  const Case cases[] = {
      {1, 1, {1}}, {2, 1, {2}}, {2, 2, {1, 2}}, {3, 2, {3, 0}}, {4, 2, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storedBlocks << " blocks stored, " << c.readBlocks << " read");
    CUsbSoundChannel channel("headset #1", "", PSoundChannel::Recorder, host,
                             Clocks([](audio::AudioBuffer&, int, std::chrono::microseconds) { return false; }));
    ASSERT_TRUE(channel.IsOpen());
    for (std::int16_t n = 1; n <= c.storedBlocks; ++n) {
      const std::vector<std::int16_t> block(kBlock / 2, n);
      thread->DistributeRecordedAudio(block.data(), kBlock);
    }
    std::vector<std::int16_t> expected;
    for (const std::int16_t n : c.heard) expected.insert(expected.end(), kBlock / 2, n);
    std::vector<std::int16_t> got(expected.size(), -1);
    ASSERT_TRUE(channel.Read(got.data(), static_cast<std::size_t>(c.readBlocks * kBlock)));
    EXPECT_EQ(got, expected);
  }
}

// A paced read that finds less than its length waits for the device's next block two blocks' time at most,
// and never longer than the read itself lasts: a block that comes within that is read, for a later one the
// rest of the read is silence.
TEST_F(SoundChannelTest, APacedReadWaitsTwoBlocksForALateBlockAndNoLongerThanItsOwnLength) {
  struct Case {
    int readBlocks;
    int storedBlocks;
    double lateBlocks;  ///< when the next block comes, after the read begins to wait
    bool heard;
  };
  const Case cases[] = {
      {2, 1, 1.5, true},
      {4, 3, 2.5, false},
      {1, 0, 0.5, true},
      {1, 0, 1.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.readBlocks << " blocks read, " << c.storedBlocks << " stored, the next "
                                    << c.lateBlocks << " blocks late");
    const auto lateness = std::chrono::microseconds(static_cast<long long>(c.lateBlocks * 8000));
    const std::vector<std::int16_t> late(kBlock / 2, 99);
    const auto lateBlock = [&](audio::AudioBuffer& ring, int count, std::chrono::microseconds timeout) {
      if (timeout < lateness) return false;
      ring.Write(late.data(), kBlock);
      return ring.GetSize() >= count;
    };
    CUsbSoundChannel channel("headset #1", "", PSoundChannel::Recorder, host, Clocks(lateBlock));
    ASSERT_TRUE(channel.IsOpen());
    std::vector<std::int16_t> expected(static_cast<std::size_t>(c.readBlocks * kBlock / 2), 0);
    for (int n = 0; n < c.storedBlocks; ++n) {
      const std::vector<std::int16_t> block(kBlock / 2, static_cast<std::int16_t>(n + 1));
      thread->DistributeRecordedAudio(block.data(), kBlock);
      std::copy(block.begin(), block.end(), expected.begin() + n * kBlock / 2);
    }
    if (c.heard) std::copy(late.begin(), late.end(), expected.begin() + c.storedBlocks * kBlock / 2);
    std::vector<std::int16_t> got(expected.size(), -1);
    ASSERT_TRUE(channel.Read(got.data(), static_cast<std::size_t>(c.readBlocks * kBlock)));
    EXPECT_EQ(got, expected);
  }
}

// Closing does not wait for a read or a write asleep in its pace, and the call's thread then finds the
// channel closed.
TEST_F(SoundChannelTest, CloseDoesNotWaitForAPacedReadOrWrite) {
  for (const auto direction : {PSoundChannel::Player, PSoundChannel::Recorder}) {
    SCOPED_TRACE(direction == PSoundChannel::Player ? "write" : "read");
    audiotest::GatedTime gated;
    CUsbSoundChannel channel("headset #1", "", direction, host, {&gated, &timers, {}});
    ASSERT_TRUE(channel.IsOpen());
    std::vector<std::int16_t> samples(kBlock / 2, 7);
    auto paced = std::async(std::launch::async, [&] {
      return direction == PSoundChannel::Player ? channel.Write(samples.data(), kBlock)
                                                : channel.Read(samples.data(), kBlock);
    });
    gated.waitUntilSleeping();
    auto closed = std::async(std::launch::async, [&] { return channel.Close(); });
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    gated.open();
    EXPECT_TRUE(closed.get());
    EXPECT_TRUE(paced.get()) << "the frame in hand was done before the close";
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_FALSE(channel.Write(samples.data(), kBlock));
  }
}

// A stall that left the ring two blocks fuller than the reads need: the surplus goes at the first quiet
// stretch after half a second of reads that all found it, never out of loud audio.
TEST_F(SoundChannelTest, SurplusLeftByAStallIsDroppedWhereItIsQuiet) {
  CUsbSoundChannel channel("headset #1", "", PSoundChannel::Recorder, host, Clocks());
  ASSERT_TRUE(channel.IsOpen());
  std::int16_t next = 1000;  // the loud blocks count up, so that a dropped one shows
  const auto deliver = [&](bool quiet) {
    const std::vector<std::int16_t> block(kBlock / 2, quiet ? std::int16_t{5} : next++);
    thread->DistributeRecordedAudio(block.data(), kBlock);
  };
  std::vector<std::int16_t> got(kBlock / 2);
  ASSERT_TRUE(channel.Read(got.data(), kBlock));  // the first read, on an empty ring
  for (int i = 0; i < 3; ++i) deliver(false);
  std::int16_t expected = 1000;
  // A second and a half of loud reads, each finding a read and the two blocks of surplus: all are read in turn.
  for (int i = 0; i < 94; ++i) {
    ASSERT_TRUE(channel.Read(got.data(), kBlock));
    ASSERT_EQ(got.front(), expected++);
    deliver(false);
  }
  EXPECT_EQ(channel.GetRecordBuffer()->GetSize(), 3 * kBlock);
  // Quiet blocks behind the loud ones: the loud ones are all read, then two quiet blocks are dropped.
  for (int i = 0; i < 3; ++i) deliver(true);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(channel.Read(got.data(), kBlock));
    EXPECT_EQ(got.front(), expected++);
  }
  ASSERT_TRUE(channel.Read(got.data(), kBlock));
  EXPECT_EQ(got.front(), 5);
  EXPECT_EQ(channel.GetRecordBuffer()->GetSize(), 0);
}

TEST_F(SoundChannelTest, VolumeRoundsHalvesTowardsZeroAndSaturates) {
  struct Case {
    int percent;
    std::int16_t in;
    std::int16_t out;
  };
  const Case cases[] = {{50, 1234, 1234}, {25, 3, 1},       {25, -5, -2},       {30, 3, 2},
                        {30, -3, -2},     {100, 20000, 32767}, {100, -20000, -32767}};
  for (const auto& c : cases) {
    CUsbSoundChannel channel("headset #1", "", PSoundChannel::Player, host, Clocks());
    channel.SetVolume(c.percent);
    std::vector<std::int16_t> block(kBlock / 2, c.in);
    ASSERT_TRUE(channel.WritePlayData(block.data(), kBlock));
    EXPECT_EQ(Drain(*channel.GetPlayBuffer()).front(), c.out) << c.percent << " " << c.in;
  }
}

TEST_F(SoundChannelTest, DocumentingCopyOnlyTowardsAnotherDevice) {
  {
    CUsbSoundChannel channel("headset #1", "archive", PSoundChannel::Player, host, Clocks());
    auto block = Ramp(kBlock / 2);
    ASSERT_TRUE(channel.WritePlayData(block.data(), kBlock));
    std::vector<std::int16_t> copied(kBlock / 2);
    ASSERT_TRUE(archive->ReadPlayersMix(copied.data(), kBlock));
    EXPECT_EQ(copied, Ramp(kBlock / 2));
  }
  for (const std::string documenting : {"", "headset #1"}) {
    CUsbSoundChannel channel("headset #1", documenting, PSoundChannel::Player, host, Clocks());
    auto block = Ramp(kBlock / 2);
    channel.WritePlayData(block.data(), kBlock);
    std::vector<std::int16_t> copied(kBlock / 2);
    EXPECT_FALSE(archive->ReadPlayersMix(copied.data(), kBlock)) << documenting;
  }
}

class HoldSoundTest : public SoundChannelTest {
protected:
  void Configure(const std::string& file, int period) {
    const foundation::CSoundSignalCfg held(foundation::CSoundSignalCfg::Held);
    store.setString("SoundsParameters", held.GetFileKey(), file);
    store.setInteger("SoundsParameters", held.GetPeriodKey(), period);
  }
  std::vector<std::int16_t> Read(CUsbSoundChannel& channel) {
    std::vector<std::int16_t> got(kBlock / 2, 99);
    EXPECT_TRUE(channel.Read(got.data(), kBlock));
    return got;
  }
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "hold_sound_test";
};

TEST_F(HoldSoundTest, FileSoundPlaysOncePerPeriodInPlaceOfTheDevice) {
  std::filesystem::create_directories(dir);
  const auto file = dir / "held.wav";
  WriteWav(file, Ramp(96));  // one and a half blocks
  Configure(file.string(), 1000);
  CUsbSoundChannel channel("headset #1", "archive", PSoundChannel::Recorder, host, Clocks());
  ASSERT_TRUE(channel.PlayHoldSound(true));
  const std::vector<std::int16_t> speech(kBlock / 2, 500);
  for (int n = 0; n < 4; ++n) thread->DistributeRecordedAudio(speech.data(), kBlock);

  EXPECT_EQ(Read(channel), Ramp(64));
  auto second = Read(channel);
  const auto sound = Ramp(96);
  EXPECT_EQ(std::vector<std::int16_t>(second.begin(), second.begin() + 32),
            std::vector<std::int16_t>(sound.begin() + 64, sound.end()));
  EXPECT_EQ(std::vector<std::int16_t>(second.begin() + 32, second.end()), std::vector<std::int16_t>(32, 0));
  EXPECT_EQ(Read(channel), std::vector<std::int16_t>(64, 0));  // the end: silent until the next tick
  EXPECT_EQ(Read(channel), std::vector<std::int16_t>(64, 0));
  clock.advance(std::chrono::milliseconds(1000));
  timers.settle();
  EXPECT_EQ(Read(channel), Ramp(64));
  // Neither the listening feed nor the documenting copy heard anything while held.
  EXPECT_EQ(channel.GetFirstListeningBuffer()->GetSize(), 0);
  std::vector<std::int16_t> copied(kBlock / 2);
  EXPECT_FALSE(archive->ReadPlayersMix(copied.data(), kBlock));

  ASSERT_TRUE(channel.PlayHoldSound(false));
  thread->DistributeRecordedAudio(speech.data(), kBlock);
  EXPECT_EQ(Read(channel), speech);
}

TEST_F(HoldSoundTest, ToneWithoutAFileAndNothingForAFileThatDoesNotLoad) {
  Configure("", 1000);
  CUsbSoundChannel toned("headset #1", "", PSoundChannel::Recorder, host, Clocks());
  ASSERT_TRUE(toned.PlayHoldSound(true));
  const auto tone = Read(toned);
  EXPECT_NE(tone, std::vector<std::int16_t>(64, 0));

  Configure((dir / "missing.wav").string(), 1000);
  CUsbSoundChannel missing("headset #1", "", PSoundChannel::Recorder, host, Clocks());
  EXPECT_FALSE(missing.PlayHoldSound(true));
  EXPECT_FALSE(missing.IsHoldActive());
}

class SecondDeviceTest : public SoundChannelTest {
protected:
  void SetUp() override {
    SoundChannelTest::SetUp();
    usb::SoundThreadLinks links;
    links.host = &host;
    instructor = std::make_shared<usb::UsbSoundDeviceThread>(nullptr, "instructor", links);
    host.Add(instructor, "instructor");
    host.SetSecondOperatorDevice("instructor");
  }
  std::vector<std::int16_t> Heard(usb::UsbSoundDeviceThread& device, int bytes) {
    std::vector<std::int16_t> got(static_cast<std::size_t>(bytes) / 2);
    device.ReadPlayersMix(got.data(), bytes);
    return got;
  }
  std::shared_ptr<usb::UsbSoundDeviceThread> instructor;
};

// Volume 25 halves a sample and rounds the half towards zero.
std::vector<std::int16_t> Halved(std::vector<std::int16_t> samples) {
  for (auto& sample : samples) sample = static_cast<std::int16_t>(sample / 2);
  return samples;
}

std::vector<std::int16_t> Plus(std::vector<std::int16_t> samples, std::int16_t add, std::size_t count) {
  for (std::size_t i = 0; i < count && i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(samples[i] + add);
  return samples;
}

TEST_F(SecondDeviceTest, WriteMixesTheSecondOperatorInAndGivesThemWhatArrivedUnscaled) {
  struct Case {
    bool documenting;
    int mode;
    bool mixed;
  };
  // A block and a 16-byte tail; the second operator said one block's worth, the rest of the read is silent.
  constexpr int kLength = kBlock + 16;
  const std::vector<std::int16_t> voice(kBlock / 2, 100);
  for (const Case c : {Case{false, 1, true}, Case{true, 1, false}, Case{true, 2, true}}) {
    CUsbSoundChannel channel("headset #1", "archive", PSoundChannel::Player, host, Clocks());
    channel.OpenSecondDeviceChannels();
    channel.SetDocumenting(c.documenting);
    channel.SetDocumentingMode(c.mode);
    channel.SetVolume(25);
    instructor->DistributeRecordedAudio(voice.data(), kBlock);
    auto samples = Ramp(kLength / 2);
    ASSERT_TRUE(channel.Write(samples.data(), kLength));
    const auto played = c.mixed ? Plus(Halved(Ramp(kLength / 2)), 100, kBlock / 2) : Halved(Ramp(kLength / 2));
    EXPECT_EQ(Drain(*channel.GetPlayBuffer()), played) << c.documenting << c.mode;
    EXPECT_EQ(Heard(*archive, kLength), played) << c.documenting << c.mode;
    EXPECT_EQ(Heard(*instructor, kLength), Ramp(kLength / 2)) << c.documenting << c.mode;
  }
  // Muted, the second operator hears silence too.
  CUsbSoundChannel channel("headset #1", "archive", PSoundChannel::Player, host, Clocks());
  channel.OpenSecondDeviceChannels();
  channel.SetMute(true);
  auto samples = Ramp(kBlock / 2);
  ASSERT_TRUE(channel.Write(samples.data(), kBlock));
  EXPECT_EQ(Heard(*instructor, kBlock), std::vector<std::int16_t>(kBlock / 2, 0));
}

TEST_F(SecondDeviceTest, ReadGivesTheSecondOperatorWithTheDeviceMixedInAndTheDeviceToThem) {
  CUsbSoundChannel channel("headset #1", "archive", PSoundChannel::Recorder, host, Clocks());
  channel.OpenSecondDeviceChannels();
  channel.SetVolume(25);
  const std::vector<std::int16_t> voice(kBlock / 2, 100);
  instructor->DistributeRecordedAudio(voice.data(), kBlock);
  const auto spoken = Ramp(kBlock / 2);
  thread->DistributeRecordedAudio(spoken.data(), kBlock);
  std::vector<std::int16_t> got(kBlock / 2);
  ASSERT_TRUE(channel.Read(got.data(), kBlock));
  EXPECT_EQ(got, Plus(Halved(spoken), 100, kBlock / 2));
  EXPECT_EQ(Heard(*instructor, kBlock), Halved(spoken));
  EXPECT_EQ(Heard(*archive, kBlock), got);
}

TEST_F(SecondDeviceTest, PairOnlyForAChannelThatDocumentsElsewhereAndGoesWithClose) {
  struct Case {
    std::string device;
    std::string documenting;
    bool documentingFlag;
    std::string secondOperator;
    bool opened;
  };
  const Case cases[] = {
      {"headset #1", "archive", false, "instructor", true}, {"headset #1", "", false, "instructor", false},
      {"headset #1", "headset #1", false, "instructor", false}, {"instructor", "archive", false, "instructor", false},
      {"headset #1", "archive", true, "instructor", false}, {"headset #1", "archive", false, "", false},
      {"headset #1", "archive", false, "nobody", false},
  };
  for (const auto& c : cases) {
    host.SetSecondOperatorDevice(c.secondOperator);
    CUsbSoundChannel channel(c.device, c.documenting, PSoundChannel::Recorder, host, Clocks());
    channel.SetDocumenting(c.documentingFlag);
    channel.OpenSecondDeviceChannels();
    EXPECT_EQ(instructor->HasPlayers(), c.opened) << c.device << "/" << c.documenting << "/" << c.secondOperator;
  }
  host.SetSecondOperatorDevice("instructor");
  CUsbSoundChannel channel("headset #1", "archive", PSoundChannel::Player, host, Clocks());
  channel.OpenSecondDeviceChannels();
  ASSERT_TRUE(instructor->HasPlayers() && instructor->HasRecordConsumers());
  channel.Close();
  EXPECT_FALSE(instructor->HasPlayers() || instructor->HasRecordConsumers());
  // Once the second operator is gone, the next call closes the pair: their voice is no longer mixed in.
  ASSERT_TRUE(channel.Open("headset #1", "archive", PSoundChannel::Player));
  channel.OpenSecondDeviceChannels();
  host.SetSecondOperatorDevice("");
  channel.OpenSecondDeviceChannels();
  EXPECT_FALSE(instructor->HasPlayers() || instructor->HasRecordConsumers());
}

}  // namespace
