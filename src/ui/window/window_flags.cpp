/*
 * Sets a window's flags and puts back what was on the screen, the window first and its open
 * dialogs after it.
 */
#include "ui/window/window_flags.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace ui {

void ApplyWindowFlags(QWidget& window, Qt::WindowFlags flags) {
  if (window.windowFlags() == flags) return;
  const bool shown = window.isVisible();
  // QPointer turns null when its dialog is destroyed, so one deleted while the windows are being
  // shown again is skipped.
  std::vector<QPointer<QWidget>> open;
  for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow() && child->isVisible() && !child->isModal()) open.emplace_back(child);
  window.setWindowFlags(flags);  // hides the window
  if (!shown) return;
  window.show();
  for (const QPointer<QWidget>& dialog : open) {
    if (dialog.isNull()) continue;
    dialog->hide();
    dialog->show();
  }
}

}  // namespace ui
