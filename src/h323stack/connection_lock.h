// h323stack/connection_lock.h - The lock of one call and the locked handle the endpoint's lookups return.
//
// A connection's lock is recursive and remembers its owner, so that a thread that waits for a call to be
// cleaned up (H323EndPoint::ClearCallSynchronous) can give up the connection locks it holds while it
// waits and take them back afterwards; the clean-up it waits for may need them.
//
// Lock order between calls: a call never waits for another call's lock while its own is held. A call's
// signalling thread runs its hooks with the call locked and the endpoint's clean-up thread runs its
// CleanUpOnCallEnd so too; when a step of one call needs another call (the other call of a pair, of a
// transfer or of an intrusion), two such threads taking the two locks in opposite orders would hang each
// other. So the step reads what it needs of its own call first, lets go of its thread's connection locks
// (ConnectionLocksReleased), locks the other call, lets go of it, and only then takes its own back and
// goes on with its own call; the call may have changed meanwhile, as under any other unlocked step.
// One wait keeps the call's own lock: an incoming call still being set up may lock an established call (the
// intruding call's forced release, whose Setup must be handled whole before the established call's answer
// locks it). Nobody waits for such a call with a lock held, so that wait closes no cycle. Taking the lock
// of a call that is being created (MakeCallLocked) is no wait: no other thread knows that call yet. A
// thread of no call (the terminal's link thread) may hold two calls at once, neither of them an incoming
// call being set up: as no call's thread waits for such a pair, it closes no cycle while it is the only one.
// Under the thread sanitizer every connection lock is reported to it as a mutex, so a run in which two
// calls were ever locked in both orders is reported as a lock-order inversion even when no thread hung.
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
  ConnectionMutex();
  ~ConnectionMutex();
  ConnectionMutex(const ConnectionMutex&) = delete;
  ConnectionMutex& operator=(const ConnectionMutex&) = delete;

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
  char m_sanitizerTag = 0;  // where the thread sanitizer keeps this lock's state
};

/// While it lives, the calling thread holds none of the connection locks it held before (see the lock order
/// above); they are taken back, in the same order and depth, when it goes. Locks taken inside its life must
/// be let go before it ends.
class ConnectionLocksReleased {
public:
  ConnectionLocksReleased() : m_held(ConnectionMutex::ReleaseAll()) {}
  ~ConnectionLocksReleased() { ConnectionMutex::ReacquireAll(m_held); }
  ConnectionLocksReleased(const ConnectionLocksReleased&) = delete;
  ConnectionLocksReleased& operator=(const ConnectionLocksReleased&) = delete;

private:
  std::vector<ConnectionMutex::Held> m_held;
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
