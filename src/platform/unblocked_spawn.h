// platform/unblocked_spawn.h - Starting another program with no signal blocked. The terminal blocks its stop
// signals in its threads to take them on one thread of its own; a program started from such a thread would
// inherit that mask and never see a SIGTERM.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

struct SpawnOptions {
  bool ownSession = false;       // a session of its own: no signal meant for the terminal's group reaches it
  bool closeInherited = false;   // descriptors above 2 are closed in the child (sockets, locks, files)
};

/// Starts `path` with `argv` (argv[0] included) and the process's environment. 0 and the child's process id in
/// `child`, or the error number.
int SpawnUnblocked(const std::string& path, const std::vector<std::string>& argv, SpawnOptions options, pid_t& child);

}  // namespace platform
