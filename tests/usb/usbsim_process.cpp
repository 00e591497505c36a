/*
 * Runs a program as a child with pipes on its standard input and output, so that a test can drive
 * it line by line. A reader thread cuts the output into lines and stores them in a list guarded by
 * a mutex; the waiting calls sleep on a condition variable and search that list. The destructor
 * stops the child first, then joins the reader.
 */
#include "usbsim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace usbtest {

UsbSimProcess::UsbSimProcess(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The simulator dies with the test process: a test that ends abruptly (a sanitizer stop, a crash) must not
  // leave it running with the test runner's output still open.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl, and then no signal would ever come; a
    // changed parent id shows it.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid > 0) m_pid = pid;
  ::close(in[0]);
  ::close(out[1]);
  m_stdin = in[1];
  m_stdout = out[0];
  // The reader starts even if fork failed: with the child's ends closed it meets end of file at
  // once and sets m_ended, so later waits do not sit out their timeout.
  m_reader = std::thread([this] { ReadLoop(); });
}

UsbSimProcess::~UsbSimProcess() {
  if (m_pid > 0) {
    Send("quit");
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        break;
      }
      // A pause of at most 20 ms between two polls, which new output can cut short.
      std::unique_lock lock(m_mutex);
      m_cv.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  if (m_stdin >= 0) ::close(m_stdin);
  // The join comes before m_stdout is closed, because the reader still uses that descriptor until
  // it sees end of file.
  if (m_reader.joinable()) m_reader.join();
  if (m_stdout >= 0) ::close(m_stdout);
}

void UsbSimProcess::Send(const std::string& command) {
  const std::string line = command + "\n";
  std::size_t done = 0;
  while (m_stdin >= 0 && done < line.size()) {
    const ssize_t n = ::write(m_stdin, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void UsbSimProcess::ReadLoop() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::lock_guard lock(m_mutex);
    // A read can stop in the middle of a line; the rest stays in `pending` until its newline
    // arrives.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      m_lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    m_cv.notify_all();
  }
  std::lock_guard lock(m_mutex);
  m_ended = true;
  m_cv.notify_all();
}

bool UsbSimProcess::WaitFor(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout,
                            std::string* found) {
  std::unique_lock lock(m_mutex);
  // `checked` is kept across wake-ups, so a line is tested once per call, and starting at 0 takes
  // in lines printed before the call.
  std::size_t checked = 0;
  bool matched = false;
  m_cv.wait_for(lock, timeout, [&] {
    for (; checked < m_lines.size() && !matched; ++checked)
      if (match(m_lines[checked])) {
        *found = m_lines[checked];
        matched = true;
      }
    return matched || m_ended;
  });
  return matched;
}

bool UsbSimProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  std::string found;
  return WaitFor([&](const std::string& l) { return l == line; }, timeout, &found);
}

std::string UsbSimProcess::WaitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout) {
  std::string found;
  WaitFor([&](const std::string& l) { return l.starts_with(prefix); }, timeout, &found);
  return found;
}

std::string UsbSimProcess::Output() const {
  std::lock_guard lock(m_mutex);
  std::string all;
  for (const auto& l : m_lines) all += l + "\n";
  return all;
}

}  // namespace usbtest
