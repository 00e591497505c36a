// ui/window/command_label.h - A label that fits its command button: the command column's buttons are
// narrow, so a label is broken at its blanks onto lines and, when a word is still too wide, set in a
// smaller font, until all of it shows.
#pragma once

#include <QString>

class QPushButton;

namespace ui {

/// Sets `text` on the button, wrapped and, where needed, in a smaller font so that it fits the button.
void FitCommandLabel(QPushButton& button, const QString& text);

/// Enables the key as `enable` asks, unless it has no name: a key without a name is off and grey, so that
/// it neither looks usable nor does anything.
void EnableNamedKey(QPushButton& key, bool enable);

/// Whether every line of the button's text fits inside the button's face as its font draws it.
bool LabelFits(const QPushButton& button);

}  // namespace ui
