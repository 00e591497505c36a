#include "h323stack/connection_lock.h"

#include "h323stack/h323_connection.h"

#include <algorithm>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_CONNECTION_LOCK_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_CONNECTION_LOCK_ANNOTATED 1
#endif
#endif

#ifdef CORVANE_CONNECTION_LOCK_ANNOTATED
#include <sanitizer/tsan_interface.h>
#endif

namespace h323 {

namespace {
// The connection locks the current thread holds, in the order it first took them.
thread_local std::vector<ConnectionMutex*> t_held;

// The thread sanitizer is told when a connection lock is taken and let go (not its recursive steps), so that
// its deadlock detector sees the order in which threads lock calls. The sanitizer keeps state at the address
// it is given, so that is a byte of its own that nothing else touches. The internal mutex is never held
// while the sanitizer is told of a take, so it adds no edge of its own.
#ifdef CORVANE_CONNECTION_LOCK_ANNOTATED
void annotateCreate(char* tag) { __tsan_mutex_create(tag, 0); }
void annotateDestroy(char* tag) { __tsan_mutex_destroy(tag, 0); }
void annotateBeforeLock(char* tag) { __tsan_mutex_pre_lock(tag, 0); }
void annotateLocked(char* tag) { __tsan_mutex_post_lock(tag, 0, 0); }
void annotateUnlocked(char* tag) {
  __tsan_mutex_pre_unlock(tag, 0);
  __tsan_mutex_post_unlock(tag, 0);
}
#else
void annotateCreate(char*) {}
void annotateDestroy(char*) {}
void annotateBeforeLock(char*) {}
void annotateLocked(char*) {}
void annotateUnlocked(char*) {}
#endif
}  // namespace

ConnectionMutex::ConnectionMutex() { annotateCreate(&m_sanitizerTag); }

ConnectionMutex::~ConnectionMutex() { annotateDestroy(&m_sanitizerTag); }

void ConnectionMutex::lock() { lockDepth(1); }

void ConnectionMutex::lockDepth(unsigned depth) {
  const auto self = std::this_thread::get_id();
  {
    std::lock_guard guard(m_mutex);
    if (m_depth > 0 && m_owner == self) {
      m_depth += depth;
      return;
    }
  }
  // Only this thread could make itself the owner in between: the lock is not ours, and we wait for it.
  annotateBeforeLock(&m_sanitizerTag);
  {
    std::unique_lock guard(m_mutex);
    m_free.wait(guard, [&] { return m_depth == 0; });
    m_owner = self;
    m_depth = depth;
  }
  t_held.push_back(this);
  annotateLocked(&m_sanitizerTag);
}

void ConnectionMutex::unlock() {
  std::unique_lock guard(m_mutex);
  if (m_depth == 0 || m_owner != std::this_thread::get_id()) return;
  if (--m_depth > 0) return;
  annotateUnlocked(&m_sanitizerTag);
  m_owner = {};
  t_held.erase(std::remove(t_held.begin(), t_held.end(), this), t_held.end());
  guard.unlock();
  m_free.notify_one();
}

bool ConnectionMutex::heldByCurrentThread() const {
  std::lock_guard guard(m_mutex);
  return m_depth > 0 && m_owner == std::this_thread::get_id();
}

std::vector<ConnectionMutex::Held> ConnectionMutex::ReleaseAll() {
  std::vector<Held> held;
  const std::vector<ConnectionMutex*> mutexes = t_held;
  for (ConnectionMutex* mutex : mutexes) {
    std::unique_lock guard(mutex->m_mutex);
    annotateUnlocked(&mutex->m_sanitizerTag);
    held.push_back({mutex, mutex->m_depth});
    mutex->m_depth = 0;
    mutex->m_owner = {};
    guard.unlock();
    mutex->m_free.notify_one();
  }
  t_held.clear();
  return held;
}

void ConnectionMutex::ReacquireAll(const std::vector<Held>& held) {
  for (const Held& h : held) h.mutex->lockDepth(h.depth);
}

LockedConnection& LockedConnection::operator=(LockedConnection&& other) noexcept {
  if (this != &other) {
    Unlock();
    m_connection = std::move(other.m_connection);
  }
  return *this;
}

void LockedConnection::Unlock() {
  if (m_connection) {
    m_connection->Unlock();
    m_connection.reset();
  }
}

}  // namespace h323
