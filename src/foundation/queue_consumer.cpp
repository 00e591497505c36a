/*
 * Builds the tab-separated trace lines for one record's way through a consumer: level 5 for its
 * arrival and its completion, level 1 for work that threw.
 */
#include "foundation/queue_consumer.h"

namespace foundation::detail {

namespace {
// `counter` only tells whether the consumer counts at all; the number comes from `count`, because
// the shared atomic may have moved on by the time the line is written.
std::string fields(const LINK_MSG& msg, const RecordCounter* counter, std::uint32_t count) {
  std::string text = fmt::format("\tType:{:08X}\tSize:{}", msg.code, msg.size);
  if (counter) text += fmt::format("\tCNT:{}", count);
  return text;
}
}  // namespace

void traceReceived(const ConsumerLines& lines, const LINK_MSG& msg, const RecordCounter* counter, std::uint32_t count) {
  CTRACE(5, "{}{}", lines.received, fields(msg, counter, count));
}

void traceProcessed(const ConsumerLines& lines, const LINK_MSG& msg, const RecordCounter* counter, std::uint32_t count,
                    std::chrono::steady_clock::duration spent) {
  CTRACE(5, "{}{}\tTime:{}", lines.processed, fields(msg, counter, count),
         std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
}

void traceFailed(const ConsumerLines& lines, const LINK_MSG& msg, std::string_view what) {
  CTRACE(1, "{}\tType:{:08X}\tSize:{}\t{}", lines.failed, msg.code, msg.size, what);
}

}  // namespace foundation::detail
