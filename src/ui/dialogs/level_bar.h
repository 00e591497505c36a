// ui/dialogs/level_bar.h - The upright bar on which the level and volume dialogs show a level.
#pragma once

class QProgressBar;
class QWidget;

namespace ui {

/// A vertical bar over the level scale, without text, standing below its range until a level is shown.
QProgressBar* NewLevelBar(QWidget* parent);

}  // namespace ui
