/*
 * Checks the message queue that carries coded records between threads, and the consumer helpers
 * that trace them. A producer posts a code with optional bytes, the queue keeps its own copy and
 * sends a wake-up to its target, and a consumer takes records out in order. The tests start with
 * single records, go on to two producers against one mailbox, and then look at targets set before,
 * after or without an open mailbox. The rule behind them is one wake-up for each record once a
 * target can be reached.
 */
#include "foundation/queue.h"

#include "foundation/queue_consumer.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace foundation {
namespace {

using namespace std::chrono_literals;

// The fields add up to 4 + 4 + 1312 = 1320 bytes without padding. The assertion below guards this,
// since the trace test expects that size in its lines.
struct Record1320 {
  std::uint32_t producer;
  std::uint32_t sequence;
  std::array<char, 1312> rest;
};
static_assert(sizeof(Record1320) == 1320);

// Takes one record for each wake-up message waiting in the box; returns how many wake-ups it saw.
template <class Handler>
std::size_t consumePerWake(platform::Mailbox& box, Queue& queue, Handler&& handler) {
  std::size_t wakes = 0;
  while (const auto msg = box.peek()) {
    EXPECT_EQ(msg->message, QUEUE_WAKE_LINK);
    ++wakes;
    // A wake-up can find the queue already drained, so emptiness is checked before taking a
    // record.
    if (!queue.IsEmpty()) ConsumeOne(queue, kLinkLines, nullptr, handler);
  }
  return wakes;
}

TEST(Queue, RecordWithoutDataIsDeliveredAsCodeOnly) {
  Queue queue;
  EXPECT_TRUE(queue.Post(0x5401));
  LINK_MSG msg;
  ASSERT_TRUE(queue.Get(msg));
  EXPECT_EQ(msg.code, 0x5401u);
  EXPECT_EQ(msg.size, 0u);
  EXPECT_EQ(msg.data, nullptr);
}

TEST(Queue, GetOnEmptyQueueClearsTheRecord) {
  Queue queue;
  LINK_MSG msg;
  const int value = 7;
  queue.Post(0x5402, sizeof value, &value);
  // The record is filled first, so the failed Get that follows has something to clear.
  ASSERT_TRUE(queue.Get(msg));
  EXPECT_FALSE(queue.Get(msg));
  EXPECT_EQ(msg.code, 0u);
  EXPECT_EQ(msg.size, 0u);
  EXPECT_EQ(msg.data, nullptr);
}

TEST(Queue, KeepsACopyOfTheProducersBytes) {
  Queue queue;
  Record1320 rec{1, 2, {}};
  queue.Post(0x5403, sizeof rec, &rec);
  // Changing the producer's record after posting must not reach the queued one.
  rec.sequence = 99;
  LINK_MSG msg;
  ASSERT_TRUE(queue.Get(msg));
  ASSERT_NE(msg.as<Record1320>(), nullptr);
  EXPECT_EQ(msg.as<Record1320>()->sequence, 2u);
  EXPECT_EQ(msg.as<std::uint32_t>(), nullptr);  // wrong size for the code's record
}

TEST(Queue, SizeWithoutDataIsRefused) {
  Queue queue;
  // A size with no bytes behind it is refused and nothing is queued, while size 0 without data is
  // a valid record.
  EXPECT_FALSE(queue.Post(0x5404, 16, nullptr));
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(Queue, PushCopiesAReceivedRecordForForwarding) {
  Queue from;
  Queue to;
  const std::uint64_t value = 0x1122334455667788;
  from.Post(0x7409, sizeof value, &value);
  LINK_MSG msg;
  ASSERT_TRUE(from.Get(msg));
  EXPECT_TRUE(to.Push(msg));
  LINK_MSG forwarded;
  ASSERT_TRUE(to.Get(forwarded));
  EXPECT_EQ(*forwarded.as<std::uint64_t>(), value);
  // The forwarded record has its own buffer, so the two can be released independently.
  EXPECT_NE(forwarded.data.get(), msg.data.get());
}

TEST(Queue, ClearDropsEverything) {
  Queue queue;
  const Record1320 rec{};
  for (int i = 0; i < 10; ++i) queue.Post(0x5405, sizeof rec, &rec);
  EXPECT_EQ(queue.Count(), 10u);
  queue.Clear();
  EXPECT_TRUE(queue.IsEmpty());
  LINK_MSG msg;
  EXPECT_FALSE(queue.Get(msg));
}

// Each producer numbers its records from 0, and the consumer keeps the next expected number for
// each of them. The two streams may mix freely, but within one stream a gap or a swap clears
// inOrder.
TEST(Queue, TwoProducersKeepTheirOrderWithOneWakeUpPerRecord) {
  constexpr std::uint32_t kPerProducer = 2000;
  platform::Mailbox box;
  Queue queue;
  queue.SetTarget(box.owner(), nullptr, QUEUE_WAKE_LINK);
  auto produce = [&queue](std::uint32_t producer) {
    Record1320 rec{producer, 0, {}};
    for (std::uint32_t i = 0; i < kPerProducer; ++i) {
      rec.sequence = i;
      queue.Post(0x5406, sizeof rec, &rec);
    }
  };
  std::thread a(produce, 0);
  std::thread b(produce, 1);
  std::array<std::uint32_t, 2> next{};
  std::size_t wakes = 0;
  bool inOrder = true;
  // The loop ends after 4000 records, or when no message arrives for 20 s, so a lost wake-up fails
  // the test instead of hanging it.
  while (next[0] + next[1] < 2 * kPerProducer && box.wait(20s)) {
    wakes += consumePerWake(box, queue, [&](LINK_MSG& msg) {
      const Record1320* rec = msg.as<Record1320>();
      ASSERT_NE(rec, nullptr);
      inOrder = inOrder && rec->sequence == next[rec->producer];
      ++next[rec->producer];
    });
  }
  a.join();
  b.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(next[0], kPerProducer);
  EXPECT_EQ(next[1], kPerProducer);
  // One record is taken per wake-up, so 4000 records need 4000 of them. A wake-up sent before its
  // record was queued could leave that record behind.
  EXPECT_EQ(wakes, 2 * kPerProducer);
  EXPECT_EQ(box.size(), 0u);
}

TEST(Queue, ThreadAndWindowTargetsEachGetAWakeUp) {
  platform::Mailbox box;
  platform::CountingWindowTarget window;
  Queue queue;
  queue.SetTarget(box.owner(), &window, QUEUE_WAKE_DIALOG);
  queue.Post(0x4401);
  EXPECT_EQ(box.size(), 1u);
  EXPECT_EQ(window.count(), 1u);
  EXPECT_EQ(window.last().message, QUEUE_WAKE_DIALOG);
  // A draining consumer takes the record at the first wake-up and finds nothing at the second.
  int handled = 0;
  EXPECT_EQ(Drain(queue, kDialogLines, nullptr, [&](LINK_MSG&) { ++handled; }), 1u);
  EXPECT_EQ(Drain(queue, kDialogLines, nullptr, [&](LINK_MSG&) { ++handled; }), 0u);
  EXPECT_EQ(handled, 1);
  platform::ThreadId thread = 0;
  platform::WindowTarget* target = nullptr;
  std::uint32_t wake = 0;
  queue.GetTarget(thread, target, wake);
  EXPECT_EQ(thread, box.owner());
  EXPECT_EQ(target, &window);
  EXPECT_EQ(wake, QUEUE_WAKE_DIALOG);
}

// The three early records had nobody to wake. Setting the target has to make up for them, or a
// consumer taking one record per wake-up would stay three behind.
TEST(Queue, RecordsQueuedBeforeTheTargetAreAnnouncedWhenItIsSet) {
  Queue queue;
  for (std::uint32_t i = 0; i < 3; ++i) queue.Post(0x5407, sizeof i, &i);
  platform::Mailbox box;
  queue.SetTarget(box.owner(), nullptr, QUEUE_WAKE_LINK);
  const std::uint32_t last = 3;
  queue.Post(0x5407, sizeof last, &last);
  std::vector<std::uint32_t> seen;
  // Three wake-ups for the waiting records and one for the later post make 4.
  EXPECT_EQ(consumePerWake(box, queue, [&](LINK_MSG& msg) { seen.push_back(*msg.as<std::uint32_t>()); }), 4u);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(Queue, TargetWhoseMailboxOpensLaterIsFoundAtTheNextPost) {
  Queue queue;
  // The id is reserved before a mailbox exists for it, so the first post has nowhere to deliver
  // its wake-up.
  const platform::ThreadId id = platform::detail::allocateThreadId();
  queue.SetTarget(id, nullptr, QUEUE_WAKE_USB);
  queue.Post(0x7401);
  platform::Mailbox box(id);
  queue.Post(0x7402);
  // The missed wake-up is not repeated: one message stands for two queued records, so a consumer
  // here has to drain the queue.
  EXPECT_EQ(box.size(), 1u);
  EXPECT_EQ(queue.Count(), 2u);
}

TEST(QueueConsumer, TracesReceivedAndProcessedLines) {
  testing::TraceCapture capture;
  Queue queue;
  const Record1320 rec{};
  queue.Post(0x544E, sizeof rec, &rec);
  // The counter is raised before the first line is written, so 41 shows as 42 in both lines.
  RecordCounter counter{41};
  EXPECT_TRUE(ConsumeOne(queue, kLinkLines, &counter, [](LINK_MSG&) {}));
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Received  message LINK:\tType:0000544E\tSize:1320\tCNT:42"), std::string::npos);
  EXPECT_NE(lines[1].find("Processed message LINK:\tType:0000544E\tSize:1320\tCNT:42\tTime:"), std::string::npos);
  queue.Post(0x7401);
  EXPECT_TRUE(ConsumeOne(queue, kUsbLines, nullptr, [](LINK_MSG&) {}));
  EXPECT_EQ(capture.count("Received  message  USB:\tType:00007401\tSize:0"), 1u);
  // Without a counter the CNT field is left out, so the count stays at the two lines from before.
  EXPECT_EQ(capture.count("CNT:"), 2u);
}

}  // namespace
}  // namespace foundation
