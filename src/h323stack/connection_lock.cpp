#include "h323stack/connection_lock.h"

#include "h323stack/h323_connection.h"

#include <algorithm>

namespace h323 {

namespace {
// The connection locks the current thread holds, in the order it first took them.
thread_local std::vector<ConnectionMutex*> t_held;
}  // namespace

void ConnectionMutex::lock() { lockDepth(1); }

void ConnectionMutex::lockDepth(unsigned depth) {
  std::unique_lock guard(m_mutex);
  const auto self = std::this_thread::get_id();
  if (m_depth > 0 && m_owner == self) {
    m_depth += depth;
    return;
  }
  m_free.wait(guard, [&] { return m_depth == 0; });
  m_owner = self;
  m_depth = depth;
  t_held.push_back(this);
}

void ConnectionMutex::unlock() {
  std::unique_lock guard(m_mutex);
  if (m_depth == 0 || m_owner != std::this_thread::get_id()) return;
  if (--m_depth > 0) return;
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
