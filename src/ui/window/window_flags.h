// ui/window/window_flags.h - Changing a window's flags with its dialogs kept over it. New flags make the
// window system create the window anew; a dialog names the window it stands over only when it is shown,
// so the dialogs left open would fall behind the new window (one that stays on top above all).
#pragma once

#include <Qt>

class QWidget;

namespace ui {

/// Gives `window` the flags; one that was shown is shown again with them, and then each of its modeless
/// dialogs that was open is shown again over it. A modal dialog is left alone: hiding it would end it.
void ApplyWindowFlags(QWidget& window, Qt::WindowFlags flags);

}  // namespace ui
