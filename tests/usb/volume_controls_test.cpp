/*
 * Checks the volume lines and the input volume object against a fake sound card, and against the
 * null and ALSA mixers where no card is needed. Each test builds a mixer, puts one or more lines
 * on it, and compares what the line reports with what the fake card holds, so both directions are
 * covered. Several tests also capture the trace, because a line without a control is told apart
 * from others by its message. Two globals collect what the change callbacks report.
 */
#include "usb/alsa_mixer_backend.h"
#include "usb/sound_volume.h"
#include "usb/volume_controls.h"

#include "fake_mixer_backend.h"
#include "foundation/trace_capture.h"

#include <gtest/gtest.h>

namespace usb {
namespace {

using testing::FakeMixerBackend;
using testing::MakeTypicalCard;

// `source` serves as the index of both the recording source and the output source, which count
// through different lists.
std::vector<std::unique_ptr<IVolume>> AllFour(const std::shared_ptr<MixerBackend>& mixer, int source) {
  std::vector<std::unique_ptr<IVolume>> lines;
  lines.push_back(std::make_unique<CVolumeOutMaster>(mixer));
  lines.push_back(std::make_unique<CVolumeOutWave>(mixer));
  lines.push_back(std::make_unique<CVolumeInXXX>(mixer, source));
  lines.push_back(std::make_unique<CVolumeOutXXX>(mixer, source));
  return lines;
}

void ExpectNoControl(IVolume& line) {
  EXPECT_FALSE(line.HasVolumeControl());
  EXPECT_EQ(line.GetLevelSteps(), -1);
  EXPECT_EQ(line.GetMinLevel(), -1);
  EXPECT_EQ(line.GetMaxLevel(), -1);
  EXPECT_EQ(line.GetLevel(), -1);
  // The setters have no result to look at; the callers check the trace or the card afterwards
  // where it matters.
  line.SetLevel(100);
  line.EnableLine();
  line.DisableLine();
  line.SetChangeCallback([](int, int) {}, 1);
}

// Without a card every line reports no control, ignores every setter and traces nothing at all.
TEST(VolumeControlsTest, NullMixerGivesSilentLinesWithoutControl) {
  foundation::testing::TraceCapture trace;
  for (auto& line : AllFour(MakeNullMixer(), 0))
    ExpectNoControl(*line);
  // A null pointer has to behave just like the null mixer.
  for (auto& line : AllFour(nullptr, 0))
    ExpectNoControl(*line);
  EXPECT_TRUE(trace.lines().empty());
}

// The ALSA back end fails cleanly for a card that does not exist; the machine's own mixer opens as whatever
// back end fits (the null one where there is no card) and the lines work on it without crashing.
TEST(VolumeControlsTest, AlsaBackEndFailsCleanlyWithoutTheCard) {
  int error = 0;
  EXPECT_EQ(AlsaMixerBackend::Open("hw:97", error), nullptr);
  EXPECT_LT(error, 0);
  const auto mixer = OpenSoundCardMixer();
  ASSERT_NE(mixer, nullptr);
  if (!mixer->IsPresent()) {
    for (auto& line : AllFour(mixer, 0))
      ExpectNoControl(*line);
  }
}

TEST(VolumeControlsTest, LevelsAreReadAndSetWithinTheControlsBounds) {
  const auto mixer = MakeTypicalCard();
  // The maximum is put below the 30000 the card holds, so that reading a level outside the bounds
  // can be told from setting one.
  mixer->At("Master", MixerSide::Playback).max = 1000;
  foundation::testing::TraceCapture trace;
  CVolumeOutMaster master(mixer);
  ASSERT_TRUE(master.HasVolumeControl());
  EXPECT_EQ(master.GetMinLevel(), 0);
  EXPECT_EQ(master.GetMaxLevel(), 1000);
  EXPECT_EQ(master.GetLevel(), 30000);  // what the card holds, whatever the bounds

  master.SetLevel(1000);
  EXPECT_EQ(master.GetLevel(), 1000);
  const auto linesBefore = trace.lines().size();
  // One above the maximum is dropped: the write count stays at 1, from the call with 1000, and no
  // trace line is added.
  master.SetLevel(1001);
  EXPECT_EQ(master.GetLevel(), 1000);
  EXPECT_EQ(mixer->volumeWrites, 1);
  EXPECT_EQ(trace.lines().size(), linesBefore);
}

TEST(VolumeControlsTest, MissingOrDisabledElementsLeaveTheLineWithoutControl) {
  auto mixer = std::make_shared<FakeMixerBackend>();
  // The card has no Master element at all, while PCM is present but disabled, so the two lines
  // lose their control for different reasons and trace different messages.
  mixer->Add({"PCM", {true, true, 0, 255, 10, true}, {}, false});
  foundation::testing::TraceCapture trace;
  CVolumeOutMaster master(mixer);
  CVolumeOutWave wave(mixer);
  EXPECT_FALSE(master.HasVolumeControl());
  EXPECT_FALSE(wave.HasVolumeControl());
  EXPECT_EQ(trace.count(".MasterOutputVolume: FAILURE: Could not get Speakers Destionation Line"), 1u);
  EXPECT_EQ(trace.count(".WaveOutputVolume: WARNING: The Volume Control is disabled."), 1u);
}

// Disabling the monitoring line of the microphone mutes it; enabling lets it through again.
TEST(VolumeControlsTest, MonitoringLineDisableMutesTheSourceOnTheOutput) {
  const auto mixer = MakeTypicalCard();
  foundation::testing::TraceCapture trace;
  CVolumeOutXXX monitoring(mixer, 2);  // output sources: PCM, Line, Mic
  ASSERT_TRUE(monitoring.HasVolumeControl());
  int microphone = -1;
  ASSERT_TRUE(monitoring.GetMicrophoneSource(microphone));
  EXPECT_EQ(microphone, 2);

  monitoring.DisableLine();
  EXPECT_FALSE(mixer->At("Mic", MixerSide::Playback).switchOn);
  // The neighbouring source must stay audible: disabling works on the switch of source 2 alone.
  EXPECT_TRUE(mixer->At("Line", MixerSide::Playback).switchOn);
  EXPECT_EQ(trace.count(".MasterOutputVolume: Disabling Line: Speakers Line control \"Mic Playback Switch\""), 1u);
  monitoring.EnableLine();
  EXPECT_TRUE(mixer->At("Mic", MixerSide::Playback).switchOn);
}

// Enabling a recording source selects it as the only source recorded; the level is its capture volume.
TEST(VolumeControlsTest, InputEnableSelectsOnlyTheChosenSource) {
  const auto mixer = MakeTypicalCard();
  // Line is switched on first, so that selecting Mic has something to switch off.
  mixer->At("Line", MixerSide::Capture).switchOn = true;
  CVolumeInXXX input(mixer, 1);  // recording sources: Line, Mic
  ASSERT_TRUE(input.HasVolumeControl());
  input.EnableLine();
  EXPECT_TRUE(mixer->At("Mic", MixerSide::Capture).switchOn);
  EXPECT_FALSE(mixer->At("Line", MixerSide::Capture).switchOn);
  input.SetLevel(4000);
  EXPECT_EQ(mixer->At("Mic", MixerSide::Capture).volume, 4000);
  // Capture and playback volumes of one element are separate; setting the first must leave the
  // second at its old 30000.
  EXPECT_EQ(mixer->At("Mic", MixerSide::Playback).volume, 30000);

  std::vector<std::string> seen;
  // Stopping early still counts as success, whereas a missing callback below gives false.
  EXPECT_TRUE(CVolumeInXXX::EnumerateInputSources(mixer, [&](int, const std::string& name) {
    seen.push_back(name);
    return false;  // stop after the first
  }));
  EXPECT_EQ(seen, std::vector<std::string>{"Line"});
  EXPECT_FALSE(CVolumeInXXX::EnumerateInputSources(mixer, nullptr));
}

TEST(VolumeControlsTest, SourceIndexAtTheSourceCountIsRefused) {
  const auto mixer = MakeTypicalCard();
  foundation::testing::TraceCapture trace;
  // Two recording sources make 0 and 1 valid, three output sources make 0 to 2 valid, so 2 and 3
  // are the first indexes refused.
  CVolumeInXXX input(mixer, 2);
  CVolumeOutXXX output(mixer, 3);
  for (IVolume* line : {static_cast<IVolume*>(&input), static_cast<IVolume*>(&output)})
    ExpectNoControl(*line);
  EXPECT_EQ(trace.count(".InputXxxVolume: FAILURE: Invalid Source Line index passed."), 1u);
  EXPECT_EQ(trace.count(".OutputXxxVolume: FAILURE: Invalid Destination Line index passed."), 1u);
  // ExpectNoControl called EnableLine on the refused input; no source may have been switched on by
  // it.
  EXPECT_TRUE(mixer->At("Line", MixerSide::Capture).switchOn == false);
  int microphone = -1;
  EXPECT_FALSE(input.GetMicrophoneSource(microphone));
}

// What a callback last reported; `calls` tells a repeated report from a single one.
struct Reported {
  int level = -1;
  int userData = 0;
  int calls = 0;
};
// The callbacks capture nothing and leave their results here. The test resets both first, since
// globals would carry over into a repeated run.
Reported g_master;
Reported g_wave;

// Each line hears only the changes of its own control, and only while it lives.
TEST(VolumeControlsTest, ChangeCallbackRunsOnlyForItsOwnControl) {
  const auto mixer = MakeTypicalCard();
  g_master = {};
  g_wave = {};
  {
    CVolumeOutMaster master(mixer);
    CVolumeOutWave wave(mixer);
    master.SetChangeCallback([](int level, int data) { g_master = {level, data, g_master.calls + 1}; }, 7);
    wave.SetChangeCallback([](int level, int data) { g_wave = {level, data, g_wave.calls + 1}; }, 9);

    // Both lines watch the same mixer, so a change of PCM shows whether the master line filters by
    // element.
    mixer->Change("PCM", MixerSide::Playback, 1234);
    EXPECT_EQ(g_master.calls, 0);
    EXPECT_EQ(g_wave.calls, 1);
    EXPECT_EQ(g_wave.level, 1234);
    EXPECT_EQ(g_wave.userData, 9);

    // Nobody listens to Mic, so this change must leave both counts as they are.
    mixer->Change("Mic", MixerSide::Playback, 5);
    mixer->Change("Master", MixerSide::Playback, 4321);
    EXPECT_EQ(g_master.calls, 1);
    EXPECT_EQ(g_master.level, 4321);
    EXPECT_EQ(g_master.userData, 7);
    EXPECT_EQ(g_wave.calls, 1);
  }
  // The lines went out of scope above and must have withdrawn their watches; the change that
  // follows would otherwise call back into destroyed objects.
  EXPECT_EQ(mixer->WatchCount(), 0u);
  mixer->Change("Master", MixerSide::Playback, 1);
  EXPECT_EQ(g_master.calls, 1);
}

// The input volume: set, read back, and followed when the card reports a change.
TEST(SoundVolumeTest, InputVolumeIsSetReadBackAndFollowed) {
  const auto mixer = MakeTypicalCard();
  mixer->At("Mic", MixerSide::Capture).max = 31;
  CSoundVolume input(mixer, 1);  // recording sources: Line, Mic
  ASSERT_TRUE(input.IsAvailable());
  EXPECT_EQ(input.GetMaximalVolume(), 31);
  EXPECT_EQ(input.GetMinimalVolume(), 0);
  int microphone = -1;
  ASSERT_TRUE(input.GetMicrophoneSourceLine(microphone));
  EXPECT_EQ(microphone, 1);

  input.SetVolume(12);
  EXPECT_EQ(input.GetVolume(), 12);
  // 32 is above the maximum of 31, so the 12 set before remains.
  input.SetVolume(32);
  EXPECT_EQ(input.GetVolume(), 12);

  // The followed volume is filled by changes the card reports, not by SetVolume, so it is still -1
  // after the 12 above.
  EXPECT_EQ(input.GetFollowedVolume(), -1);
  mixer->Change("Mic", MixerSide::Capture, 20);
  EXPECT_EQ(input.GetFollowedVolume(), 20);
  mixer->Change("Line", MixerSide::Capture, 3);
  EXPECT_EQ(input.GetFollowedVolume(), 20) << "another source's change";
  input.EnableLine();
  EXPECT_TRUE(mixer->At("Mic", MixerSide::Capture).switchOn);

  CSoundVolume none(MakeNullMixer(), 0);
  EXPECT_FALSE(none.IsAvailable());
  EXPECT_EQ(none.GetVolume(), -1);
  EXPECT_EQ(none.GetVolumeStep(), -1);
}

}  // namespace
}  // namespace usb
