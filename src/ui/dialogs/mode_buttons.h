// ui/dialogs/mode_buttons.h - Showing a choice on an exclusive group of buttons, "none" included.
#pragma once

class QButtonGroup;

namespace ui {

/// Checks the button of `id` in the group and unchecks the others; -1 (or an unknown id) checks none.
void CheckGroupButton(QButtonGroup& group, int id);

}  // namespace ui
