#include "ui/dialogs/level_scale.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kUnityPosition = 50.0;

}  // namespace

int LevelStepUp(int position) { return std::min(position + kLevelStep, kLevelBarMax); }

int LevelStepDown(int position) { return position > kLevelStep ? position - kLevelStep : kLevelStep; }

int GainToLevel(double gain) {
  // A stored value out of the bar's range (or no number at all) is shown at the nearer end.
  if (!(gain > 0.0)) return 0;
  return static_cast<int>(std::min(std::trunc(gain * kUnityPosition), static_cast<double>(kLevelBarMax)));
}

double LevelToGain(int position) { return position / kUnityPosition; }

std::string OutputLevelKey(const std::string& device) { return device + " :output"; }

std::string InputLevelKey(const std::string& device) { return device + " :input"; }

const char* InputLevelSection(const std::string& device) {
  return device.find("line interface") != std::string::npos ? "ChannelParameters" : kSpeechDevicesSection;
}

}  // namespace ui
