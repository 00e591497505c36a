// The recording switch (flags of the stations' and the intercom's receive devices) and the playback of the
// recorded file with its stop timer.
#include "call_road_support.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Recording : public ::testing::Test {
protected:
  Recording() {
    dir = fs::temp_directory_path() / ("corvane-recording-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    h.config().setString("InternalCommunicationControl", "Headset1", "headset #1");
    h.config().setInteger("InternalCommunicationControl", "ReciveMode", 0);
    h.endpoint()->telefoneDocumentizeDevice = "phone doc";
  }
  ~Recording() override { fs::remove_all(dir); }

  /// A WAV file of `seconds` of silence.
  std::string Wav(const std::string& name, int rate, int format, int seconds) {
    const fs::path path = dir / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<short> second(static_cast<std::size_t>(rate), 0);
    for (int i = 0; i < seconds && file != nullptr; ++i) sf_write_short(file, second.data(), rate);
    if (file != nullptr) sf_close(file);
    return path.string();
  }
  void Key(std::uint32_t code) {
    const std::uint32_t buttonId = 17;
    h.postRecord(code, buttonId);
    h.sync();
  }
  void Station(const std::string& id, const std::string& speaker) {
    h.config().setString("Radiostations", id, "Station,0,5,10.0.0.9");
    h.config().setString("RadiostationsControl\\" + id, "Speaker", speaker);
    h.config().setInteger("RadiostationsControl\\" + id, "ReciveMode", 2);
  }
  std::size_t Stops() { return OfCode(h.windowRecords(), PLAY_RECORDED_FILE_OFF).size(); }

  fs::path dir;
  EngineHarness h;
};

// The stop time: 60 s of 8 kHz 16-bit samples play 60100 ms; 10 minutes are cut to 300 s plus 100 ms.
TEST_F(Recording, PlaybackStopsAfterTheFilesLengthAtMostFiveMinutes) {
  struct Case {
    int seconds;
    int format;
    std::chrono::milliseconds stop;
  };
  for (const Case& c : {Case{60, SF_FORMAT_PCM_16, 60100ms}, Case{600, SF_FORMAT_PCM_U8, 300100ms}}) {
    SCOPED_TRACE(c.seconds);
    h.usb().recordFileName = Wav("record.wav", 8000, c.format, c.seconds);
    h.clearRecords();
    Key(USER_PLAY_RECORDED_FILE);
    EXPECT_EQ(h.usb().log().count(fmt::format("Usb_PlaySoundFile 50 headset #1 phone doc {}", h.usb().recordFileName)),
              1u);
    EXPECT_EQ(OfCode(h.windowRecords(), PLAY_RECORDED_FILE_ON).size(), 1u);
    h.advance(c.stop - 1ms);
    h.sync();
    EXPECT_EQ(Stops(), 0u);
    h.advance(1ms);
    h.sync();  // the stop the expiry posted
    EXPECT_EQ(Stops(), 1u);
    EXPECT_EQ(h.usb().log().count("StopPlayingFile headset #1 " + h.usb().recordFileName), 1u);
  }
}

// Without a recording, with a file that is no WAV file, or with a rate below 1000 Hz the playback stops at
// once, the started player with it.
TEST_F(Recording, UnplayableRecordingStopsAtOnce) {
  const std::string text = (dir / "text.wav").string();
  std::FILE* f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a wav file", f);
  std::fclose(f);
  for (const std::string& file : {std::string(), text, Wav("slow.wav", 800, SF_FORMAT_PCM_16, 2)}) {
    SCOPED_TRACE(file);
    h.usb().recordFileName = file;
    h.clearRecords();
    Key(USER_PLAY_RECORDED_FILE);
    h.sync();  // the stop the start posted
    EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{PLAY_RECORDED_FILE_ON, PLAY_RECORDED_FILE_OFF}));
    EXPECT_EQ(h.usb().log().count("StopPlayingFile headset #1 " + file), 1u);
    h.advance(400s);
    h.sync();
    EXPECT_EQ(Stops(), 1u);  // no timer was left running
  }
}

// Key 18 stops the playback before its time, and the timer's later expiry does not stop it again.
TEST_F(Recording, StopKeyEndsThePlaybackEarly) {
  h.usb().recordFileName = Wav("record.wav", 8000, SF_FORMAT_PCM_16, 2);
  Key(USER_PLAY_RECORDED_FILE);
  Key(USER_STOP_RECORDED_FILE);
  EXPECT_EQ(Stops(), 1u);
  h.advance(3s);
  h.sync();
  EXPECT_EQ(Stops(), 1u);
}

// Key 15 sets the flags of the stations' receive devices (and of the intercom's during a call); the release
// clears the devices the last press set, so a second press without a release leaves the first list's extras.
TEST_F(Recording, SwitchSetsAndClearsTheRememberedDevices) {
  Station("S1", "speaker 1");
  Station("S2", "");
  Key(USER_RECORDING_ON);
  EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"SetRecording speaker 1 1"}));
  EXPECT_EQ(OfCode(h.windowRecords(), RECORDING_ON).size(), 1u);

  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.config().setString("RadiostationsControl\\S1", "Speaker", "speaker 2");
  h.usb().log().clear();
  Key(USER_RECORDING_ON);
  EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"SetRecording speaker 2 1", "SetRecording headset #1 1"}));

  h.usb().log().clear();
  Key(USER_RECORDING_OFF);
  EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"SetRecording speaker 2 0", "SetRecording headset #1 0"}));
  EXPECT_EQ(OfCode(h.windowRecords(), RECORDING_OFF).size(), 1u);
}

TEST(RecordedFilePlayingTime, NarrowSamplesAreNotPlayed) {
  EXPECT_EQ(CLinkThread::RecordedFilePlayingTimeMs(8000, 4, 1000), -1);
  EXPECT_EQ(CLinkThread::RecordedFilePlayingTimeMs(999, 16, 1000), -1);
  EXPECT_EQ(CLinkThread::RecordedFilePlayingTimeMs(1000, 8, 0), 100);
}

}  // namespace
}  // namespace engine::test
