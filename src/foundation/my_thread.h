// foundation/my_thread.h - Base of the terminal's worker threads: start and exit hooks, a message pump
// that hands the records of the thread's own queue to OnLinkMessage one per wake-up, a cooperative stop
// and a start-up handshake, both with time-outs.
//
// A thread is created suspended; the subclass constructor or the creator resumes it. Stop it before
// destroying it (subclasses stop in their own destructor, since the pump calls their overrides). Own
// workers through std::shared_ptr: a worker that does not stop in time is then left to finish with its
// object kept alive; a worker owned otherwise is waited for by its destructor. Nothing is ever killed.
#pragma once

#include "foundation/queue.h"

#include "platform/event.h"
#include "platform/thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace foundation {

/// Records taken by the pumps of all CMyThread threads, for the "CNT:" field of their trace lines.
extern std::atomic<std::uint32_t> g_MyThreadRecordCount;

class CMyThread : public std::enable_shared_from_this<CMyThread> {
public:
  static constexpr std::chrono::milliseconds kWaitForever{0x7FFFFFFF};

  explicit CMyThread(std::string threadName);
  virtual ~CMyThread();
  CMyThread(const CMyThread&) = delete;
  CMyThread& operator=(const CMyThread&) = delete;

  void Resume() { m_thread.resume(); }
  /// Resumes a thread that nobody stops or waits for: it keeps its own object (which must be owned through
  /// std::shared_ptr) until its body returns.
  void ResumeDetached();
  /// Asks the thread to stop and waits up to `timeout` for it to end ("Thread stopped:"). A thread that
  /// is still running then is traced ("Thread Terminate:") and left to finish by itself. A thread that
  /// was never resumed ends without running. Called on the thread itself, it only asks.
  void Stop(std::chrono::milliseconds timeout = kWaitForever);
  /// Waits up to `timeout` for InitInstance to succeed. A thread still suspended then is ended without
  /// running; false unless the thread finished its start-up.
  bool WaitInitialised(std::chrono::milliseconds timeout = kWaitForever);
  /// Applies a Windows-style priority number: -2 and below run at the lowest priority, 15 and above
  /// time-critical, the rest normal. A refused request is traced.
  virtual void SetThreadPriority(int priority);

  Queue& GetQueue() { return m_queue; }
  platform::ThreadId GetThreadId() const { return m_thread.id(); }
  const std::string& GetThreadName() const { return m_thread.name(); }
  bool IsTerminated() const { return m_thread.isTerminated(); }

protected:
  /// The thread body: InitInstance, the pump loop until a stop request, ExitInstance.
  virtual int Main();
  /// Start hook on the new thread; overrides do their set-up and end by calling this one.
  virtual bool InitInstance();
  /// Exit hook on the thread; its result is the thread's exit code.
  virtual int ExitInstance();
  /// Handles one record of the thread's queue; the base ignores it.
  virtual bool OnLinkMessage(LINK_MSG& msg);

  // For subclasses with loops of their own.
  void SignalInitialised() { m_initialised.set(); }
  bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
  /// Waits up to `timeout` for a thread message; true when one is waiting.
  bool WaitForMessages(std::chrono::milliseconds timeout) { return m_thread.mailbox().wait(timeout); }
  /// Takes the oldest waiting thread message without waiting; nothing when none waits.
  std::optional<platform::ThreadMessage> TakeThreadMessage() { return m_thread.mailbox().peek(); }
  /// Takes every waiting thread message: the quit message requests the stop, each QUEUE_WAKE_LINK takes
  /// one record of the queue (when there is one), others are ignored.
  void PumpMessages();

private:
  void traceLine(std::string_view text) const;

  platform::Event m_initialised;
  std::atomic<bool> m_stopRequested{false};
  Queue m_queue;
  platform::Thread m_thread;  // last: its body uses the members above
};

}  // namespace foundation
