// ui/dialogs/dialog_placement.h - Where a page dialog may stand: inside the main window's rectangle, at
// the position stored for it in the settings.
#pragma once

#include "platform/config_store.h"

#include <optional>
#include <string>

namespace ui {

/// A rectangle in screen pixels; right and bottom lie just outside it.
struct WinRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
  bool operator==(const WinRect&) const = default;
};

/// A requested move of a window: its top-left corner and its size.
struct WindowPos {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  bool operator==(const WindowPos&) const = default;
};

/// Keeps a requested move inside the main window `main`. A request whose four corners lie inside (or an
/// all-zero one) stands and gives false. Otherwise the window keeps its size: one that overlaps `main` is
/// pulled in to the nearest inside position, one wholly outside goes back to the last request
/// (`lastX`, `lastY`); the result is true.
bool ClampToMainWindow(WindowPos& request, const WinRect& main, int lastX, int lastY);

/// Where a dialog about to be shown stands: where it is when it lies wholly inside the main window `main`,
/// pulled in as ClampToMainWindow does when it overlaps it, and centred over it (its top-left corner kept
/// inside) when it lies wholly outside, as it does after the main window was moved away from it.
WindowPos PlaceOverMainWindow(const WindowPos& current, const WinRect& main);
/// A dialog of the size of `current` centred over the main window `main`, its top-left corner inside it.
WindowPos CentreOverMainWindow(const WindowPos& current, const WinRect& main);

/// The position of one dialog in the settings, in the section "\Options\<IDD>". A dialog without a sizing
/// border keeps only its top-left corner.
class StoredWindowPosition {
public:
  StoredWindowPosition(platform::ConfigStore& store, int idd);

  struct Placement {
    int left = 0;
    int top = 0;
    std::optional<int> right;   // with bottom: the whole rectangle was stored
    std::optional<int> bottom;
  };
  /// The stored placement; none unless at least the left and top are stored.
  std::optional<Placement> Load() const;
  void Save(const WinRect& rect, bool sizable);
  const std::string& Section() const { return m_section; }

private:
  platform::ConfigStore& m_store;
  std::string m_section;
};

}  // namespace ui
