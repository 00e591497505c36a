// ui/dialogs/star_alias_edit.h - Keeps the operator's "*" aliases out of a text field: after every change
// each ",", "$" and "~" becomes "*", the caret staying where the former selection began.
#pragma once

class QLineEdit;
class QComboBox;

namespace ui {

void ReplaceStarAliasesOnChange(QLineEdit& edit);
/// The same for the edit part of an editable combo box.
void ReplaceStarAliasesOnChange(QComboBox& box);

}  // namespace ui
