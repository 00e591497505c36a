/*
 * Builds trace lines from the selected prefixes and hands each to the stream, standard error and
 * the capture hook. One mutex guards the settings and the output, so lines from different threads
 * do not mix. The level is an atomic outside that state, which lets callers skip a disabled line
 * without locking; the thread name is thread-local and needs no lock.
 */
#include "platform/trace.h"

#include <fmt/chrono.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

namespace platform::trace {

namespace detail {
std::atomic<int> currentLevel{1};
}

namespace {

struct State {
  std::mutex mutex;
  unsigned options = DateAndTime | Timestamp;
  std::ostream* stream = nullptr;
  bool consoleEcho = false;
  Capture capture;
  // Elapsed times count from the first use of state(), which creates this object.
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

State& state() {
  static State s;
  return s;
}

thread_local std::string t_threadName;

std::string formatLine(unsigned opts, int level, const char* file, int line, std::string_view text,
                       std::chrono::steady_clock::time_point start) {
  std::string out;
  if (opts & DateAndTime) {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    out += fmt::format("{:%Y/%m/%d %H:%M:%S}.{:03}\t", local, ms);
  }
  if (opts & Timestamp) {
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Seconds, right-aligned in 10 columns: 12.3456 becomes four spaces and 12.346.
    out += fmt::format("{:10.3f}\t", elapsed);
  }
  if (opts & TraceLevel) out += fmt::format("{}\t", level);
  if (opts & Thread) out += fmt::format("{:<16}\t", t_threadName.empty() ? std::string("thread") : t_threadName);
  if (opts & ThreadAddress) out += fmt::format("{:#x}\t", std::hash<std::thread::id>{}(std::this_thread::get_id()));
  if ((opts & FileAndLine) && file) {
    std::string_view name(file);
    // Keeps what follows the last slash, so src/platform/trace.cpp gives trace.cpp; a name without
    // a slash stays whole.
    if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    out += fmt::format("{}({})\t", name, line);
  }
  out += text;
  return out;
}

}  // namespace

void setLevel(int level) {
  std::lock_guard lock(state().mutex);
  detail::currentLevel = level;
}

int level() { return detail::currentLevel.load(); }

void setOptions(unsigned bits) {
  std::lock_guard lock(state().mutex);
  state().options |= bits;
}

void clearOptions(unsigned bits) {
  std::lock_guard lock(state().mutex);
  state().options &= ~bits;
}

unsigned options() {
  std::lock_guard lock(state().mutex);
  return state().options;
}

void setStream(std::ostream* stream) {
  std::lock_guard lock(state().mutex);
  // Flushed while the caller still keeps the old stream alive. Writers hold the same mutex, so
  // once this returns none of them uses the old stream.
  if (state().stream) state().stream->flush();
  state().stream = stream;
}

void setConsoleEcho(bool on) {
  std::lock_guard lock(state().mutex);
  state().consoleEcho = on;
}

void setCapture(Capture capture) {
  std::lock_guard lock(state().mutex);
  state().capture = std::move(capture);
}

void setThreadName(std::string_view name) { t_threadName = name; }

std::string threadName() { return t_threadName; }

void write(int level, const char* file, int line, std::string_view text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Tested again under the lock that setLevel() takes: a line that passed the caller's test is
  // dropped if the level was lowered meanwhile.
  if (!enabled(level)) return;
  const std::string out = formatLine(s.options, level, file, line, text, s.start);
  if (s.stream) {
    *s.stream << out << '\n';
    // Flushed line by line, so the stream's buffer holds back no trace lines if the process dies.
    s.stream->flush();
  }
  if (s.consoleEcho) std::cerr << out << '\n';
  // Called with the mutex held, so a capture must not trace or change trace settings itself.
  if (s.capture) s.capture(level, out);
}

}  // namespace platform::trace
