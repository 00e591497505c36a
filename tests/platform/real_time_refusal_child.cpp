// A process that the system allows no real-time priority: its resource limit for it is zero and, started as
// root, it becomes an ordinary user, so that no privilege lifts the limit. It writes its daily log to the
// file given (opened before that) at the trace level given, asks for real-time priority for three threads
// (its own, as a media thread does, and two started ones) and exits with 0 when each request was refused,
// 1 when its arguments or its log are wrong, 2 when the limit could not be set and 3 when a request was
// granted.
#include "platform/daily_log.h"
#include "platform/thread.h"
#include "platform/trace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  platform::daily_log::DailyLogFile log;
  if (log.open(argv[1]) == platform::daily_log::DailyLogFile::Result::Failed) return 1;
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_RTPRIO, &none) != 0) return 2;
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0 && ::setuid(kNobody) != 0) return 2;
  platform::trace::setLevel(std::atoi(argv[2]));
  bool granted = platform::setCurrentThreadPriority("media", platform::ThreadPriority::TimeCritical);
  for (const char* name : {"sound 1", "sound 2"}) {
    platform::Thread thread(name, [] {});
    granted = thread.setPriority(platform::ThreadPriority::TimeCritical) || granted;
    thread.resume();
    thread.waitForTermination(std::chrono::seconds(10));
  }
  log.close();
  return granted ? 3 : 0;
}
