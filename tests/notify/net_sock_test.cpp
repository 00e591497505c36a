// The socket wrapper on loopback: broadcast to the loopback broadcast address, empty reads, refused
// names, the bounded send queue and a stream round trip.
#include "notify/net_sock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <array>
#include <string>

namespace notify {
namespace {

const std::uint32_t kLoopbackBroadcast = inet_addr("127.255.255.255");

// Only a count of 1 is success: a time-out after five seconds gives 0 and an error gives -1. poll
// skips a negative descriptor, so a closed wrapper, whose handle is -1, waits out the full time
// and then reads as false.
bool waitReadable(const CNetSock& s) {
  pollfd pfd{s.GetEventHandle(), POLLIN, 0};
  return ::poll(&pfd, 1, 5000) == 1;
}

TEST(BroadcastSock, EveryBoundSocketOnThePortHearsABroadcastSenderIncluded) {
  CBroadcastSock a(kLoopbackBroadcast);
  ASSERT_TRUE(a.Connect("0.0.0.0", 0));
  // Port 0 lets the kernel choose a free port; b must then bind that same number, or the broadcast
  // would not reach both.
  const std::uint16_t port = a.LocalPort();
  CBroadcastSock b(kLoopbackBroadcast);
  ASSERT_TRUE(b.Connect(INADDR_ANY, port));

  ASSERT_TRUE(a.SendBroadcast(std::string("hello")));
  for (CBroadcastSock* s : {&a, &b}) {
    ASSERT_TRUE(waitReadable(*s));
    EXPECT_EQ(s->GetReadableBytes(), 5);
    std::array<char, 64> buffer{};
    int length = static_cast<int>(buffer.size());
    std::uint32_t source = 0;
    ASSERT_TRUE(s->ReceiveFrom(buffer.data(), length, source));
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), "hello");
    EXPECT_EQ(source, inet_addr("127.0.0.1"));
  }
}

TEST(BroadcastSock, ReceiveWithNothingWaitingSucceedsEmptyAndStaysOpen) {
  CBroadcastSock s(kLoopbackBroadcast);
  ASSERT_TRUE(s.Connect("0.0.0.0", 0));
  std::array<char, 16> buffer{};
  int length = static_cast<int>(buffer.size());
  std::uint32_t source = 0;
  EXPECT_TRUE(s.ReceiveFrom(buffer.data(), length, source));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(s.IsInvalid());
  // Starting from -1 sets every bit, so the POLLIN check below passes only if the call really
  // overwrote the value.
  short events = -1;
  EXPECT_TRUE(s.GetNetworkEvents(events));
  EXPECT_EQ(events & POLLIN, 0);
}

TEST(BroadcastSock, HostNameIsRefusedWithoutLookupAndCloses) {
  CBroadcastSock s;
  EXPECT_FALSE(s.Connect("some.name", 0));
  EXPECT_TRUE(s.IsInvalid());
  EXPECT_EQ(s.GetEventHandle(), -1);
}

TEST(BroadcastSock, FailedSendClosesTheSocket) {
  CBroadcastSock s(kLoopbackBroadcast);
  ASSERT_TRUE(s.Connect("0.0.0.0", 0));
  // An IPv4 UDP datagram holds at most 65507 bytes of payload, so the kernel refuses 70000
  // whatever the state of the network.
  const std::string tooBig(70000, 'x');
  EXPECT_FALSE(s.SendBroadcast(tooBig));
  EXPECT_EQ(s.GetEventHandle(), -1);
  EXPECT_FALSE(s.SendBroadcast(std::string("x")));
  short events = 0;
  EXPECT_FALSE(s.GetNetworkEvents(events));
}

TEST(NetSock, StreamRoundTripAndBoundedQueue) {
  CNetSock listener(SOCK_STREAM);
  ASSERT_TRUE(listener.Listen(0));
  CNetSock client(SOCK_STREAM);
  ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
  EXPECT_EQ(client.PeerAddress(), inet_addr("127.0.0.1"));
  ASSERT_TRUE(waitReadable(listener));
  auto server = listener.Accept();
  ASSERT_NE(server, nullptr);

  // With no attempts the data only queues; a send with attempts goes out oldest first.
  const char chunk[] = "0123456789";
  // One place is left in the queue for the next send. With a limit of 100 that is 99 buffers of 10
  // bytes, and the last 10 bytes make the 1000 that the server reads; its final 20 show the newest
  // queued buffer ahead of the new data.
  for (std::size_t i = 0; i + 1 < CNetSock::kMaxPending; ++i) ASSERT_TRUE(client.Send(chunk, 10, 0));
  ASSERT_TRUE(client.Send("abcdefghij", 10, 1000));
  EXPECT_EQ(client.PendingCount(), 0u);
  std::string received(1000, '\0');
  int length = 1000;
  ASSERT_TRUE(server->Receive(received.data(), length, 50));
  EXPECT_EQ(received.substr(980), "0123456789abcdefghij");

  // The 101st pending buffer is refused and leaves the queue as it was.
  for (std::size_t i = 0; i < CNetSock::kMaxPending; ++i) ASSERT_TRUE(client.Send(chunk, 10, 0));
  EXPECT_FALSE(client.Send(chunk, 10, 1));
  EXPECT_EQ(client.PendingCount(), CNetSock::kMaxPending);
  EXPECT_FALSE(client.IsInvalid());

  client.Close();
  // The hundred queued buffers were never sent, so the server meets the end of the stream with a
  // length of 0 and closes its own side.
  length = 10;
  EXPECT_FALSE(server->Receive(received.data(), length, 3));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(server->GetEventHandle(), -1);
}

}  // namespace
}  // namespace notify
