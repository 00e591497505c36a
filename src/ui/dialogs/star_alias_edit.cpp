/*
 * Rewrites alias characters while the operator types. It listens to textEdited, which setText does
 * not emit, so the replacement cannot trigger itself.
 */
#include "ui/dialogs/star_alias_edit.h"

#include "foundation/channel_address.h"

#include <QComboBox>
#include <QLineEdit>

namespace ui {

void ReplaceStarAliasesOnChange(QLineEdit& edit) {
  QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit] {
    std::string text = edit.text().toStdString();
    if (!foundation::ReplaceStarAliases(text)) return;
    // Must be read before setText, which clears the selection and moves the cursor to the end.
    const int caret = edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition();
    edit.setText(QString::fromStdString(text));
    edit.setCursorPosition(caret);
  });
}

// A combo box that is not editable has no line edit and is left alone.
void ReplaceStarAliasesOnChange(QComboBox& box) {
  if (QLineEdit* edit = box.lineEdit()) ReplaceStarAliasesOnChange(*edit);
}

}  // namespace ui
