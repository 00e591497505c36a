/*
 * Checks how tones, sound samples and play requests become blocks written to a playback channel.
 * All tests but the last run a player against an in-memory sink that keeps every write as a
 * separate block and every request for playing time as a byte count, so timing is checked by
 * arithmetic instead of by waiting. The figures rest on 8000 16-bit samples a second: a block of
 * 64 samples is 128 bytes and lasts 8 ms. The last test sends requests through a real device
 * monitor driven by a manual clock.
 */
#include "usb/channel_playback.h"
#include "usb/usb_device_monitor.h"
#include "usb/usb_play_requests.h"

#include "audio/my_sound.h"
#include "audio/sound_file.h"
#include "foundation/globals.h"
#include "scripted_usb_driver.h"
#include "support/goertzel.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <numeric>

namespace usb {
namespace {

using namespace std::chrono_literals;

// Records every write in order; can abort the playback after a number of writes.
struct RecordingSink final : PlaybackSink {
  bool IsOpen() const override { return open; }
  bool HasPlayBuffer() const override { return playBuffer; }
  // The length arrives in bytes, two to a sample. Each call becomes its own entry, so tests can
  // check block boundaries as well as content.
  void WriteSamples(const std::int16_t* samples, int bytes) override {
    writes.emplace_back(samples, samples + bytes / 2);
    // The flag goes up inside the write that reaches the limit, and later writes are still
    // recorded, which shows what a player sends after an abort. Zero means no abort. Nothing
    // lowers the flag again, so each case needs a fresh sink.
    if (abortAfter > 0 && static_cast<int>(writes.size()) >= abortAfter)
      aborted = true;
  }
  int WrittenBytes(std::size_t from = 0) const {
    int total = 0;
    for (std::size_t i = from; i < writes.size(); ++i)
      total += static_cast<int>(writes[i].size() * 2);
    return total;
  }
  // Takes the half-open range of writes from `from` up to but not including `to`, cut at the last
  // write.
  std::vector<std::int16_t> Joined(std::size_t from, std::size_t to) const {
    std::vector<std::int16_t> all;
    for (std::size_t i = from; i < to && i < writes.size(); ++i)
      all.insert(all.end(), writes[i].begin(), writes[i].end());
    return all;
  }
  // An empty block counts as silent too.
  static bool IsSilent(const std::vector<std::int16_t>& block) {
    return std::all_of(block.begin(), block.end(), [](std::int16_t s) { return s == 0; });
  }

  bool open = true;
  bool playBuffer = true;
  int abortAfter = 0;
  std::atomic<bool> aborted{false};
  std::vector<std::vector<std::int16_t>> writes;
  std::vector<int> paced;  // bytes of playing time asked for, call by call

  // The result points into this sink, so the sink must outlive every player that uses it.
  PlaybackControl Control(double volume = 1.0) {
    return {volume, &aborted, [this](int bytes) { paced.push_back(bytes); }};
  }
  // At 16 bytes a millisecond. The sum is divided, not each call, so partial blocks lose nothing:
  // 12 * 128 + 64 = 1600 bytes give 100 ms.
  int PacedMs() const { return std::accumulate(paced.begin(), paced.end(), 0) / 16; }
};

// A 100 ms tone is 1600 bytes: twelve blocks and a 64-byte tail, paced to 100 ms.
TEST(TonePlaybackTest, OneToneIsTwelveBlocksAndATailPacedToItsDuration) {
  RecordingSink sink;
  // The values are duration, three frequencies, pause and pulses. The 50 ms pause must have no
  // effect here because pulses is 0.
  PlayToneSequence(sink, {100, 1000, 0, 0, 50, 0}, sink.Control());
  ASSERT_EQ(sink.writes.size(), 13u);
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ(sink.writes[i].size(), 64u);
  EXPECT_EQ(sink.writes[12].size(), 32u);
  EXPECT_EQ(sink.PacedMs(), 100) << "pulses 0: no pause";
  const auto tone = sink.Joined(0, 13);
  EXPECT_GT(testsupport::goertzelPower(tone, 0, 800, 1000), 100 * testsupport::goertzelPower(tone, 0, 800, 700));
}

TEST(TonePlaybackTest, NothingPlaysWithoutBothFirstFrequenciesOrAnOpenChannel) {
  RecordingSink sink;
  // Only the third frequency is set, which is not enough to start a tone.
  PlayToneSequence(sink, {100, 0, 0, 425, 100, 2}, sink.Control());
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_TRUE(sink.paced.empty());
  sink.open = false;
  // This tone has its first frequency, so the closed channel alone keeps it silent.
  PlayToneSequence(sink, {100, 425, 0, 0, 100, 2}, sink.Control());
  PlayWaveSamples(sink, std::vector<std::int16_t>(800, 5), sink.Control());
  EXPECT_TRUE(sink.writes.empty());
}

// Tones of 16 ms and pauses of 8 ms: two sounding blocks, then one silent block.
std::string Phases(const RecordingSink& sink) {
  std::string phases;
  for (const auto& block : sink.writes) {
    const char c = RecordingSink::IsSilent(block) ? 'p' : 'T';
    // A run of equal blocks gives one letter, so T, T, p becomes "Tp".
    if (phases.empty() || phases.back() != c)
      phases += c;
  }
  return phases;
}

TEST(TonePlaybackTest, PulsesGiveTonesAndPausesUntilAborted) {
  struct Case {
    int pulses;
    int abortAfter;
    const char* phases;
    std::size_t writes;
  };
  // Each pulse writes three blocks, the closing pause included. With -1 the abort at write 20 ends
  // six full pulses (18 blocks) and two blocks of the seventh tone.
  const Case cases[] = {{0, 0, "T", 2}, {1, 0, "Tp", 3}, {2, 0, "TpTp", 6}, {-1, 20, "TpTpTpTpTpTp", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pulses);
    RecordingSink sink;
    sink.abortAfter = c.abortAfter;
    PlayToneSequence(sink, {16, 600, 0, 0, 8, c.pulses}, sink.Control());
    EXPECT_EQ(sink.writes.size(), c.writes);
    // Only the prefix is compared, since the aborted case ends in one more "T" than listed.
    EXPECT_EQ(Phases(sink).substr(0, std::string(c.phases).size()), c.phases);
  }
}

TEST(TonePlaybackTest, ADurationOfMinusOnePlaysTheToneUntilStopped) {
  RecordingSink sink;
  sink.abortAfter = 500;
  PlayToneSequence(sink, {-1, 1000, 0, 0, 0, 0}, sink.Control());
  EXPECT_EQ(sink.writes.size(), 500u);
  EXPECT_FALSE(RecordingSink::IsSilent(sink.writes.back()));
}

TEST(TonePlaybackTest, ThirdFrequencyAlternatesWithTheFirst) {
  RecordingSink sink;
  PlayToneSequence(sink, {64, 500, 0, 1500, 8, 3}, sink.Control());  // 8 blocks a tone, 1 a pause
  ASSERT_EQ(sink.writes.size(), 27u);
  // Eight tone blocks and one pause block make a stride of nine.
  const std::size_t starts[] = {0, 9, 18};
  const double expected[] = {500, 1500, 500};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto tone = sink.Joined(starts[i], starts[i] + 8);
    const double other = expected[i] == 500 ? 1500 : 500;
    EXPECT_GT(testsupport::goertzelPower(tone, 0, tone.size(), expected[i]),
              100 * testsupport::goertzelPower(tone, 0, tone.size(), other));
  }
}

// Lead-in and lead-out of six blocks each; a sound shorter than a block goes in one piece and one block of time.
TEST(WavePlaybackTest, ShortSoundIsOnePieceBetweenLeadInAndLeadOut) {
  RecordingSink sink;
  PlayWaveSamples(sink, std::vector<std::int16_t>(50, 7), sink.Control());
  ASSERT_EQ(sink.writes.size(), 13u);
  // Index 6 follows the six lead-in blocks; the piece keeps its 50 samples and is not padded to
  // 64.
  EXPECT_EQ(sink.writes[6], std::vector<std::int16_t>(50, 7));
  EXPECT_EQ(sink.PacedMs(), 13 * 8);
  EXPECT_TRUE(RecordingSink::IsSilent(sink.Joined(0, 6)));
  EXPECT_TRUE(RecordingSink::IsSilent(sink.Joined(7, 13)));
}

TEST(WavePlaybackTest, VolumeScalesSamplesSaturating) {
  const std::vector<std::int16_t> sound{1000, -1000, 20000, -20000, 3};
  struct Case {
    double factor;
    std::vector<std::int16_t> expected;
  };
  // 20000 * 2.0 is clamped to 32767 instead of wrapping, and 3 * 0.5 = 1.5 drops its fraction to
  // 1.
  const Case cases[] = {{2.0, {2000, -2000, 32767, -32768, 6}}, {0.0, {0, 0, 0, 0, 0}}, {0.5, {500, -500, 10000, -10000, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    RecordingSink sink;
    PlayWaveSamples(sink, sound, sink.Control(c.factor));
    ASSERT_EQ(sink.writes.size(), 13u);
    EXPECT_EQ(sink.writes[6], c.expected);
  }
}

TEST(WavePlaybackTest, AbortStopsTheBlocksButKeepsTailAndLeadOut) {
  RecordingSink sink;
  sink.abortAfter = 8;  // six lead-in blocks and two sound blocks
  PlayWaveSamples(sink, std::vector<std::int16_t>(64 * 10 + 5, 9), sink.Control());
  // Eight of the ten full blocks are skipped, while the 5-sample tail and the lead-out still go
  // out after the flag is set.
  ASSERT_EQ(sink.writes.size(), 6u + 2 + 1 + 6);
  EXPECT_EQ(sink.writes[8].size(), 5u);
}

TEST(WavePlaybackTest, WithoutPlayBufferOnlyTheShortSoundIsPaced) {
  RecordingSink sink;
  sink.playBuffer = false;
  // 6400 samples are exactly 100 blocks, so there is no tail.
  PlayWaveSamples(sink, std::vector<std::int16_t>(6400, 9), sink.Control());
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_TRUE(sink.paced.empty());
  PlayWaveSamples(sink, std::vector<std::int16_t>(10, 9), sink.Control());
  // Ten samples are only 20 bytes, yet a whole block of time is asked for.
  EXPECT_EQ(sink.paced, std::vector<int>{128});
}

// A 400 s file plays its first 300 s, both when loaded and when handed over whole.
TEST(WavePlaybackTest, FourHundredSecondFilePlaysThreeHundredSeconds) {
  // The process id keeps parallel test runs from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("corvane-400s-" + std::to_string(::getpid()) + ".wav");
  {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::string error;
    SNDFILE* file = audio::OpenSoundFile(path, SFM_WRITE, info, error);
    ASSERT_NE(file, nullptr) << error;
    const std::vector<short> second(8000, 100);
    for (int s = 0; s < 400; ++s)
      sf_write_short(file, second.data(), static_cast<sf_count_t>(second.size()));
    // Closing completes the WAV header, so it must come before the file is loaded.
    sf_close(file);
  }
  const audio::CMySound sound(path);
  std::filesystem::remove(path);
  RecordingSink loaded;
  PlayWaveSamples(loaded, sound.GetSamples(), loaded.Control());
  // The 12 * 128 bytes taken off are the lead-in and lead-out, which come on top of the 300 s.
  EXPECT_EQ(loaded.WrittenBytes() - 12 * 128, 300 * 16000);

  RecordingSink whole;
  PlayWaveSamples(whole, std::vector<std::int16_t>(400 * 8000, 100), whole.Control());
  EXPECT_EQ(whole.WrittenBytes() - 12 * 128, 300 * 16000);
  EXPECT_EQ(whole.PacedMs(), 300 * 1000 + 12 * 8);
}

// A device that no sound thread carries: the player ends quietly and is gone from the playing list.
TEST(PlayRequestTest, UnknownDeviceEndsThePlayerAndLeavesThePlayingList) {
  // The monitor is declared last and so destroyed first, while the objects it was given still
  // exist.
  usbtest::ScriptedUsbDriver driver;
  DeviceThreadFactory factory;
  foundation::Queue input;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  CUsbDeviceMonitor monitor{driver, factory, &input, MonitorLinks{nullptr, nullptr, &timers, {}, {}}};

  // Both requests are accepted before the monitor runs, although the device is unknown; the
  // failure shows only in the player's end.
  EXPECT_TRUE(Usb_PlaySine(50, "no such device", "", monitor, 100, 425, 0, 0, 100, -1));
  EXPECT_TRUE(Usb_PlaySoundFile(50, "no such device", "", "/nonexistent/ring.wav", monitor));
  monitor.Resume();
  ASSERT_TRUE(monitor.WaitInitialised(10s));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    // The manual clock stands still by itself, so each poll moves it one list period to let the
    // timer fire.
    clock.advance(CUsbDeviceMonitor::kPlayingListPeriod);
    timers.settle();
    return monitor.GetPlayingListSize() == 0;
  }));
  monitor.PlayingListDeleteAll();
}

}  // namespace
}  // namespace usb
