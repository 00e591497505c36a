// ui/panel/button_face.cpp - The face colour table.
#include "ui/panel/button_face.h"

#include "ui/panel/blink_mode.h"

namespace ui {

namespace {

// Red is the low byte: kOrange, 0x0683FE, is red FE, green 83 and blue 06.
constexpr std::uint32_t kGrey = 0x8C8C8C;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kYellow = 0x00FFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kDarkGreen = 0x003F00;
constexpr std::uint32_t kOrange = 0x0683FE;
constexpr std::uint32_t kBusyGreen = 0x068300;
constexpr std::uint32_t kLightCyan = 0xFFFF80;
constexpr std::uint32_t kPurple = 0x8040C4;
constexpr std::uint32_t kPurpleText = 0xD93326;

// States without a case here, such as 4, 7 and 9, give an empty face: no fill and the default
// caption colour.
FaceColours steady(std::uint32_t state, std::uint32_t type, std::uint32_t bkColor, bool microphoneMode) {
  switch (state) {
    case 0: return {kGrey, kWhite};
    case 1: {
      // Type 4 looks the same in state 1 as in state 0, whatever its own colour; the hatch is
      // added to either face.
      FaceColours face = type == 4 ? FaceColours{kGrey, kWhite} : FaceColours{bkColor, kBlack};
      face.hatch = microphoneMode;
      return face;
    }
    case 2: return {kGreen, kBlack};
    // In microphone mode only the cross is drawn over the frame's face, and the button's own
    // colour is not used.
    case 3: return microphoneMode ? FaceColours{std::nullopt, std::nullopt, true} : FaceColours{bkColor, kBlack};
    case 5: return {kBlue, kRed};
    case 6: return {kOrange, kBlack};
    case 8: return {kLightCyan, kBlack};
    case 10: return {kPurple, kPurpleText};
    default: return {};
  }
}

// States 8 and 10 have their steady colours here, so they blink only because the off phase drops
// the fill.
FaceColours onPhase(std::uint32_t state, std::uint32_t bkColor) {
  switch (state) {
    case 2:
    case 4:
    case 9: return {kYellow, kRed};
    case 3:
    case 7: return {kDarkGreen, kGreen};
    case 5: return {kBlue, kYellow};
    case 6: return {kBusyGreen, kRed};
    case 8: return {kLightCyan, kBlack};
    case 10: return {kPurple, kPurpleText};
    default: return {std::nullopt, bkColor};
  }
}

FaceColours offPhase(std::uint32_t state, std::uint32_t bkColor) {
  // State 2 alone keeps a fill in the off phase and so alternates between yellow and green. The
  // other states show the bare frame with the caption in the button's own colour.
  if (state == 2) return {kGreen, kBlack};
  return {std::nullopt, bkColor};
}

}  // namespace

BlinkPhase PhaseOf(std::uint32_t mode, std::uint32_t blinkPhase) {
  if (!IsBlinking(mode)) return BlinkPhase::Steady;
  // A count of 0, as set when a button joins the blink list, shows the off phase until the first
  // step.
  return (blinkPhase & 1) ? BlinkPhase::On : BlinkPhase::Off;
}

FaceColours FaceColoursOf(std::uint32_t state, BlinkPhase phase, std::uint32_t type, std::uint32_t bkColor,
                          bool microphoneMode) {
  switch (phase) {
    case BlinkPhase::Steady: return steady(state, type, bkColor, microphoneMode);
    case BlinkPhase::On: return onPhase(state, bkColor);
    case BlinkPhase::Off: return offPhase(state, bkColor);
  }
  return {};
}

}  // namespace ui
