/*
 * Takes a worker thread through start, message handling and stop, and judges it largely by the
 * trace lines it writes. RecordingThread notes the code of each record it is handed and, for three
 * special codes, blocks or throws. The capture is created before the thread so that its lines are
 * caught from the start. Tests post to the thread's queue, wait for a trace line as proof of
 * progress and then compare the recorded codes.
 */
#include "foundation/my_thread.h"

#include "trace_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace foundation {
namespace {

using namespace std::chrono_literals;

// Records the codes it is handed; a code of 0x54FF blocks the handler until `release` is set, 0x54FE
// throws a std::exception and 0x54FD throws something else.
class RecordingThread final : public CMyThread {
public:
  explicit RecordingThread(std::string name = "RecordingThread") : CMyThread(std::move(name)) {}
  // The thread has to be stopped here, while the derived members still exist, because its handler
  // uses the mutex, the code list and the events.
  ~RecordingThread() override { Stop(); }

  std::vector<std::uint32_t> codes() const {
    std::lock_guard lock(m_mutex);
    return m_codes;
  }

  platform::Event entered;
  platform::Event release;

private:
  // The code is recorded before the handler blocks or throws, so failing records show up in
  // codes() too. The inner block frees the mutex first, which lets codes() be called while the
  // handler waits.
  bool OnLinkMessage(LINK_MSG& msg) override {
    {
      std::lock_guard lock(m_mutex);
      m_codes.push_back(msg.code);
    }
    if (msg.code == 0x54FF) {
      entered.set();
      // The limit lets a failed test end even if nobody sets the event.
      release.wait(60s);
    }
    if (msg.code == 0x54FE) throw std::runtime_error("record refused");
    if (msg.code == 0x54FD) throw 42;
    return true;
  }

  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_codes;
};

TEST(MyThread, HandsEachRecordToOnLinkMessageInOrder) {
  testing::TraceCapture capture;
  RecordingThread thread;
  thread.Resume();
  ASSERT_TRUE(thread.WaitInitialised(20s));
  for (std::uint32_t code : {0x5401u, 0x5402u, 0x5403u}) thread.GetQueue().Post(code);
  ASSERT_TRUE(capture.waitFor("Processed message LINK:", 3));
  EXPECT_EQ(thread.codes(), (std::vector<std::uint32_t>{0x5401, 0x5402, 0x5403}));
  thread.Stop(20s);
  EXPECT_TRUE(thread.IsTerminated());
  EXPECT_EQ(capture.count("Start thread:RecordingThread\tThreadID=0x"), 1u);
  EXPECT_EQ(capture.count("Thread initialized:RecordingThread"), 1u);
  EXPECT_EQ(capture.count("Exit thread:RecordingThread"), 1u);
  EXPECT_EQ(capture.count("Thread stopped:RecordingThread"), 1u);
}

// A record whose handler throws is traced with its code and what was thrown; the thread goes on with
// the next record.
TEST(MyThread, ThrowingHandlerIsTracedAndTheThreadGoesOn) {
  testing::TraceCapture capture;
  RecordingThread thread;
  thread.Resume();
  ASSERT_TRUE(thread.WaitInitialised(20s));
  for (std::uint32_t code : {0x54FEu, 0x54FDu, 0x5401u}) thread.GetQueue().Post(code);
  // A record whose handler threw still gets its Processed line, so three records give three lines
  // to wait for.
  ASSERT_TRUE(capture.waitFor("Processed message LINK:", 3));
  EXPECT_EQ(thread.codes(), (std::vector<std::uint32_t>{0x54FE, 0x54FD, 0x5401}));
  EXPECT_EQ(capture.count("Failed    message LINK:\tType:000054FE\tSize:0\trecord refused"), 1u);
  EXPECT_EQ(capture.count("Failed    message LINK:\tType:000054FD\tSize:0\tunknown exception"), 1u);
  thread.Stop(20s);
  EXPECT_TRUE(thread.IsTerminated());
}

TEST(MyThread, QuitMessageEndsTheLoopLikeStop) {
  testing::TraceCapture capture;
  RecordingThread thread;
  thread.Resume();
  ASSERT_TRUE(thread.WaitInitialised(20s));
  EXPECT_TRUE(platform::postThreadMessage(thread.GetThreadId(), {platform::kQuitMessage, 0, 0}));
  EXPECT_TRUE(capture.waitFor("Exit thread:RecordingThread", 1));
}

TEST(MyThread, WaitInitialisedGivesUpOnAThreadNeverResumed) {
  testing::TraceCapture capture;
  RecordingThread thread;
  EXPECT_FALSE(thread.WaitInitialised(50ms));
  EXPECT_TRUE(thread.IsTerminated());
  EXPECT_EQ(capture.count("Thread initialization terminate (TIMEOUT):RecordingThread"), 1u);
  EXPECT_EQ(capture.count("Start thread:"), 0u);
  // The thread never ran and so has no mailbox to take the message.
  EXPECT_FALSE(platform::postThreadMessage(thread.GetThreadId(), {QUEUE_WAKE_LINK, 0, 0}));
}

TEST(MyThread, StopOnABlockedHandlerTracesAndLeavesTheThreadRunning) {
  testing::TraceCapture capture;
  auto thread = std::make_shared<RecordingThread>("Blocked");
  std::weak_ptr<RecordingThread> watch = thread;
  // The test gives up its shared pointer before it releases the handler, so it keeps the event's
  // address. The address stays valid because the blocked thread still holds the object.
  platform::Event* release = &thread->release;
  thread->Resume();
  thread->GetQueue().Post(0x54FF);
  ASSERT_TRUE(thread->entered.wait(20s));
  // The handler is waiting on the event, so this stop has to run into its timeout.
  thread->Stop(100ms);
  EXPECT_EQ(capture.count("Thread Terminate:Blocked"), 1u);
  EXPECT_FALSE(thread->IsTerminated());
  thread.reset();
  // The abandoned thread keeps its object alive and finishes on its own once its handler returns.
  ASSERT_FALSE(watch.expired());
  release->set();
  EXPECT_TRUE(capture.waitFor("Exit thread:Blocked", 1));
  // The exit line may be traced before the last reference is dropped, so expiry is polled for up
  // to 2000 * 10 ms, about 20 s.
  for (int i = 0; i < 2000 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watch.expired());
}

TEST(MyThread, StopOfASuspendedThreadEndsItWithoutRunning) {
  testing::TraceCapture capture;
  RecordingThread thread;
  thread.Stop(20s);
  EXPECT_TRUE(thread.IsTerminated());
  EXPECT_EQ(capture.count("Start thread:"), 0u);
  EXPECT_EQ(capture.count("Thread stopped:RecordingThread"), 1u);
}

}  // namespace
}  // namespace foundation
