// foundation/message_thread.h - The thread of a message-driven worker (link thread, dispatch thread): created
// suspended, resumed by its owner once its queue is bound, ended by a quit message.
#pragma once

#include "platform/thread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace foundation {

class CMessageThread {
public:
  CMessageThread(const CMessageThread&) = delete;
  CMessageThread& operator=(const CMessageThread&) = delete;

  /// 0 before the thread is created.
  platform::ThreadId ThreadId() const;
  bool SetThreadPriority(platform::ThreadPriority priority);
  void ResumeThread();
  /// Posts the quit message; the thread ends after the record in hand.
  void PostQuit();
  /// True when the thread ended within the time-out (or never existed).
  bool WaitForExit(std::chrono::milliseconds timeout);

protected:
  CMessageThread() = default;
  ~CMessageThread();

  /// Creates the thread suspended, to run `body`.
  void StartSuspended(std::string name, std::function<void()> body);
  /// A running thread gets the quit message and is waited for; a thread never resumed ends without running.
  /// The derived class calls it first in its destructor, while the members `body` uses still exist.
  void StopThread();
  /// The thread's own mailbox; only from inside `body`.
  platform::Mailbox& Mailbox();

private:
  std::unique_ptr<platform::Thread> m_Thread;
};

}  // namespace foundation
