// h323stack/connection_lock.h - The lock of one call and the locked handle the endpoint's lookups return.
//
// A connection's lock is recursive and remembers its owner, so that a thread that waits for a call to be
// cleaned up (H323EndPoint::ClearCallSynchronous) can give up the connection locks it holds while it
// waits and take them back afterwards; the clean-up it waits for may need them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace h323 {

class H323Connection;

class ConnectionMutex {
public:
  void lock();
  void unlock();
  bool heldByCurrentThread() const;

  /// Releases every connection lock the calling thread holds; ReacquireAll takes them back in the same order
  /// and depth. Used only around a wait that must not hold them.
  struct Held {
    ConnectionMutex* mutex;
    unsigned depth;
  };
  static std::vector<Held> ReleaseAll();
  static void ReacquireAll(const std::vector<Held>& held);

private:
  void lockDepth(unsigned depth);

  mutable std::mutex m_mutex;
  std::condition_variable m_free;
  std::thread::id m_owner;
  unsigned m_depth = 0;
};

/// A connection found or created with a locking operation, held locked until Unlock() or destruction.
class LockedConnection {
public:
  LockedConnection() = default;
  /// Takes over a connection whose lock the calling thread already holds once.
  explicit LockedConnection(std::shared_ptr<H323Connection> connection) : m_connection(std::move(connection)) {}
  LockedConnection(LockedConnection&& other) noexcept = default;
  LockedConnection& operator=(LockedConnection&& other) noexcept;
  ~LockedConnection() { Unlock(); }

  explicit operator bool() const { return m_connection != nullptr; }
  H323Connection* get() const { return m_connection.get(); }
  H323Connection* operator->() const { return m_connection.get(); }
  H323Connection& operator*() const { return *m_connection; }
  template <class T>
  T* as() const {
    return dynamic_cast<T*>(m_connection.get());
  }
  const std::shared_ptr<H323Connection>& shared() const { return m_connection; }

  /// Releases the lock; the handle is empty afterwards.
  void Unlock();

private:
  std::shared_ptr<H323Connection> m_connection;
};

}  // namespace h323
