/*
 * Runs a function on its own std::thread, held back until it is resumed or cancelled. Owner and
 * thread share one State: its phase goes from Starting to Suspended, then to Running and Finished,
 * or to Cancelled, and changes under the state's mutex with a notification to waiters. The owner
 * ends by joining the thread or by detaching it, and a detached thread keeps State alive through
 * its own reference. Priority requests address the kernel thread id that the new thread records at
 * its start.
 */
#include "platform/thread.h"

#include "platform/trace.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

struct Thread::State {
  enum class Phase { Starting, Suspended, Running, Cancelled, Finished };
  explicit State(ThreadId id) : mailbox(id) {}
  Mailbox mailbox;
  std::mutex mutex;
  std::condition_variable cv;
  Phase phase = Phase::Starting;
  // Set by resume() ahead of the phase, which the thread changes itself on waking; in between, the
  // phase is still Suspended but isSuspended() is already false.
  bool resumeRequested = false;
  pid_t tid = 0;
  std::shared_ptr<void> keepAlive;
  std::thread thread;
  bool abandoned = false;
};

Thread::Thread(std::string name, std::function<void()> body)
    : m_name(std::move(name)), m_id(detail::allocateThreadId()), m_state(std::make_shared<State>(m_id)) {
  std::shared_ptr<State> state = m_state;
  std::string threadName = m_name;
  const ThreadId id = m_id;
  // The lambda holds copies of the state, name and id and no pointer to the Thread, which may be
  // gone before an abandoned thread ends.
  state->thread = std::thread([state, threadName, id, body = std::move(body)] {
    detail::adoptThreadId(id);
    trace::setThreadName(threadName);
    // Linux allows 15 characters plus the zero and refuses a longer name outright, hence the cut.
    pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
    {
      std::unique_lock lock(state->mutex);
      state->tid = gettid();
      state->phase = State::Phase::Suspended;
      state->cv.notify_all();
      state->cv.wait(lock, [&] { return state->resumeRequested || state->phase == State::Phase::Cancelled; });
      if (state->phase == State::Phase::Cancelled) return;
      state->phase = State::Phase::Running;
    }
    body();
    std::shared_ptr<void> keepAlive;
    {
      std::lock_guard lock(state->mutex);
      state->phase = State::Phase::Finished;
      // Moved out so that the object is released after the unlock: its destructor may destroy the
      // Thread, which locks this same mutex and would deadlock here.
      keepAlive = std::move(state->keepAlive);
      state->mailbox.close();
    }
    state->cv.notify_all();
  });
  std::unique_lock lock(m_state->mutex);
  // Waits until the tid is recorded, so that setPriority() right after construction reaches the
  // new thread; tid 0 would mean the caller.
  m_state->cv.wait(lock, [&] { return m_state->phase != State::Phase::Starting; });
}

Thread::~Thread() {
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->abandoned) return;
    if (m_state->phase == State::Phase::Suspended) m_state->phase = State::Phase::Cancelled;
  }
  m_state->cv.notify_all();
  if (m_state->thread.joinable()) m_state->thread.join();
}

Mailbox& Thread::mailbox() { return m_state->mailbox; }

void Thread::resume() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->resumeRequested = true;
  }
  m_state->cv.notify_all();
}

bool Thread::isSuspended() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->phase == State::Phase::Suspended && !m_state->resumeRequested;
}

bool Thread::cancelIfSuspended() {
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->phase != State::Phase::Suspended || m_state->resumeRequested) return false;
    m_state->phase = State::Phase::Cancelled;
  }
  m_state->cv.notify_all();
  // Joined without the lock, because the cancelled thread must take the mutex again to leave its
  // wait.
  m_state->thread.join();
  m_state->mailbox.close();
  return true;
}

bool Thread::isTerminated() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->phase == State::Phase::Finished || m_state->phase == State::Phase::Cancelled;
}

bool Thread::waitForTermination(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(m_state->mutex);
    // An abandoned thread is detached and cannot be joined, so the answer is false at once, even
    // after its body has returned.
    if (m_state->abandoned) return false;
    const bool ended = m_state->cv.wait_for(lock, timeout, [&] {
      return m_state->phase == State::Phase::Finished || m_state->phase == State::Phase::Cancelled;
    });
    if (!ended) return false;
  }
  if (m_state->thread.joinable()) m_state->thread.join();
  return true;
}

bool Thread::abandon(std::shared_ptr<void> keepAlive) {
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->abandoned) return true;
    // Finished is set under this same mutex, so the thread either finds keepAlive stored when it
    // ends, or is seen here as ended and gets joined.
    if (m_state->phase != State::Phase::Finished && m_state->phase != State::Phase::Cancelled) {
      m_state->keepAlive = std::move(keepAlive);
      m_state->abandoned = true;
      m_state->thread.detach();
      return true;
    }
  }
  if (m_state->thread.joinable()) m_state->thread.join();
  return false;
}

namespace {

bool applyPriority(pid_t tid, const std::string& name, ThreadPriority priority) {
  sched_param param{};
  int policy = SCHED_OTHER;
  int nice = 0;
  switch (priority) {
    case ThreadPriority::Lowest: nice = 19; break;
    case ThreadPriority::Normal: break;
    case ThreadPriority::TimeCritical:
      policy = SCHED_FIFO;
      // On Linux the range is 1 to 99, which gives (1 + 99) / 2 = 50.
      static const int middle = (sched_get_priority_min(SCHED_FIFO) + sched_get_priority_max(SCHED_FIFO)) / 2;
      param.sched_priority = middle;
      break;
  }
  if (sched_setscheduler(tid, policy, &param) != 0) {
    const int error = errno;
    // Where the system allows no real-time scheduling every sound and call thread meets the refusal: the
    // first says so in the daily log at every trace level, the others only at the finest level.
    static std::atomic<bool> realTimeRefused{false};
    // exchange() returns the old value, so a single thread gets the first message. The policy is
    // tested before it, so a refused default policy does not use that message up.
    const bool first = policy == SCHED_FIFO && !realTimeRefused.exchange(true);
    if (first)
      CTRACE(0,
             "Thread {}: real-time priority refused by the system ({}); the sound and call threads run at "
             "normal priority",
             name, std::strerror(error));
    else
      CTRACE(policy != SCHED_FIFO ? 3 : 5, "Thread {}: scheduling policy {} refused: {}", name, policy,
             std::strerror(error));
    return false;
  }
  // Nice values have no effect under SCHED_FIFO, so they are set for the default policy alone.
  if (policy == SCHED_OTHER && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
    CTRACE(3, "Thread {}: nice {} refused: {}", name, nice, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

bool Thread::setPriority(ThreadPriority priority) {
  pid_t tid = 0;
  {
    std::lock_guard lock(m_state->mutex);
    tid = m_state->tid;
  }
  return applyPriority(tid, m_name, priority);
}

bool setCurrentThreadPriority(const std::string& name, ThreadPriority priority) {
  return applyPriority(gettid(), name, priority);
}

}  // namespace platform
