/*
 * Gives threads numeric ids and message queues that other threads can post to by id. A Mailbox
 * enters its Box in the registry under its owner's id, and findMailbox() returns a MailboxRef
 * sharing that Box, so a reference stays usable after the Mailbox is gone and its posts are then
 * refused. The registry lock guards the map, and each Box has its own lock for its queue and open
 * flag.
 */
#include "platform/mailbox.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace platform {

struct MailboxRef::Box {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<ThreadMessage> messages;
  bool open = true;
};

namespace {

std::atomic<ThreadId> g_nextThreadId{1};
thread_local ThreadId t_threadId = 0;

struct Registry {
  std::mutex mutex;
  std::unordered_map<ThreadId, std::shared_ptr<MailboxRef::Box>> boxes;
};

// Never destroyed: a thread abandoned by a stop may close its mailbox while the process exits, after
// the static objects are gone.
Registry& registry() {
  static Registry& r = *new Registry;
  return r;
}

}  // namespace

namespace detail {
// Relaxed order is enough because only uniqueness matters. Counting from 1 leaves 0 to mean that a
// thread has no id yet.
ThreadId allocateThreadId() { return g_nextThreadId.fetch_add(1, std::memory_order_relaxed); }
void adoptThreadId(ThreadId id) { t_threadId = id; }
}  // namespace detail

ThreadId currentThreadId() {
  if (t_threadId == 0) t_threadId = detail::allocateThreadId();
  return t_threadId;
}

bool MailboxRef::post(const ThreadMessage& msg) const {
  if (!m_box) return false;
  {
    std::lock_guard lock(m_box->mutex);
    // Tested under the lock that guards the push, so no message can slip in after close() has
    // cleared the queue.
    if (!m_box->open) return false;
    m_box->messages.push_back(msg);
  }
  m_box->cv.notify_one();
  return true;
}

bool MailboxRef::isOpen() const {
  if (!m_box) return false;
  std::lock_guard lock(m_box->mutex);
  return m_box->open;
}

Mailbox::Mailbox(ThreadId owner) : m_owner(owner) {
  auto box = std::make_shared<MailboxRef::Box>();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto [it, inserted] = r.boxes.try_emplace(owner, box);
  // A second mailbox for the same owner leaves the first one registered and starts closed, so
  // posts to it are refused.
  if (!inserted) box->open = false;
  m_ref = MailboxRef(std::move(box));
}

Mailbox::~Mailbox() { close(); }

bool Mailbox::wait(std::chrono::milliseconds timeout) const {
  MailboxRef::Box& box = *m_ref.m_box;
  std::unique_lock lock(box.mutex);
  // The predicate also covers messages queued before the wait and spurious wake-ups. The message
  // stays queued for peek() to take.
  return box.cv.wait_for(lock, timeout, [&] { return !box.messages.empty(); });
}

std::optional<ThreadMessage> Mailbox::peek(bool remove) const {
  MailboxRef::Box& box = *m_ref.m_box;
  std::lock_guard lock(box.mutex);
  if (box.messages.empty()) return std::nullopt;
  ThreadMessage msg = box.messages.front();
  if (remove) box.messages.pop_front();
  return msg;
}

std::size_t Mailbox::size() const {
  MailboxRef::Box& box = *m_ref.m_box;
  std::lock_guard lock(box.mutex);
  return box.messages.size();
}

void Mailbox::close() {
  const std::shared_ptr<MailboxRef::Box>& box = m_ref.m_box;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The comparison keeps an unregistered duplicate from removing the first mailbox's entry.
    // Unregistering stops new lookups; clearing the open flag below then stops references already
    // handed out.
    if (auto it = r.boxes.find(m_owner); it != r.boxes.end() && it->second == box) r.boxes.erase(it);
  }
  std::lock_guard lock(box->mutex);
  box->open = false;
  box->messages.clear();
}

MailboxRef findMailbox(ThreadId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.boxes.find(id);
  // An unknown id gives an empty reference, whose post() returns false, so postThreadMessage()
  // needs no check of its own.
  return it == r.boxes.end() ? MailboxRef() : MailboxRef(it->second);
}

bool postThreadMessage(ThreadId id, const ThreadMessage& msg) { return findMailbox(id).post(msg); }

}  // namespace platform
