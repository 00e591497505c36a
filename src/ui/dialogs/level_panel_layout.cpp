/*
 * Computes the panel's rectangles by plain arithmetic from left to right: device columns, bar,
 * button column, and from these the client size.
 */
#include "ui/dialogs/level_panel_layout.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int kCellWidth = 100;
constexpr int kCellHeight = 49;
constexpr int kRows = 4;
constexpr int kPanelHeight = kRows * kCellHeight + 16;
constexpr int kGap = 3;
constexpr int kBarWidth = 40;
constexpr int kColumnButtonWidth = 60;
constexpr int kColumnButtonHeight = 48;
constexpr int kColumnButtonPitch = 51;

}  // namespace

LevelPanelLayout LayOutLevelPanel(int devices, int barWidth) {
  LevelPanelLayout layout;
  if (devices <= 0) {
    // The last slot is the close button; the other three keep empty rectangles and their shown
    // flag stays false.
    layout.columnButtons.back() = {kGap, kGap, kColumnButtonWidth - kGap, kColumnButtonHeight - 1};
    layout.clientWidth = kColumnButtonWidth + kGap;
    layout.clientHeight = 53;
    return layout;
  }
  // Up to four devices share the full column height, more get a quarter each. The panel is 4 * 49
  // + 16 = 212 high, so two devices get 208 / 2 - 3 = 101 and five get 208 / 4 - 3 = 49.
  const int height = devices < 5 ? (kPanelHeight - 4) / devices - kGap : (kPanelHeight - 4) / kRows - kGap;
  // Rounds up: four devices make one column, five make two.
  const int columns = (devices - 1) / kRows + 1;
  const int barX = (kCellWidth + kGap) * columns + 4;
  layout.barShown = true;
  layout.bar = {barX, kGap, kBarWidth, kPanelHeight - 6};
  for (int k = 0; k < LevelPanelLayout::kDeviceButtons; ++k)
    layout.deviceButtons[static_cast<std::size_t>(k)] = {(kCellWidth + kGap) * (k / kRows) + 4,
                                                         (height + kGap) * (k % kRows) + 4, kCellWidth, height};
  layout.shownDeviceButtons = std::min(devices, LevelPanelLayout::kDeviceButtons);
  // Goes by the caller's bar width, not kBarWidth. One column and a width of 40 give 103 + 40 + 9
  // = 152.
  const int columnX = (kCellWidth + kGap) * columns + barWidth + 9;
  for (int j = 0; j < LevelPanelLayout::kColumnButtons; ++j)
    layout.columnButtons[static_cast<std::size_t>(j)] = {columnX, 6 + kColumnButtonPitch * j, kColumnButtonWidth,
                                                         kColumnButtonHeight};
  layout.firstThreeColumnButtonsShown = true;
  layout.clientWidth = columnX + kColumnButtonWidth + kGap;
  layout.clientHeight = kPanelHeight + kGap;
  return layout;
}

}  // namespace ui
