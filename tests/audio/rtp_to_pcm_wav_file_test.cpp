/*
 * Feeds RTP payloads to a recorder and reads back the WAV file it leaves, to pin down which
 * packets become samples. The first packet with a payload fixes the type: 8 decodes as A-law, 0 as
 * mu-law, and another type leaves the recorder idle. Tests that read the file put the recorder in
 * an inner scope, because its destructor must finish the file before readBack opens it. The
 * expected samples come from the same codec classes, so these tests check the selection and count
 * of samples rather than the G.711 tables.
 */
#include "audio/g711_codec.h"
#include "audio/rtp_to_pcm_wav_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RtpToPcmWavFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() / ("corvane-rtpwav-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = dir / "call.wav";
  }
  void TearDown() override { fs::remove_all(dir); }

  /// The samples of the recorded file; nothing when it cannot be read as 16-bit mono 8000 Hz.
  std::vector<int16_t> readBack() const {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // The null test comes first because info means nothing after a failed open. A wrong format
    // gives an empty vector too, so the size assertion in the calling test reports both cases.
    if (file == nullptr || info.channels != 1 || info.samplerate != 8000 ||
        info.format != (SF_FORMAT_WAV | SF_FORMAT_PCM_16)) {
      if (file) sf_close(file);
      return {};
    }
    std::vector<int16_t> samples(static_cast<size_t>(info.frames));
    sf_read_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
  }

  fs::path dir, path;
};

/// `count` A-law (or mu-law) codes of one value.
std::vector<uint8_t> Payload(size_t count, uint8_t code) { return std::vector<uint8_t>(count, code); }

TEST_F(RtpToPcmWavFileTest, ALawPacketsAddTheirSamplesAndOtherTypesAreSkipped) {
  const uint8_t first = audio::CMyALawCodec::EncodeSample(1000), second = audio::CMyALawCodec::EncodeSample(-2000);
  {
    audio::CRtpToPcmWavFile recorder(path);
    recorder.ReceivedPacket(8, {});  // empty before anything was recorded: ignored, no type fixed
    EXPECT_FALSE(recorder.IsOpen());
    recorder.ReceivedPacket(8, Payload(160, first));
    recorder.ReceivedPacket(0, Payload(160, second));  // another type than the first
    recorder.ReceivedPacket(8, Payload(160, second));
    recorder.ReceivedPacket(8, {});  // repeats the last block
    EXPECT_TRUE(recorder.IsOpen());
  }
  const std::vector<int16_t> samples = readBack();
  // 160 samples of the first packet, 160 of the third and 160 repeated for the empty one make 480;
  // the type 0 packet adds nothing.
  ASSERT_EQ(samples.size(), 480u);
  const int16_t a = audio::CMyALawCodec::DecodeSample(first), b = audio::CMyALawCodec::DecodeSample(second);
  for (size_t i = 0; i < 160; ++i) ASSERT_EQ(samples[i], a) << i;
  for (size_t i = 160; i < 480; ++i) ASSERT_EQ(samples[i], b) << i;
}

TEST_F(RtpToPcmWavFileTest, MuLawShorterPacketAddsOnlyItsOwnSamples) {
  const uint8_t code = audio::CMyMuLawCodec::EncodeSample(-500);
  {
    audio::CRtpToPcmWavFile recorder(path);
    recorder.ReceivedPacket(0, Payload(160, code));
    recorder.ReceivedPacket(0, Payload(80, code));
    recorder.ReceivedPacket(0, {});  // the last block was 80 samples
  }
  const std::vector<int16_t> samples = readBack();
  // 160 + 80 + 80: the empty packet repeats the length of the latest block, not that of the first.
  ASSERT_EQ(samples.size(), 320u);
  EXPECT_EQ(samples.back(), audio::CMyMuLawCodec::DecodeSample(code));
}

TEST_F(RtpToPcmWavFileTest, FirstPacketOfAnotherPayloadTypeMakesNoFile) {
  for (const unsigned type : {18u, 3u, 4u, 11u, 127u}) {
    SCOPED_TRACE(type);
    {
      audio::CRtpToPcmWavFile recorder(path);
      recorder.ReceivedPacket(type, Payload(33, 0x55));
      recorder.ReceivedPacket(8, Payload(160, 0x55));  // the type stays fixed: the recorder stays idle
      EXPECT_FALSE(recorder.IsOpen());
      EXPECT_EQ(recorder.GetPayloadType(), type);
    }
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(RtpToPcmWavFileTest, UnwritablePathLeavesTheRecorderIdle) {
  // The parent directory is never created, so the file cannot be opened; the second packet shows
  // that a failed open does not upset later calls.
  audio::CRtpToPcmWavFile recorder(dir / "missing" / "call.wav");
  recorder.ReceivedPacket(8, Payload(160, 0x55));
  recorder.ReceivedPacket(8, Payload(160, 0x55));
  EXPECT_FALSE(recorder.IsOpen());
}

}  // namespace
