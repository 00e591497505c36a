/*
 * Checks the loading of sounds from WAV files and the recording of PCM blocks into them, using
 * libsndfile directly as the other side in both directions. A sound accepts only 16-bit PCM, mono,
 * 8000 Hz; anything else, or a missing file, leaves it empty. The recorder takes blocks through
 * its receive handler, and its file is read back only after the recorder has been destroyed.
 */
#include "audio/my_sound.h"
#include "audio/pcm_to_wav_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <numeric>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Producer final : audio::FilterProducer {};

class WavFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("corvane-wav-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The count passed on is in samples over all channels, so the 800 samples become 400 frames in
  // the stereo case. A failed assertion ends only this helper, not the calling test.
  void writeWav(const fs::path& path, int format, int channels, int rate, const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }

  fs::path dir;
};

TEST_F(WavFilesTest, SoundLoadsOnlyPcm16Mono8000) {
  std::vector<int16_t> samples(800);
  // A ramp from -400 to 399: each sample differs, so lost, shifted or reordered samples would show
  // up.
  std::iota(samples.begin(), samples.end(), int16_t{-400});
  struct Case {
    const char* name;
    int format, channels, rate;
    bool loaded;
  };
  // Each refused case differs from the accepted one in a single property, so a failure points to
  // the check involved.
  const Case cases[] = {
      {"pcm16 mono 8000", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, true},
      {"a-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000, false},
      {"stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, false},
      {"16000 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path serves each case, and opening it for writing replaces the earlier file.
    const fs::path path = dir / "sound.wav";
    writeWav(path, c.format, c.channels, c.rate, samples);
    const audio::CMySound sound(path);
    if (c.loaded)
      EXPECT_EQ(sound.GetSamples(), samples);
    else
      EXPECT_TRUE(sound.IsEmpty());
  }
  const audio::CMySound missing(dir / "none.wav");
  EXPECT_TRUE(missing.IsEmpty());
  // Loading must not create the file it looks for.
  EXPECT_FALSE(fs::exists(dir / "none.wav"));
}

TEST_F(WavFilesTest, RecorderAppendsEachBlockAndSkipsEmptyOnes) {
  const fs::path path = dir / "rec.wav";
  Producer producer;
  {
    audio::CPcmToWavFile recorder(path, audio::CPcmToWavFile::kPcmFormat);
    ASSERT_TRUE(recorder.IsOpen());
    std::vector<int16_t> block(64);
    for (int16_t n = 0; n < 3; ++n) {
      // Each block is filled with its own number, so the samples read back tell which block they
      // came from.
      std::fill(block.begin(), block.end(), n);
      audio::FilterInfo info{producer, block.data(), 128, 128};
      (*recorder.GetReceiveHandler())(info, 0);
      audio::FilterInfo empty{producer, block.data(), 128, 0};
      (*recorder.GetReceiveHandler())(empty, 0);
    }
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  // The three empty calls add no frames.
  EXPECT_EQ(info.frames, 3 * 64);
  EXPECT_EQ(info.samplerate, 8000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<int16_t> back(3 * 64);
  sf_read_short(file, back.data(), 3 * 64);
  sf_close(file);
  EXPECT_EQ(back[0], 0);
  // Index 64 is the first sample of the second block and index 191 the last of the third, so the
  // blocks follow one another in order.
  EXPECT_EQ(back[64], 1);
  EXPECT_EQ(back[191], 2);
}

TEST_F(WavFilesTest, RecorderRefusesOtherFormatsAndUnwritablePaths) {
  audio::CPcmToWavFile alaw(dir / "a.wav", 6);
  EXPECT_FALSE(alaw.IsOpen());
  // The refusal must leave no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir / "a.wav"));
  // The missing parent directory makes the open fail even though the format is accepted.
  audio::CPcmToWavFile nowhere(dir / "missing" / "b.wav", audio::CPcmToWavFile::kPcmFormat);
  EXPECT_FALSE(nowhere.IsOpen());
  Producer producer;
  std::vector<int16_t> block(64, 5);
  audio::FilterInfo info{producer, block.data(), 128, 128};
  (*nowhere.GetReceiveHandler())(info, 0);  // ignored while closed
}

}  // namespace
