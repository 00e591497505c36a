#include "ui/dialogs/level_bar.h"

#include "ui/dialogs/level_scale.h"

#include <QProgressBar>

namespace ui {

QProgressBar* NewLevelBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setOrientation(Qt::Vertical);
  bar->setRange(0, kLevelBarMax);
  bar->setTextVisible(false);
  bar->setValue(0);  // a fresh bar stands below its range
  return bar;
}

}  // namespace ui
