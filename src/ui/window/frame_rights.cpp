/*
 * Checks the configure right first, so exit matters only without it.
 */
#include "ui/window/frame_rights.h"

namespace ui {

bool FrameActionAllowed(FrameRights rights, FrameAction action) {
  if (rights.configure) return true;
  return rights.exit && action == FrameAction::Close;
}

}  // namespace ui
