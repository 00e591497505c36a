// ui/window/frame_rights.h - What the operator may do with the main window's frame: everything with the
// right to configure the terminal, only closing with the right to exit it, nothing without either.
#pragma once

namespace ui {

enum class FrameAction { Move, Resize, Minimise, Maximise, Close };

struct FrameRights {
  bool configure = false;
  bool exit = false;
};

/// Whether the frame lets the operator's action through; a close that passes still meets the window's
/// own rule for closing.
bool FrameActionAllowed(FrameRights rights, FrameAction action);

}  // namespace ui
