// foundation/queue.h - The message queue between threads: a FIFO of records, each a code and a private
// copy of the producer's bytes, that wakes its consumer once per record.
#pragma once

#include "platform/mailbox.h"
#include "platform/window_target.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace foundation {

/// Wake-up messages of the queue owners; a message code's high byte names the family of its consumer.
inline constexpr std::uint32_t QUEUE_WAKE_DISPATCH = 0x2400;
inline constexpr std::uint32_t QUEUE_WAKE_DIALOG = 0x4400;
inline constexpr std::uint32_t QUEUE_WAKE_LINK = 0x5400;
inline constexpr std::uint32_t QUEUE_WAKE_PANEL = 0x6400;
inline constexpr std::uint32_t QUEUE_WAKE_USB = 0x7400;
inline constexpr std::uint32_t QUEUE_WAKE_NOTIFY = 0x8400;
inline constexpr std::uint32_t QUEUE_WAKE_VOTER = 0x9400;

/// One record. Taken from a queue it owns its data; the data is freed with it.
struct LINK_MSG {
  std::uint32_t code = 0;
  std::uint32_t size = 0;
  std::unique_ptr<std::byte[]> data;

  /// The data as record T when the size is exactly sizeof(T) and there is data; else nullptr.
  template <class T>
  const T* as() const {
    return size == sizeof(T) && data ? reinterpret_cast<const T*>(data.get()) : nullptr;
  }
};

class Queue {
public:
  Queue() = default;
  virtual ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  /// Queues a copy of `size` bytes at `data` under `code` (size 0 and no data for a record without
  /// data). False, with nothing queued and nobody woken, when the copy cannot be made or when size is
  /// non-zero and data is null.
  virtual bool Post(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr);
  /// Queues a copy of the record's data; the caller keeps its record.
  virtual bool Push(const LINK_MSG& msg);
  /// Moves the oldest record into `out` (its data now belongs to the caller). On an empty queue `out`
  /// becomes code 0, size 0, no data, and the result is false.
  virtual bool Get(LINK_MSG& out);

  /// Frees every queued record.
  void Clear();
  /// Binds the queue to its consumer: each later record posts `wakeMessage` to the thread (when not 0)
  /// and to the window (when not null). Records already queued are announced to the new target, one
  /// wake-up each, so that a consumer taking one record per wake-up does not fall behind.
  void SetTarget(platform::ThreadId thread, platform::WindowTarget* window, std::uint32_t wakeMessage);
  void GetTarget(platform::ThreadId& thread, platform::WindowTarget*& window, std::uint32_t& wakeMessage) const;
  /// A hint for the one consumer; a record pushed after a true answer comes with its own wake-up.
  bool IsEmpty() const { return m_count.load(std::memory_order_acquire) == 0; }
  std::size_t Count() const { return m_count.load(std::memory_order_acquire); }

private:
  struct Node {
    std::uint32_t code;
    std::uint32_t size;
    std::unique_ptr<std::byte[]> data;
  };

  bool append(std::uint32_t code, std::uint32_t size, const void* data);
  void wakeLocked();

  mutable std::mutex m_mutex;
  std::deque<Node> m_nodes;
  std::atomic<std::size_t> m_count{0};
  platform::ThreadId m_thread = 0;
  platform::MailboxRef m_threadBox;
  platform::WindowTarget* m_window = nullptr;
  std::uint32_t m_wakeMessage = 0;
};

}  // namespace foundation
