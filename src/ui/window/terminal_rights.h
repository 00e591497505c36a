// ui/window/terminal_rights.h - The operator's rights over the terminal's windows, from "Parameters".
#pragma once

#include <atomic>

namespace ui {

/// Closing the main window ends the process.
extern std::atomic<int> g_bTerminalExitEnable;
/// The windows may be moved and resized, and the panels edited.
extern std::atomic<int> g_bTerminalConfigEnable;

}  // namespace ui
