/*
 * Computes dialog positions on plain integers and keeps them in the settings store, with no widget
 * involved. ClampToMainWindow changes its request only when it returns true. PlaceOverMainWindow
 * uses it for a window that overlaps the main one and falls back to centring for the rest.
 */
#include "ui/dialogs/dialog_placement.h"

#include <algorithm>
#include <climits>

namespace ui {

namespace {

// As the default of the reads it tells a missing key from a stored 0 or a negative coordinate.
constexpr int kNotStored = INT_MAX;

}  // namespace

bool ClampToMainWindow(WindowPos& request, const WinRect& main, int lastX, int lastY) {
  const WindowPos r = request;
  const bool allZero = r.x == 0 && r.y == 0 && r.cx == 0 && r.cy == 0;
  // Right and bottom are exclusive, so in a main window from 0 to 800 a request at x 700 with
  // width 100 has its corner at 800 and counts as not inside; the clamp then gives 700 again and
  // returns true.
  const bool inside = main.Contains(r.x, r.y) && main.Contains(r.x + r.cx, r.y) &&
                      main.Contains(r.x + r.cx, r.y + r.cy) && main.Contains(r.x, r.y + r.cy);
  if (allZero || inside) return false;

  const WinRect cut{std::max(main.left, r.x), std::max(main.top, r.y), std::min(main.right, r.x + r.cx),
                    std::min(main.bottom, r.y + r.cy)};
  if (cut.left < cut.right && cut.top < cut.bottom) {
    request.x = cut.left;
    request.y = cut.top;
    if (!main.Contains(cut.left, cut.top + r.cy)) request.y = main.bottom - r.cy;
    // With main from 0 to 800, x 750 and width 100, the corner at 850 is outside and x becomes
    // 700.
    if (!main.Contains(cut.left + r.cx, cut.top)) request.x = main.right - r.cx;
  } else {
    request.x = lastX;
    request.y = lastY;
  }
  return true;
}

WindowPos PlaceOverMainWindow(const WindowPos& current, const WinRect& main) {
  const bool overlaps = std::max(main.left, current.x) < std::min(main.right, current.x + current.cx) &&
                        std::max(main.top, current.y) < std::min(main.bottom, current.y + current.cy);
  WindowPos placed = current;
  if (overlaps) {
    // The fallback position goes unread here, since an overlapping window takes the pull-in
    // branch.
    ClampToMainWindow(placed, main, current.x, current.y);
    // A dialog larger than the main window keeps its top-left corner inside it.
    placed.x = std::max(main.left, placed.x);
    placed.y = std::max(main.top, placed.y);
    return placed;
  }
  return CentreOverMainWindow(current, main);
}

WindowPos CentreOverMainWindow(const WindowPos& current, const WinRect& main) {
  WindowPos placed = current;
  placed.x = std::max(main.left, main.left + (main.right - main.left - current.cx) / 2);
  placed.y = std::max(main.top, main.top + (main.bottom - main.top - current.cy) / 2);
  return placed;
}

StoredWindowPosition::StoredWindowPosition(platform::ConfigStore& store, int idd)
    : m_store(store), m_section("\\Options\\" + std::to_string(idd)) {}

std::optional<StoredWindowPosition::Placement> StoredWindowPosition::Load() const {
  const int left = m_store.getInteger(m_section, "WindowLeft", kNotStored);
  const int top = m_store.getInteger(m_section, "WindowTop", kNotStored);
  const int bottom = m_store.getInteger(m_section, "WindowBottom", kNotStored);
  const int right = m_store.getInteger(m_section, "WindowRight", kNotStored);
  if (left == kNotStored || top == kNotStored) return std::nullopt;
  Placement placement{left, top, std::nullopt, std::nullopt};
  // One edge alone gives no size, so right and bottom count only as a pair.
  if (right != kNotStored && bottom != kNotStored) {
    placement.right = right;
    placement.bottom = bottom;
  }
  return placement;
}

void StoredWindowPosition::Save(const WinRect& rect, bool sizable) {
  m_store.setInteger(m_section, "WindowLeft", rect.left);
  m_store.setInteger(m_section, "WindowTop", rect.top);
  if (!sizable) return;
  m_store.setInteger(m_section, "WindowBottom", rect.bottom);
  m_store.setInteger(m_section, "WindowRight", rect.right);
}

}  // namespace ui
