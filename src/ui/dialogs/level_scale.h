// ui/dialogs/level_scale.h - The scale of the level dialogs: a bar of 0..100 where 50 is unity gain, its
// ten-step up and down rule, and the settings keys under which the devices' levels are kept.
#pragma once

#include <string>

namespace ui {

inline constexpr int kLevelBarMax = 100;
inline constexpr int kLevelStep = 10;

/// One step up: ten more, never above the bar's end.
int LevelStepUp(int position);
/// One step down: ten less above 10; at 10 or below the bar stands at 10.
int LevelStepDown(int position);
/// The bar position of a stored gain, truncated toward zero and kept on the bar.
int GainToLevel(double gain);
/// The gain of a bar position.
double LevelToGain(int position);

/// "SpeechDevicesParameters", where the play devices' output levels are kept.
inline constexpr const char* kSpeechDevicesSection = "SpeechDevicesParameters";
/// The device's output level key: its name, a blank, ":output".
std::string OutputLevelKey(const std::string& device);
/// The device's input level key: its name, a blank, ":input".
std::string InputLevelKey(const std::string& device);
/// "ChannelParameters" for a line interface, else "SpeechDevicesParameters".
const char* InputLevelSection(const std::string& device);

}  // namespace ui
