// app/terminal_window.h - The terminal with its main window: the settings and their flush thread, the
// USB devices and the main window's start-up; it runs until the window closes the process or a SIGINT or
// SIGTERM stops it in order.
#pragma once

namespace app {

/// Runs the terminal's window on the calling thread; returns the process's exit code.
int RunTerminalWindow(int argc, char** argv);

}  // namespace app
