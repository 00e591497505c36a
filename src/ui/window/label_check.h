// ui/window/label_check.h - Whether the window's texts show whole: every command label, page tab and call
// button caption is measured with the font it is drawn in against the room it is drawn in.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace ui {

/// The texts under `window` that do not fit where they are drawn, each as "kind: text"; empty when all fit.
std::vector<std::string> CutLabels(const QWidget& window);

}  // namespace ui
