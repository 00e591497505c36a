// platform/trace.h - Leveled diagnostic lines with optional time, thread, level and source prefixes.
//
// Level 0 is always written; levels 1-5 are "1=Fatal only, 2=Errors, 3=Warnings, 4=Info, 5=Debug".
// Lines go to the output stream (the daily log file when one is open), to standard error when console
// echo is on, and to a capture hook that tests install. Safe to call from any thread.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace platform::trace {

// Option bits, as the trace settings name them.
enum Option : unsigned {
  Blocks = 1,
  DateAndTime = 2,
  Timestamp = 4,
  Thread = 8,
  TraceLevel = 16,
  FileAndLine = 32,
  ThreadAddress = 64,
};

void setLevel(int level);
int level();
inline bool enabled(int lineLevel);

void setOptions(unsigned bits);
void clearOptions(unsigned bits);
unsigned options();

/// The stream that receives every line; nullptr detaches it. The caller keeps the stream alive until it
/// is detached or replaced.
void setStream(std::ostream* stream);
void setConsoleEcho(bool on);

/// Receives each finished line (without the newline) after it was written; tests use it to read traces.
using Capture = std::function<void(int level, std::string_view line)>;
void setCapture(Capture capture);

/// Names the calling thread in trace lines.
void setThreadName(std::string_view name);
std::string threadName();

void write(int level, const char* file, int line, std::string_view text);

namespace detail {
// Read without the lock: a stale level only changes which lines are written.
extern std::atomic<int> currentLevel;
}

inline bool enabled(int lineLevel) {
  return lineLevel <= 0 || lineLevel <= detail::currentLevel.load(std::memory_order_relaxed);
}

}  // namespace platform::trace

/// CTRACE(level, "format {}", args...) formats and writes one line when the level is enabled.
#define CTRACE(lvl, ...)                                                                    \
  do {                                                                                      \
    if (::platform::trace::enabled(lvl))                                                    \
      ::platform::trace::write((lvl), __FILE__, __LINE__, ::fmt::format(__VA_ARGS__));      \
  } while (0)
