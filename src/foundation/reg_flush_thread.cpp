/*
 * Writes changed settings to disk on a thread of its own, gathering bursts of changes into one
 * write. A store change calls RequestRegistryFlush, which posts a request to the registered
 * thread; handling it starts a timer, and the timer posts the message that makes the thread write.
 * The registered thread pointer is shared between threads and guarded by one mutex. The destructor
 * unregisters first, then stops, then writes one last time.
 */
#include "foundation/reg_flush_thread.h"

#include "platform/config_store.h"
#include "platform/trace.h"

#include <algorithm>
#include <mutex>

namespace foundation {

namespace {

struct FlushTarget {
  std::mutex mutex;
  CRegFlushThread* thread = nullptr;
};

// Never destroyed: a thread abandoned by a stop may still change a setting while the process exits.
FlushTarget& flushTarget() {
  static FlushTarget& target = *new FlushTarget;
  return target;
}

}  // namespace

void FlushConfigStores() {
  platform::settingsStore().flush();
  platform::statisticsStore().flush();
}

CRegFlushThread::CRegFlushThread(platform::TimerService& timers, FlushFunction flush)
    : CMyThread("RegFlusherThread"), m_flush(std::move(flush)), m_clock(timers.clock()),
      m_flushTimer(timers, [this](platform::Timer& timer) { OnFlushRegistry(timer); }) {
  // Started in the body, when the flush function, clock and timer that the message handler uses
  // are already constructed.
  Resume();
  SetThreadPriority(-2);
}

CRegFlushThread::~CRegFlushThread() {
  {
    FlushTarget& target = flushTarget();
    std::lock_guard lock(target.mutex);
    // Another thread object registered in the meantime stays registered. The lock also keeps a
    // requester from posting to this queue once it is going away.
    if (target.thread == this) target.thread = nullptr;
  }
  Stop();
  m_flushTimer.stop();
  // Whatever was saved since the last flush reaches the file before the terminal goes.
  CTRACE(5, "{} save registry to disk on stop", GetThreadName());
  m_flush();
}

bool CRegFlushThread::OnLinkMessage(LINK_MSG& msg) {
  switch (msg.code) {
    case REGISTRY_FLUSH_REQUEST: {
      const platform::Clock::time_point now = m_clock.now();
      if (!m_firstPending) m_firstPending = now;
      // With the first request at 0 s, one at 10 s has 20 s left and waits the full 5 s; one at 27
      // s has 3 s left and waits 3 s. Past 30 s the clamp gives zero, not a negative delay.
      const platform::Clock::duration untilLatest = *m_firstPending + kMaxFlushDelay - now;
      m_flushTimer.startOnce(std::clamp<platform::Clock::duration>(untilLatest, platform::Clock::duration::zero(),
                                                                   kFlushDelay));
      break;
    }
    case REGISTRY_FLUSH:
      // Cleared before writing, so a request queued during the write opens a new 30-second window.
      m_firstPending.reset();
      CTRACE(5, "{} save registry to disk", GetThreadName());
      m_flush();
      break;
    default:
      break;
  }
  return true;
}

void CRegFlushThread::OnFlushRegistry(platform::Timer&) { GetQueue().Post(REGISTRY_FLUSH); }

void SetRegistryFlushThread(CRegFlushThread* thread) {
  platform::setConfigChangeListener(RequestRegistryFlush);
  FlushTarget& target = flushTarget();
  std::lock_guard lock(target.mutex);
  target.thread = thread;
}

void RequestRegistryFlush() {
  FlushTarget& target = flushTarget();
  std::lock_guard lock(target.mutex);
  if (target.thread) target.thread->GetQueue().Post(REGISTRY_FLUSH_REQUEST);
}

}  // namespace foundation
