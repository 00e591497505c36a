// foundation/queue_consumer.h - The consumer's step for one record: take it, trace its arrival at level
// 5, hand it to the handler (tracing what the handler throws), trace its processing time, free it.
#pragma once

#include "foundation/queue.h"

#include "platform/trace.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string_view>

namespace foundation {

/// The texts that open a consumer's trace lines: the record taken, the record handled, and the record
/// whose work threw.
struct ConsumerLines {
  std::string_view received;
  std::string_view processed;
  std::string_view failed;
};
inline constexpr ConsumerLines kLinkLines{"Received  message LINK:", "Processed message LINK:",
                                          "Failed    message LINK:"};
inline constexpr ConsumerLines kDialogLines{"Received  message DIALOG:", "Processed message DIALOG:",
                                            "Failed    message DIALOG:"};
inline constexpr ConsumerLines kCtrlLines{"Received  message CTRL:", "Processed message CTRL:",
                                          "Failed    message CTRL:"};
inline constexpr ConsumerLines kUsbLines{"Received  message  USB:", "Processed message  USB:",
                                         "Failed    message  USB:"};
inline constexpr ConsumerLines kUserReqLines{"Received  message USERREQ:", "Processed message USERREQ:",
                                             "Failed    message USERREQ:"};
inline constexpr ConsumerLines kNotifyLines{"Received  message NOTIFY:", "Processed message NOTIFY:",
                                            "Failed    message NOTIFY:"};

/// Counts records for the "CNT:" field; consumers without one pass nullptr.
using RecordCounter = std::atomic<std::uint32_t>;

namespace detail {
void traceReceived(const ConsumerLines& lines, const LINK_MSG& msg, const RecordCounter* counter, std::uint32_t count);
void traceProcessed(const ConsumerLines& lines, const LINK_MSG& msg, const RecordCounter* counter, std::uint32_t count,
                    std::chrono::steady_clock::duration spent);
void traceFailed(const ConsumerLines& lines, const LINK_MSG& msg, std::string_view what);
}  // namespace detail

/// Runs `work()`, the handling of the record `msg`. Whatever the work throws is traced with the record's
/// code and dropped: one failing record never ends the consumer's thread, and the next one is handled.
template <class Work>
void RunGuarded(const ConsumerLines& lines, const LINK_MSG& msg, Work&& work) {
  try {
    work();
  } catch (const std::exception& error) {
    detail::traceFailed(lines, msg, error.what());
  } catch (...) {
    detail::traceFailed(lines, msg, "unknown exception");
  }
}

/// Takes one record and runs `handler(LINK_MSG&)` on it, guarded (RunGuarded); false when the queue was
/// empty. The handler checks each record's size for its code (LINK_MSG::as) and drops what does not fit.
template <class Handler>
bool ConsumeOne(Queue& queue, const ConsumerLines& lines, RecordCounter* counter, Handler&& handler) {
  LINK_MSG msg;
  if (!queue.Get(msg)) return false;
  const std::uint32_t count = counter ? counter->fetch_add(1, std::memory_order_relaxed) + 1 : 0;
  const bool traced = platform::trace::enabled(5);
  if (traced) detail::traceReceived(lines, msg, counter, count);
  const auto start = std::chrono::steady_clock::now();
  RunGuarded(lines, msg, [&] { handler(msg); });
  if (traced) detail::traceProcessed(lines, msg, counter, count, std::chrono::steady_clock::now() - start);
  return true;
}

/// Takes records until the queue is empty; returns how many it took.
template <class Handler>
std::size_t Drain(Queue& queue, const ConsumerLines& lines, RecordCounter* counter, Handler&& handler) {
  std::size_t taken = 0;
  while (ConsumeOne(queue, lines, counter, handler)) ++taken;
  return taken;
}

}  // namespace foundation
