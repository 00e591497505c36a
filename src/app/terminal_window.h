// app/terminal_window.h - The terminal with its main window: the settings and their flush thread, the
// USB devices and the main window's start-up; it runs until the window closes the process or a SIGINT or
// SIGTERM stops it in order.
#pragma once

#include <functional>

namespace app {

/// Runs the terminal's window on the calling thread; returns the process's exit code. `started` runs once
/// when the window is open (or, hidden, made). Where no window system answers (no display, say), the
/// process ends with exit code 1 and a trace line saying why.
int RunTerminalWindow(int argc, char** argv, const std::function<void()>& started = {});

}  // namespace app
