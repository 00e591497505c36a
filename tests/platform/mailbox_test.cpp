/*
 * Checks that a message posted to a thread id reaches the mailbox that owns the id, and that
 * posting fails once that mailbox is gone. Messages go in by id or through a MailboxRef; wait
 * reports whether one is pending, and peek hands out the oldest. The last test runs a helper
 * program, because it needs a whole process to exit.
 */
#include "platform/mailbox.h"

#include "platform/thread.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Mailbox, PostedMessagesArriveInOrderAndPeekCanLeaveThem) {
  Mailbox box;
  EXPECT_EQ(box.owner(), currentThreadId());
  EXPECT_FALSE(box.wait(0ms));
  EXPECT_TRUE(postThreadMessage(box.owner(), {0x5400, 1, 2}));
  EXPECT_TRUE(postThreadMessage(box.owner(), {0x5401, 0, 0}));
  EXPECT_TRUE(box.wait(0ms));
  // Passing false leaves the message queued, so the size stays 2 and the next peek returns 0x5400
  // again.
  EXPECT_EQ(box.peek(false)->message, 0x5400u);
  EXPECT_EQ(box.size(), 2u);
  const auto first = box.peek();
  EXPECT_EQ(first->message, 0x5400u);
  EXPECT_EQ(first->wParam, 1u);
  EXPECT_EQ(first->lParam, 2);
  EXPECT_EQ(box.peek()->message, 0x5401u);
  EXPECT_FALSE(box.peek().has_value());
}

TEST(Mailbox, WaitWakesWhenAnotherThreadPosts) {
  Mailbox box;
  // The post may come before or during the wait; both must make it return true.
  std::thread poster([id = box.owner()] { postThreadMessage(id, {7, 0, 0}); });
  EXPECT_TRUE(box.wait(10s));
  poster.join();
}

TEST(Mailbox, PostToUnknownOrClosedThreadFails) {
  EXPECT_FALSE(postThreadMessage(0, {1, 0, 0}));
  EXPECT_FALSE(postThreadMessage(0x7FFFFFF0, {1, 0, 0}));
  ThreadId id = 0;
  // Declared outside the block so that it outlives the mailbox and can be tried after the close.
  MailboxRef ref;
  {
    Mailbox box(detail::allocateThreadId());
    id = box.owner();
    ref = box.ref();
    EXPECT_TRUE(ref.post({1, 0, 0}));
  }
  EXPECT_FALSE(postThreadMessage(id, {1, 0, 0}));
  EXPECT_FALSE(ref.post({1, 0, 0}));
}

TEST(Mailbox, ThreadIdsAreDistinctPerThread) {
  ThreadId other = 0;
  std::thread([&] { other = currentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, currentThreadId());
}

TEST(Mailbox, EndedThreadNoLongerTakesPosts) {
  Thread thread("ended", [] {});
  const ThreadId id = thread.id();
  // The thread takes posts before resume lets it run.
  EXPECT_TRUE(postThreadMessage(id, {1, 0, 0}));
  thread.resume();
  ASSERT_TRUE(thread.waitForTermination(10s));
  EXPECT_FALSE(postThreadMessage(id, {1, 0, 0}));
}

// A mailbox closed while the process exits, after the static objects are gone (an abandoned worker
// ending late), still finds its registry: the helper program exits cleanly, also under the sanitizers.
TEST(Mailbox, CloseDuringProcessExitIsSafe) {
  pid_t child = 0;
  char* argv[] = {const_cast<char*>(MAILBOX_EXIT_CHILD), nullptr};
  ASSERT_EQ(::posix_spawn(&child, MAILBOX_EXIT_CHILD, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A helper killed by a signal has no exit status, so this must hold before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
