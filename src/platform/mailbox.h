// platform/mailbox.h - Per-thread message boxes: post a message to a thread by its id, wait with a
// time-out, peek. They stand in for the operating system's thread messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

/// Identifies a thread for posting; never 0 for a live thread and never reused within the process.
using ThreadId = std::uint32_t;

/// The calling thread's id, assigned on first use (or by platform::Thread before its body runs).
ThreadId currentThreadId();

/// Posted to ask a message loop to end.
inline constexpr std::uint32_t kQuitMessage = 0x0012;

struct ThreadMessage {
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

/// The shared end of a mailbox that posters keep; posting through it fails once the box is closed.
class MailboxRef {
public:
  MailboxRef() = default;
  explicit operator bool() const { return m_box != nullptr; }
  /// False when there is no box or the box was closed (its thread ended).
  bool post(const ThreadMessage& msg) const;
  bool isOpen() const;

  struct Box;  // defined in mailbox.cpp

private:
  friend class Mailbox;
  friend MailboxRef findMailbox(ThreadId id);
  explicit MailboxRef(std::shared_ptr<Box> box) : m_box(std::move(box)) {}
  std::shared_ptr<Box> m_box;
};

/// The receiving end, owned by the thread whose id it is registered under. Posts made while it exists
/// queue in order; when it is closed or destroyed the id is unregistered, queued messages are dropped
/// and later posts to the id fail.
class Mailbox {
public:
  /// Registers a box for `owner`; an id that already has an open box keeps it and this one stays closed.
  explicit Mailbox(ThreadId owner = currentThreadId());
  ~Mailbox();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  ThreadId owner() const { return m_owner; }
  bool isOpen() const { return m_ref.isOpen(); }
  MailboxRef ref() const { return m_ref; }

  bool post(const ThreadMessage& msg) const { return m_ref.post(msg); }
  /// Waits until a message is waiting or the time-out passes; true when one is waiting.
  bool wait(std::chrono::milliseconds timeout) const;
  /// The oldest message, removed when `remove` is set; nothing when the box is empty.
  std::optional<ThreadMessage> peek(bool remove = true) const;
  std::size_t size() const;
  void close();

private:
  ThreadId m_owner;
  MailboxRef m_ref;
};

/// The open box registered for `id`, or an empty reference.
MailboxRef findMailbox(ThreadId id);

/// Posts to the thread's box; false when the id is unknown or its thread ended.
bool postThreadMessage(ThreadId id, const ThreadMessage& msg);

namespace detail {
ThreadId allocateThreadId();
void adoptThreadId(ThreadId id);
}  // namespace detail

}  // namespace platform
