// ui/dialogs/level_panel_layout.h - Where the controls of a level panel stand for a number of devices:
// four device buttons to a column, the level bar right of the last column, the button column right of
// the bar, and the client area that holds them; with no device only the close button stays.
#pragma once

#include <array>

namespace ui {

struct LayoutRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const LayoutRect&) const = default;
};

struct LevelPanelLayout {
  static constexpr int kDeviceButtons = 16;
  static constexpr int kColumnButtons = 4;  // the first one, up, down, close

  bool barShown = false;
  LayoutRect bar;
  std::array<LayoutRect, kDeviceButtons> deviceButtons{};
  int shownDeviceButtons = 0;  // the first ones are shown
  std::array<LayoutRect, kColumnButtons> columnButtons{};
  bool firstThreeColumnButtonsShown = false;  // the close button is always shown
  int clientWidth = 0;
  int clientHeight = 0;
};

/// The layout for `devices` devices with the bar as wide as `barWidth` before the layout.
LevelPanelLayout LayOutLevelPanel(int devices, int barWidth);

}  // namespace ui
