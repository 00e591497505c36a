/*
 * Converts between grid cells and page pixels and looks for cells where a button fits. LastCell
 * gives the bounds used by both KeptInside and FreeCellNear, and CellRect turns each candidate
 * cell into the rectangle checked for overlap. The functions keep no state, so the results depend
 * on the arguments alone.
 */
#include "ui/panel/button_place.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ui {

namespace {

constexpr int kLeastColumn = 0;
constexpr int kLeastRow = 1;

/// The greatest column and row at which a button of `size` still ends inside the page.
GridCell LastCell(QSize size, QSize page) {
  // Solved from 4 * row - 2 + height <= page height: a 50 high button on a 100 high page gets (100
  // - 50 + 2) / 4 = 13, with its top at 50 and its end at 100.
  return {(page.width() - size.width()) / 2, (page.height() - size.height() + 2) / 4};
}

std::int64_t SquaredDistance(GridCell a, GridCell b) {
  // Measured in pixels, so one row counts as much as two columns.
  const std::int64_t dx = 2 * static_cast<std::int64_t>(a.column - b.column);
  const std::int64_t dy = 4 * static_cast<std::int64_t>(a.row - b.row);
  return dx * dx + dy * dy;
}

}  // namespace

QRect CellRect(GridCell cell, QSize size) { return {QPoint(2 * cell.column, 4 * cell.row - 2), size}; }

GridCell CellAt(QPoint corner) { return {corner.x() / 2, (corner.y() + 2) / 4}; }

GridCell KeptInside(GridCell cell, QSize size, QSize page) {
  // For a button larger than the page this may lie below the least cell, so the lower bound is
  // applied last.
  const GridCell last = LastCell(size, page);
  return {std::max(kLeastColumn, std::min(cell.column, last.column)),
          std::max(kLeastRow, std::min(cell.row, last.row))};
}

bool CoversAny(const QRect& place, const std::vector<QRect>& taken) {
  return std::any_of(taken.begin(), taken.end(), [&place](const QRect& other) { return other.intersects(place); });
}

std::optional<GridCell> FreeCellNear(GridCell wanted, QSize size, QSize page, const std::vector<QRect>& taken) {
  const GridCell last = LastCell(size, page);
  std::optional<GridCell> best;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (int row = kLeastRow; row <= last.row; ++row)
    for (int column = kLeastColumn; column <= last.column; ++column) {
      const GridCell cell{column, row};
      const std::int64_t distance = SquaredDistance(cell, wanted);
      // Equal distances keep the first cell found, the upper and then the left one. Testing this
      // first also spares the overlap check.
      if (distance >= bestDistance) continue;
      if (CoversAny(CellRect(cell, size), taken)) continue;
      best = cell;
      bestDistance = distance;
    }
  return best;
}

}  // namespace ui
