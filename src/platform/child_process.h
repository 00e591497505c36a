// platform/child_process.h - Runs an external program from an argument vector (never through a shell),
// reads the first line it writes to standard output and ends it with SIGKILL when it overruns its limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct ProgramRun {
  enum class Outcome {
    NotStarted,  // the program could not be started (not found, not executable, no resources)
    Finished,    // it ended by itself within the limit
    TimedOut,    // it was still running at the limit and was killed
  };
  Outcome outcome = Outcome::NotStarted;
  /// The exit status of a program that ended normally; -1 when it ended by a signal or did not finish.
  int exitStatus = -1;
  /// The first line of its standard output, without the line end (at most 4096 bytes are read).
  std::string firstLine;
};

/// Starts `argv[0]`, found through PATH when it holds no "/", with `argv` as its arguments, the caller's
/// environment and working directory, /dev/null as standard input and no other descriptor inherited.
/// Waits at most `limit` for it to end; a program still running then is killed. The child is always
/// reaped before the call returns. Any thread.
ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace platform
