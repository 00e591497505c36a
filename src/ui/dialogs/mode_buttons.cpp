/*
 * Carries a choice between the button groups and the two mode numbers: read() takes it from the
 * buttons, show() puts it on them.
 */
#include "ui/dialogs/mode_buttons.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace ui {

void CheckGroupButton(QButtonGroup& group, int id) {
  // An exclusive group cannot show "none" by itself.
  const bool exclusive = group.exclusive();
  group.setExclusive(false);
  for (QAbstractButton* button : group.buttons()) button->setChecked(group.id(button) == id);
  // The former setting is put back rather than true, so a group that was not exclusive stays that
  // way.
  group.setExclusive(exclusive);
}

void ModeButtons::read() {
  receiveMode = receive->checkedId();
  transmitMode = transmit->checkedId();
}

void ModeButtons::show() const {
  CheckGroupButton(*receive, receiveMode);
  CheckGroupButton(*transmit, transmitMode);
}

void ModeButtons::show(int receiving, int transmitting) {
  receiveMode = receiving;
  transmitMode = transmitting;
  show();
}

}  // namespace ui
