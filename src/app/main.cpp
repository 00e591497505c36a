// The terminal program: traces to the console and runs until SIGINT or SIGTERM.
#include "app/terminal_process.h"

#include "platform/trace.h"

int main() {
  namespace trace = platform::trace;
  trace::setConsoleEcho(true);
  trace::setLevel(4);
  trace::setOptions(trace::Thread | trace::TraceLevel);
  trace::setThreadName("main");
  return app::RunTerminal();
}
