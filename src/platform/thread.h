// platform/thread.h - A thread that is created suspended, owns a mailbox under its id, takes priority
// requests and can be left to finish on its own when it does not end in time. Nothing is ever killed.
#pragma once

#include "platform/mailbox.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class ThreadPriority { Lowest, Normal, TimeCritical };

class Thread {
public:
  /// Starts the thread suspended: its mailbox is open and its id known, the body runs after resume().
  Thread(std::string name, std::function<void()> body);
  /// A running thread is waited for; a suspended one is cancelled; an abandoned one is left alone.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  const std::string& name() const { return m_name; }
  ThreadId id() const { return m_id; }
  /// Open from construction until the thread ends (or is cancelled); then posts to id() fail.
  Mailbox& mailbox();

  void resume();
  bool isSuspended() const;
  /// Ends a thread that was never resumed without running its body; false when it already runs or ran.
  bool cancelIfSuspended();
  bool isTerminated() const;
  /// True when the thread ended within the time-out (and is then joined).
  bool waitForTermination(std::chrono::milliseconds timeout);
  /// Gives up on a thread that does not end: it keeps `keepAlive` (the object its body works on) until
  /// its body returns. False when the thread has already ended, in which case it is joined instead.
  bool abandon(std::shared_ptr<void> keepAlive);

  /// Lowest: nice 19; Normal: nice 0, default policy; TimeCritical: SCHED_FIFO. A request the system
  /// refuses (missing privilege) is traced and returns false; the thread runs on as before.
  bool setPriority(ThreadPriority priority);

private:
  struct State;
  std::string m_name;
  ThreadId m_id;
  std::shared_ptr<State> m_state;
};

/// The same request for the calling thread (one not made by Thread); `name` names it in the trace.
bool setCurrentThreadPriority(const std::string& name, ThreadPriority priority);

}  // namespace platform
