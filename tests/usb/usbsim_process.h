// Runs the usbsim tool as a child process for a test: commands go to its standard input, its event lines are
// collected from its standard output and can be waited for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace usbtest {

class UsbSimProcess {
public:
  /// Starts `program` with `args`; running() tells whether it started.
  UsbSimProcess(const std::string& program, const std::vector<std::string>& args);
  /// Asks it to quit, waits a while, then ends it with SIGKILL if it is still there.
  ~UsbSimProcess();

  bool running() const { return m_pid > 0; }
  void Send(const std::string& command);
  /// Waits until a line equal to `line` has been printed since the start; false on time-out.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  /// Waits until a line starting with `prefix` appears; returns it, or an empty text on time-out.
  std::string WaitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::string Output() const;

private:
  bool WaitFor(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout,
               std::string* found);
  void ReadLoop();

  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_lines;
  bool m_ended = false;
  std::thread m_reader;
};

}  // namespace usbtest
