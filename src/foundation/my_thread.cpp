/*
 * Runs a worker loop on its own thread: start hook, handshake, then waits of at most 10 ms and
 * mailbox drains until the stop flag is set, and last the exit hook. The mailbox carries only
 * wake-ups and the quit message, while the records sit in the queue. Stopping sets the flag and
 * posts a quit message, so a waiting pump wakes at once.
 */
#include "foundation/my_thread.h"

#include "foundation/queue_consumer.h"

#include "platform/trace.h"

namespace foundation {

std::atomic<std::uint32_t> g_MyThreadRecordCount{0};

namespace {
// How long the pump waits for a message before it looks at the stop request again.
constexpr std::chrono::milliseconds kPumpPoll{10};
}  // namespace

CMyThread::CMyThread(std::string threadName) : m_thread(std::move(threadName), [this] { Main(); }) {
  // Bound while the thread is still suspended, so the pump does not start on a queue without a
  // target.
  m_queue.SetTarget(m_thread.id(), nullptr, QUEUE_WAKE_LINK);
}

CMyThread::~CMyThread() {
  m_stopRequested.store(true, std::memory_order_release);
  m_thread.mailbox().post({platform::kQuitMessage, 0, 0});
}

void CMyThread::traceLine(std::string_view text) const {
  CTRACE(5, "{}{}\tThreadID=0x{:08X}", text, m_thread.name(), platform::currentThreadId());
}

int CMyThread::Main() {
  // A failed start returns before the signal and skips ExitInstance, so a waiter in
  // WaitInitialised gets false.
  if (!InitInstance()) return 0;
  SignalInitialised();
  do {
    if (WaitForMessages(kPumpPoll)) PumpMessages();
  } while (!IsStopRequested());
  return ExitInstance();
}

bool CMyThread::InitInstance() {
  traceLine("Start thread:");
  return true;
}

int CMyThread::ExitInstance() {
  traceLine("Exit thread:");
  return 1;
}

bool CMyThread::OnLinkMessage(LINK_MSG&) { return true; }

void CMyThread::PumpMessages() {
  // The drain goes on past a quit message, so wake-ups queued behind it still deliver their
  // records.
  while (const auto msg = m_thread.mailbox().peek()) {
    if (msg->message == platform::kQuitMessage) {
      m_stopRequested.store(true, std::memory_order_release);
    } else if (msg->message == QUEUE_WAKE_LINK && !m_queue.IsEmpty()) {
      ConsumeOne(m_queue, kLinkLines, &g_MyThreadRecordCount, [this](LINK_MSG& record) { OnLinkMessage(record); });
    }
  }
}

void CMyThread::ResumeDetached() {
  m_thread.resume();
  m_thread.abandon(shared_from_this());
}

void CMyThread::Stop(std::chrono::milliseconds timeout) {
  m_stopRequested.store(true, std::memory_order_release);
  // A thread waiting for its own end would block itself, so here only the flag is set.
  if (platform::currentThreadId() == m_thread.id()) return;
  m_thread.mailbox().post({platform::kQuitMessage, 0, 0});
  if (m_thread.cancelIfSuspended() || m_thread.waitForTermination(timeout)) {
    traceLine("Thread stopped:");
    return;
  }
  traceLine("Thread Terminate:");
  // The lock gives null when no shared_ptr owns the object, and then there is nothing to keep
  // alive.
  if (std::shared_ptr<CMyThread> self = weak_from_this().lock()) {
    if (m_thread.abandon(std::move(self))) return;
  } else {
    CTRACE(2, "{} did not stop in {} ms; its owner will wait for it", m_thread.name(), timeout.count());
  }
}

bool CMyThread::WaitInitialised(std::chrono::milliseconds timeout) {
  m_initialised.wait(timeout);
  if (m_thread.cancelIfSuspended() || !m_initialised.isSet()) {
    traceLine("Thread initialization terminate (TIMEOUT):");
    return false;
  }
  traceLine("Thread initialized:");
  return true;
}

void CMyThread::SetThreadPriority(int priority) {
  // The two ranges cannot overlap: -1 and 14 stay Normal, -2 gives Lowest, 15 gives TimeCritical.
  platform::ThreadPriority level = platform::ThreadPriority::Normal;
  if (priority <= -2) level = platform::ThreadPriority::Lowest;
  if (priority >= 15) level = platform::ThreadPriority::TimeCritical;
  m_thread.setPriority(level);
}

}  // namespace foundation
