// engine/one_shot_timers.cpp - The engine's one-shot timers by id.
#include "engine/one_shot_timers.h"

#include "foundation/queue.h"
#include "platform/trace.h"

namespace engine {

COneShotTimers::COneShotTimers(platform::TimerService& timers, foundation::Queue& linkQueue)
    : m_Timers(timers), m_LinkQueue(linkQueue) {}

std::uint64_t COneShotTimers::AddOneShotTimer(std::unique_ptr<CMyTimer> timer, std::chrono::milliseconds after) {
  // The lock is held across both Start and emplace. Even if the timer expires at once, its posted
  // record cannot be matched too early, because Take waits on the same mutex until the entry is
  // filed.
  std::lock_guard lock(m_OneShotMutex);
  const std::uint64_t id = m_NextTimerId++;
  const LinkTimerNotifier notifier = timer->notifier();
  // The callback captures the queue pointer, notifier and id by value and never touches the timer
  // object or m_OneShotMutex.
  timer->Start(m_Timers, after, [queue = &m_LinkQueue, notifier, id](platform::Timer&) {
    const LINK_TIMER_MSG expiry{static_cast<std::uint32_t>(notifier), 0, id};
    queue->Post(LINK_TIMER_EXPIRED, sizeof expiry, &expiry);
  });
  m_OneShotTimers.emplace(id, std::move(timer));
  return id;
}

std::unique_ptr<CMyTimer> COneShotTimers::Take(std::uint64_t timerId, LinkTimerNotifier notifier) {
  std::lock_guard lock(m_OneShotMutex);
  const auto it = m_OneShotTimers.find(timerId);
  // On a notifier mismatch the entry stays in the table, still armed or awaiting its own expiry.
  if (it == m_OneShotTimers.end() || it->second->notifier() != notifier) return nullptr;
  std::unique_ptr<CMyTimer> timer = std::move(it->second);
  m_OneShotTimers.erase(it);
  return timer;
}

void COneShotTimers::DeleteExternalLineTimers() {
  std::lock_guard lock(m_OneShotMutex);
  for (auto it = m_OneShotTimers.begin(); it != m_OneShotTimers.end();) {
    if (it->second->notifier() != LinkTimerNotifier::OnExternalLineFreeTimeout) {
      ++it;
      continue;
    }
    it->second->Stop();
    CTRACE(5, "Delete External Line Timer\t{}", it->second->GetName());
    // erase returns the following element, so the loop advances without using the invalidated
    // iterator.
    it = m_OneShotTimers.erase(it);
  }
}

void COneShotTimers::Clear() {
  std::lock_guard lock(m_OneShotMutex);
  m_OneShotTimers.clear();
}

}  // namespace engine
