// ui/window/label_check.h - Whether the window's and the dialogs' texts show whole: every command label,
// page tab, call button caption, dialog control and list row is measured with the font it is drawn in
// against the room it is drawn in.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace ui {

/// The texts under `window` that do not fit where they are drawn, each as "kind: text"; empty when all fit.
std::vector<std::string> CutLabels(const QWidget& window);

/// The visible texts under `dialog` that do not fit where they are drawn, each as "kind: text"; empty when
/// all fit. A push button's lines are measured inside its face, as the window's command labels are; labels,
/// other buttons and group boxes against the room their style asks for, a drop-down list against the room
/// its longest item asks for, a list header's sections against the room their titles ask for, and a list's
/// rows, line by line, against their column's width.
std::vector<std::string> TextsNotWhole(const QWidget& dialog);

}  // namespace ui
