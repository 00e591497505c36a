// app/terminal_process.h - The terminal process from its start to an orderly stop on SIGINT or SIGTERM.
#pragma once

#include <functional>

namespace app {

/// Creates the terminal's home directory and traces the start; false, traced, when it cannot be created.
bool OpenHomeDirectory();

/// Blocks SIGINT and SIGTERM for every thread it starts, opens the home directory, runs the registry
/// flush thread and the USB device monitor, and waits for a stop signal. The stop ends the flush thread, which writes every saved
/// change to the files. `started` runs once on the calling thread when everything is up. Returns the
/// process's exit code.
int RunTerminal(const std::function<void()>& started = {});

}  // namespace app
