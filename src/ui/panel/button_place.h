// ui/panel/button_place.h - Where a call button may stand on its page: on the page's grid (a button's
// top-left corner at x = 2 * column, y = 4 * row - 2), wholly inside the page and clear of the other
// buttons, so that no button hides part of its caption at the page's edge or takes a neighbour's clicks.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace ui {

struct GridCell {
  int column = 0;
  int row = 1;
  bool operator==(const GridCell&) const = default;
};

/// The rectangle of a button of `size` standing at `cell`.
QRect CellRect(GridCell cell, QSize size);
/// The cell of a button whose top-left corner is at `corner`.
GridCell CellAt(QPoint corner);

/// The cell nearest `cell` at which a button of `size` lies inside a page of `page`: column 0 and row 1 at
/// the least, no further right or down than the page allows. A button larger than the page stays at the
/// least column or row.
GridCell KeptInside(GridCell cell, QSize size, QSize page);

/// Whether `place` covers any of `taken`.
bool CoversAny(const QRect& place, const std::vector<QRect>& taken);

/// The cell nearest `wanted` at which a button of `size` lies inside a page of `page` and covers none of
/// `taken`; none when the page has no such place.
std::optional<GridCell> FreeCellNear(GridCell wanted, QSize size, QSize page, const std::vector<QRect>& taken);

}  // namespace ui
