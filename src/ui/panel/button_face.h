// ui/panel/button_face.h - The colours of a call button's face by display state and blink phase.
#pragma once

#include <cstdint>
#include <optional>

namespace ui {

/// Colours as stored values (0x00BBGGRR). No fill leaves the face as the frame drew it; no text colour
/// leaves the caption in the button text colour.
struct FaceColours {
  std::optional<std::uint32_t> fill;
  std::optional<std::uint32_t> text;
  bool hatch = false;   // a black diagonal cross over the face (microphone mode)
};

enum class BlinkPhase { Steady, On, Off };

/// The phase a button shows: steady without a blink bit, else on for an odd phase count.
BlinkPhase PhaseOf(std::uint32_t mode, std::uint32_t blinkPhase);

/// The face of a button of `type` in `state`, with its own colour `bkColor`.
FaceColours FaceColoursOf(std::uint32_t state, BlinkPhase phase, std::uint32_t type, std::uint32_t bkColor,
                          bool microphoneMode);

}  // namespace ui
