/*
 * Producers copy their bytes before taking the lock, then add the record, update the atomic count
 * and post its wake-up inside one critical section, so these three stay in step. Post and Push
 * both end in append; Get moves the front record out and lowers the count under the same mutex.
 * SetTarget also works under that mutex, so a record is announced either to the old consumer or to
 * the new one, never to a half-changed target.
 */
#include "foundation/queue.h"

#include "platform/trace.h"

#include <cstring>
#include <new>

namespace foundation {

Queue::~Queue() { Clear(); }

bool Queue::Post(std::uint32_t code, std::uint32_t size, const void* data) { return append(code, size, data); }

bool Queue::Push(const LINK_MSG& msg) { return append(msg.code, msg.size, msg.data.get()); }

bool Queue::append(std::uint32_t code, std::uint32_t size, const void* data) {
  if (size > 0 && !data) {
    CTRACE(2, "Queue: record {:08X} of {} bytes without data dropped", code, size);
    return false;
  }
  std::unique_ptr<std::byte[]> copy;
  if (size > 0) {
    // The nothrow form reports a shortage of memory as null, so the producer gets false instead of
    // an exception.
    copy.reset(new (std::nothrow) std::byte[size]);
    if (!copy) {
      CTRACE(1, "Queue: no memory for record {:08X} of {} bytes, dropped", code, size);
      return false;
    }
    std::memcpy(copy.get(), data, size);
  }
  std::lock_guard lock(m_mutex);
  // The deque may allocate as well; a failed push_back leaves it unchanged, so the count and the
  // consumer are not touched.
  try {
    m_nodes.push_back(Node{code, size, std::move(copy)});
  } catch (const std::bad_alloc&) {
    CTRACE(1, "Queue: no memory for record {:08X}, dropped", code);
    return false;
  }
  m_count.store(m_nodes.size(), std::memory_order_release);
  wakeLocked();
  return true;
}

// Posted under the lock, so wake-ups reach the consumer in the order of the records.
void Queue::wakeLocked() {
  // The caller holds m_mutex, which is not recursive: locking it here again would deadlock.
  const platform::ThreadMessage wake{m_wakeMessage, 0, 0};
  if (m_thread != 0 && !m_threadBox.post(wake)) {
    // The consumer's mailbox may have been opened after SetTarget; look it up again.
    m_threadBox = platform::findMailbox(m_thread);
    m_threadBox.post(wake);
  }
  if (m_window) m_window->postMessage(wake);
}

bool Queue::Get(LINK_MSG& out) {
  std::lock_guard lock(m_mutex);
  if (m_nodes.empty()) {
    out.code = 0;
    out.size = 0;
    out.data.reset();
    return false;
  }
  Node& node = m_nodes.front();
  out.code = node.code;
  out.size = node.size;
  // The assignment also frees any data still held by the caller's record from an earlier Get.
  out.data = std::move(node.data);
  m_nodes.pop_front();
  m_count.store(m_nodes.size(), std::memory_order_release);
  return true;
}

void Queue::Clear() {
  // Declared outside the locked block, so the buffers are freed after the mutex is released and
  // producers do not wait for it.
  std::deque<Node> dropped;
  {
    std::lock_guard lock(m_mutex);
    dropped.swap(m_nodes);
    m_count.store(0, std::memory_order_release);
  }
}

void Queue::SetTarget(platform::ThreadId thread, platform::WindowTarget* window, std::uint32_t wakeMessage) {
  std::lock_guard lock(m_mutex);
  m_thread = thread;
  m_threadBox = thread != 0 ? platform::findMailbox(thread) : platform::MailboxRef();
  m_window = window;
  m_wakeMessage = wakeMessage;
  for (std::size_t i = 0; i < m_nodes.size(); ++i) wakeLocked();
}

void Queue::GetTarget(platform::ThreadId& thread, platform::WindowTarget*& window, std::uint32_t& wakeMessage) const {
  std::lock_guard lock(m_mutex);
  thread = m_thread;
  window = m_window;
  wakeMessage = m_wakeMessage;
}

}  // namespace foundation
