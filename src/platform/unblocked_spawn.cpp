/*
 * Starts a program with an empty signal mask and the caller's environment, and returns 0 or the
 * error number itself, not through errno.
 */
#include "platform/unblocked_spawn.h"

#include <csignal>
#include <spawn.h>

extern char** environ;

namespace platform {

int SpawnUnblocked(const std::string& path, const std::vector<std::string>& argv, SpawnOptions options, pid_t& child) {
  // posix_spawn() wants writable char pointers; these point into the copies, which must stay
  // unchanged until the call.
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& argument : copies) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return error;
  sigset_t noSignals;
  sigemptyset(&noSignals);
  // A child inherits the calling thread's mask, so signals blocked here would stay blocked there.
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | (options.ownSession ? POSIX_SPAWN_SETSID : 0));
  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  // Starts at 3, so standard input, output and error stay open.
  if (error == 0 && options.closeInherited) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (error == 0) error = ::posix_spawn(&child, path.c_str(), &actions, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace platform
