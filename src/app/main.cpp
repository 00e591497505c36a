// The terminal program: reads its start flags, passes the start-up guard (a standby copy waits there),
// traces to the console and runs the terminal, with its main window or headless where the program is
// built without the user interface, until SIGINT or SIGTERM; its standby copy starts once it is up.
#include "app/command_line.h"
#include "app/startup_guard.h"
#include "app/terminal_process.h"
#ifdef CORVANE_WITH_GUI
#include "app/terminal_window.h"
#endif

#include "foundation/globals.h"
#include "platform/trace.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  namespace trace = platform::trace;
  trace::setConsoleEcho(true);
  trace::setLevel(4);
  trace::setOptions(trace::Thread | trace::TraceLevel);
  trace::setThreadName("main");

  const app::StartFlags flags = app::ParseCommandLine(app::JoinArguments(argc, argv));
  foundation::g_SetupMode = flags.setupMode ? 1 : 0;
  foundation::g_HiddenMode = flags.hiddenMode ? 1 : 0;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  app::StartupGuard guard(app::GuardLockDirectory(), [&] { return app::StartStandbyCopy(arguments); });
  if (!guard.CheckStartupGuard(flags.setupMode)) return 0;
  // The standby copy starts only once this copy's terminal is up: a copy that cannot start leaves no
  // successor that would take over and fail in turn.
  const auto started = [&guard] { guard.TerminalStarted(); };
#ifdef CORVANE_WITH_GUI
  return app::RunTerminalWindow(argc, argv, started);
#else
  return app::RunTerminal(started);
#endif
}
