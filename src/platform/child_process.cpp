#include "platform/child_process.h"

#include "platform/trace.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kOutputLimit = 4096;

class SpawnActions {
public:
  SpawnActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
  ~SpawnActions() {
    if (m_ok) posix_spawn_file_actions_destroy(&m_actions);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  /// Standard input from /dev/null, standard output into `outputFd`, every other descriptor closed.
  bool prepare(int outputFd) {
    return m_ok && posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&m_actions, outputFd, 1) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) == 0;
  }
  const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
  posix_spawn_file_actions_t m_actions{};
  bool m_ok = false;
};

/// Reads what is waiting on the non-blocking pipe; false once it reached its end.
bool ReadAvailable(int fd, std::string& output) {
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      if (output.size() < kOutputLimit)
        output.append(buffer, std::min(static_cast<std::size_t>(got), kOutputLimit - output.size()));
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

int ReapBlocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ProgramRun run;
  if (argv.empty() || argv.front().empty()) return run;

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    CTRACE(1, "RunProgram {}: no pipe: {}", argv.front(), std::strerror(errno));
    return run;
  }
  UniqueFd readEnd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);

  SpawnActions actions;
  if (!actions.prepare(writeEnd.get())) {
    CTRACE(1, "RunProgram {}: spawn actions refused", argv.front());
    return run;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args.front(), actions.get(), nullptr, args.data(), environ);
  writeEnd.reset();
  if (spawned != 0) {
    CTRACE(1, "RunProgram {}: not started: {}", argv.front(), std::strerror(spawned));
    return run;
  }

  // The process descriptor wakes the wait when the child ends; without one (an old kernel) the wait
  // looks at the child every 10 ms. The pipe delivers the output meanwhile.
  const UniqueFd processFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::string output;
  bool pipeOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.outcome = ProgramRun::Outcome::Finished;
      run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (done < 0 && errno != EINTR) {
      // Reaped elsewhere (SIGCHLD ignored): it has ended, its status is lost.
      run.outcome = ProgramRun::Outcome::Finished;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ReapBlocking(pid);
      run.outcome = ProgramRun::Outcome::TimedOut;
      break;
    }
    pollfd fds[2] = {{processFd.get(), POLLIN, 0}, {pipeOpen ? readEnd.get() : -1, POLLIN, 0}};
    const int timeout = processFd ? static_cast<int>(left.count()) : std::min(static_cast<int>(left.count()), 10);
    if (::poll(fds, 2, timeout) > 0 && pipeOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0)
      pipeOpen = ReadAvailable(readEnd.get(), output);
  }
  // What the program wrote before it ended is in the pipe; a child of its own may keep the pipe open,
  // so only what is there now is read.
  if (pipeOpen) ReadAvailable(readEnd.get(), output);
  std::string line = output.substr(0, output.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  run.firstLine = std::move(line);
  return run;
}

}  // namespace platform
