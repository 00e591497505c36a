/*
 * Drives the listening mixer block by block with fake devices, channels and a link queue, and
 * checks what reaches the ring, the silent listeners and the recorded WAV file. The mixer's own
 * ticker is off, so each OnTimer call mixes one block, and the flush timer moves only when a test
 * advances the manual clock. Mixed blocks gather in the ring until a flush tick or the closing of
 * the recording writes them to the file. Flush ticks are handled on the mixer's thread, so a test
 * that needs them must call Resume first. A recording that ends by itself or cannot be opened
 * posts its cookie to the link queue, whereas one closed or replaced by the caller posts nothing.
 */
#include "audio/sound_listening_mixer.h"

#include "audio/audio_process.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "support/goertzel.h"
#include "support/wav_samples.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 64 samples of two bytes, which last 8 ms at 8000 Hz.
constexpr int kBlockBytes = 128;
constexpr int kBlockSamples = 64;

// A sound device whose mix filter delivers a constant sample, or the next samples of a tone.
struct FakeSource final : audio::MixSource {
  bool IsFramedMode() const override { return framed; }
  void OnUsbPlaying() override { ++playCycles; }
  int ReadMixedAudio(int16_t* buffer, int bytes) override {
    ++reads;
    // Returning 0 bytes stands for a device that has nothing for this block; the buffer is left
    // unwritten.
    if (!delivers) return 0;
    if (tone) {
      // Each read generates the next block of the 1000 Hz tone. The generator is built with
      // kBlockSamples, so bytes / 2 must not exceed that.
      tone->GenerateTone(1000, 0);
      std::copy_n(tone->GetPointer(), bytes / 2, buffer);
    } else {
      std::fill_n(buffer, bytes / 2, sample);
    }
    return bytes;
  }
  bool framed = true;
  bool delivers = true;
  int16_t sample = 0;
  std::unique_ptr<audio::CAudioProcess> tone;
  int reads = 0;
  int playCycles = 0;
};

// Holds the buffers handed out by AddListener as plain shared pointers, so a test can read them
// and see whether RemoveListener clears them.
struct FakeChannel final : audio::ListeningChannel {
  void SetFirstListeningBuffer(std::shared_ptr<audio::AudioBuffer> b) override { first = std::move(b); }
  void SetSecondListeningBuffer(std::shared_ptr<audio::AudioBuffer> b) override { second = std::move(b); }
  std::shared_ptr<audio::AudioBuffer> GetFirstListeningBuffer() const override { return first; }
  std::shared_ptr<audio::AudioBuffer> GetSecondListeningBuffer() const override { return second; }
  bool IsOpen() const override { return open; }
  std::shared_ptr<audio::AudioBuffer> first, second;
  bool open = true;
};

struct RecordingQueue final : foundation::Queue {
  bool Post(std::uint32_t code, std::uint32_t size, const void* data) override {
    // The mixer's thread may post while the test thread reads the records, so both sides take the
    // lock and taken() returns a copy.
    std::lock_guard lock(mutex);
    uint32_t value = 0;
    // Only a payload of exactly four bytes is copied, as events carry a 32-bit cookie; with
    // another size value stays 0 and the recorded size shows the difference.
    if (size == sizeof value) std::memcpy(&value, data, sizeof value);
    records.push_back({code, size, value});
    return true;
  }
  struct Record {
    uint32_t code, size, value;
  };
  std::vector<Record> taken() {
    std::lock_guard lock(mutex);
    return records;
  }
  std::mutex mutex;
  std::vector<Record> records;
};

class ListeningMixerTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("corvane-mixer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The mixer goes first: it holds pointers to the queue and timers and a callback into this
    // fixture, and an open recording must be closed before its directory is deleted.
    mixer.reset();
    foundation::SetPcmPacketLen(foundation::kDefaultPcmPacketLen);
    fs::remove_all(dir);
  }

  audio::CSoundListeningMixer& makeMixer(bool withSources = true) {
    audio::ListeningMixerLinks links;
    if (withSources)
      links.sources = [this] { return std::make_shared<const audio::MixSourceList>(sources.begin(), sources.end()); };
    links.linkQueue = &linkQueue;
    links.timers = &timers;
    links.recordDirectory = dir;
    // A constant time makes recordings started one after another share the same moment, so their
    // file names cannot differ by time alone.
    links.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 30)); };
    // Without the ticker no block is mixed behind the test's back, and block counts are exact.
    links.runTicker = false;
    mixer = std::make_shared<audio::CSoundListeningMixer>(links);
    return *mixer;
  }
  // May be called after makeMixer, because the sources callback builds its list from this vector
  // when the mixer calls it.
  std::shared_ptr<FakeSource> addSource(int16_t sample) {
    sources.push_back(std::make_shared<FakeSource>());
    sources.back()->sample = sample;
    return sources.back();
  }
  std::vector<fs::path> wavFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    return files;
  }
  // One flush period of mixing, then the flush timer's tick on the test clock, handled by the mixer thread.
  void mixAndFlush(int blocks) {
    for (int i = 0; i < blocks; ++i) mixer->OnTimer();
    clock.advance(audio::CSoundListeningMixer::kFlushPeriod);
    timers.settle();
    // An empty queue alone is not enough, since the tick may have been taken off but not yet
    // handled; the ring size reaching 0 shows that the flush is done.
    ASSERT_TRUE(testsupport::waitUntil([&] { return mixer->GetQueue().IsEmpty() && mixer->GetMixedSize() == 0; }));
  }

  fs::path dir;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  RecordingQueue linkQueue;
  std::vector<std::shared_ptr<FakeSource>> sources;
  // Declared last, so it is also destroyed before the clock, timers and queue it refers to.
  std::shared_ptr<audio::CSoundListeningMixer> mixer;
};

TEST(ListeningMixerPeriod, IsOneBlockInWholeMilliseconds) {
  using std::chrono::milliseconds;
  // 128 bytes are 64 samples, and 64 / 8 samples per millisecond gives 8 ms. Eight bytes last only
  // half a millisecond and are raised to 1.
  EXPECT_EQ(audio::CSoundListeningMixer::BlockPeriod(128), milliseconds(8));
  EXPECT_EQ(audio::CSoundListeningMixer::BlockPeriod(256), milliseconds(16));
  EXPECT_EQ(audio::CSoundListeningMixer::BlockPeriod(8), milliseconds(1)) << "never zero";
}

TEST_F(ListeningMixerTest, SumsDevicesWithSaturationIntoRingAndSilentListeners) {
  auto& m = makeMixer();
  addSource(20000);
  addSource(20000);
  const auto quiet = addSource(5);
  quiet->delivers = false;
  const auto raw = addSource(0);
  raw->framed = false;
  FakeChannel silentOpen, silentClosed, usb;
  silentClosed.open = false;
  m.AddListener(silentOpen, audio::ListenerKind::Null);
  m.AddListener(silentClosed, audio::ListenerKind::Null);
  m.AddListener(usb, audio::ListenerKind::Usb);

  m.OnTimer();
  EXPECT_EQ(raw->playCycles, 1) << "a raw-stream device gets its play cycle from the mixer";
  EXPECT_EQ(m.GetMixedSize(), kBlockBytes);
  std::vector<int16_t> block(kBlockSamples);
  silentOpen.second->Read(block.data(), kBlockBytes);
  // 20000 + 20000 = 40000 does not fit in 16 bits and is clipped to 32767. The raw device adds 0
  // and the quiet one delivers nothing.
  EXPECT_EQ(block, std::vector<int16_t>(kBlockSamples, 32767));
  // The mix goes only into the second buffer of an open silent channel; closed and USB channels
  // have buffers too, but these stay empty.
  EXPECT_EQ(silentOpen.first->GetSize(), 0);
  EXPECT_EQ(silentClosed.second->GetSize(), 0);
  EXPECT_EQ(usb.second->GetSize(), 0);
}

TEST_F(ListeningMixerTest, WithoutDevicesNothingIsMixed) {
  auto& m = makeMixer();
  FakeChannel silent;
  m.AddListener(silent, audio::ListenerKind::Null);
  m.OnTimer();
  EXPECT_EQ(m.GetMixedSize(), 0);
  EXPECT_EQ(silent.second->GetSize(), 0);
}

// Both buffers go with the channel: a silent channel's mix buffer kept would be fed after its channel closed.
TEST_F(ListeningMixerTest, RemovingAListenerTakesBackItsBuffers) {
  auto& m = makeMixer();
  for (const auto kind : {audio::ListenerKind::Usb, audio::ListenerKind::Null}) {
    SCOPED_TRACE(kind == audio::ListenerKind::Usb ? "usb" : "null");
    FakeChannel channel;
    m.AddListener(channel, kind);
    ASSERT_TRUE(channel.first && channel.second);
    // Weak pointers do not keep the buffers alive, so their expiry proves that the mixer dropped
    // its own references as well as the channel's.
    const std::weak_ptr<audio::AudioBuffer> first = channel.first, second = channel.second;
    m.RemoveListener(channel, kind);
    EXPECT_EQ(channel.first, nullptr);
    EXPECT_EQ(channel.second, nullptr);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
  }
}

TEST_F(ListeningMixerTest, RecordingEndsPastThreeHundredSecondsWithItsCookie) {
  auto& m = makeMixer();
  addSource(100);
  m.Resume();
  ASSERT_TRUE(m.WaitInitialised(10s));
  m.StartRecordFile(77);
  ASSERT_TRUE(m.IsRecording());
  int flushes = 0;
  // The cap of 700 flushes, or 350 seconds of sound, ends the loop if the recording never stops.
  while (m.IsRecording() && flushes < 700) {
    // Alternating 62 and 63 blocks gives 125 blocks, or 8000 samples, in two flushes; 602 flushes
    // thus make exactly 301 seconds.
    mixAndFlush(62 + flushes % 2);  // 62.5 blocks of 8 ms in 500 ms
    ++flushes;
  }
  EXPECT_FALSE(m.IsRecording());
  EXPECT_EQ(m.GetRecordingCookie(), 0u);
  const auto events = linkQueue.taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, foundation::LISTENING_MIXER_EVENT);
  EXPECT_EQ(events[0].size, 4u);
  EXPECT_EQ(events[0].value, 77u);

  const auto files = wavFiles();
  ASSERT_EQ(files.size(), 1u) << "the mixer opens no second file";
  SF_INFO info{};
  SNDFILE* file = sf_open(files[0].c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  EXPECT_GE(info.frames, 301 * 8000);
  // One flush adds about half a second, so at most 4000 samples may follow the 301-second mark.
  EXPECT_LT(info.frames, 301 * 8000 + 4000 + 1) << "closed at the first flush past the limit";
  for (int i = 0; i < 10; ++i) m.OnTimer();
  // Two seconds cover several flush periods, so a timer still running would have queued a tick.
  clock.advance(2s);
  timers.settle();
  EXPECT_TRUE(m.GetQueue().IsEmpty()) << "the flush timer stopped with the file";
  EXPECT_EQ(wavFiles().size(), 1u);
}

TEST_F(ListeningMixerTest, NewRecordingClosesTheRunningOneFirst) {
  auto& m = makeMixer();
  addSource(100);
  m.StartRecordFile(1);
  const fs::path first = m.GetRecordFileName();
  for (int i = 0; i < 10; ++i) m.OnTimer();
  m.StartRecordFile(2);
  EXPECT_NE(m.GetRecordFileName(), first) << "recordings begun at one moment keep separate files";
  m.CloseRecordFile();
  SF_INFO info{};
  SNDFILE* file = sf_open(first.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  // The clock never moved, so no flush tick ran; the 640 samples can only have been written by
  // closing the first file.
  EXPECT_EQ(info.frames, 10 * kBlockSamples) << "the ring went into the first file when it was closed";
  EXPECT_TRUE(linkQueue.taken().empty());
}

TEST_F(ListeningMixerTest, UnopenableRecordingEndsAtOnceWithItsCookie) {
  auto& m = makeMixer();
  // With the directory gone the file cannot be created. The event is expected on return from
  // StartRecordFile, since the mixer's thread was never resumed.
  fs::remove_all(dir);
  m.StartRecordFile(9);
  EXPECT_FALSE(m.IsRecording());
  const auto events = linkQueue.taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 9u);
}

TEST_F(ListeningMixerTest, RecordsThePlayedToneAs8000HzMonoPcm16) {
  auto& m = makeMixer();
  const auto source = addSource(0);
  source->tone = std::make_unique<audio::CAudioProcess>(8000, kBlockSamples);
  m.StartRecordFile(5);
  const fs::path path = m.GetRecordFileName();
  for (int i = 0; i < 125; ++i) m.OnTimer();  // one second
  m.CloseRecordFile();

  // An outside tool reads the header independently of the project's own WAV reader. If it is
  // missing the test fails, but the sample checks below still run.
  if (std::system("command -v sndfile-info >/dev/null 2>&1") == 0) {
    const std::string command = "sndfile-info '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) report += line;
    ::pclose(pipe);
    EXPECT_NE(report.find("Sample Rate : 8000"), std::string::npos) << report;
    EXPECT_NE(report.find("Channels    : 1"), std::string::npos) << report;
    EXPECT_NE(report.find("Format      : 0x00010002"), std::string::npos) << "WAV, PCM_16\n" << report;
    EXPECT_NE(report.find("Bit Width     : 16"), std::string::npos) << report;
  } else {
    ADD_FAILURE() << "sndfile-info is missing (package sndfile-programs)";
  }

  const std::vector<int16_t> samples = testsupport::readWavSamples(path);
  // 125 blocks of 64 samples.
  ASSERT_EQ(samples.size(), 8000u);
  const double tone = testsupport::goertzelPower(samples, 0, 8000, 1000);
  // The power at 1400 Hz, where nothing was played, is the reference for noise and distortion.
  const double other = testsupport::goertzelPower(samples, 0, 8000, 1400);
  EXPECT_GT(tone, 1000 * other);
}

}  // namespace
