// platform/program_starter.h - Starts an external program from an argument vector (never through a shell)
// and lets it run on its own: the caller does not wait for it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

class ProgramStarter {
public:
  virtual ~ProgramStarter() = default;
  /// Starts `argv[0]` with `argv` as its arguments; false when it could not be started.
  virtual bool Start(const std::vector<std::string>& argv) = 0;
};

/// posix_spawn in a session of its own. Only an absolute path to an existing regular, executable file is
/// started, since the path comes from the settings. Children that have ended are reaped at the next start
/// and when the starter goes; a child still running then is left to run. User-interface thread only.
class SpawnProgramStarter final : public ProgramStarter {
public:
  SpawnProgramStarter() = default;
  ~SpawnProgramStarter() override;
  SpawnProgramStarter(const SpawnProgramStarter&) = delete;
  SpawnProgramStarter& operator=(const SpawnProgramStarter&) = delete;

  bool Start(const std::vector<std::string>& argv) override;

private:
  void reapEnded();

  std::vector<pid_t> m_children;
};

}  // namespace platform
