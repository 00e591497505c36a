// Calls between two terminals' endpoints on 127.0.0.1: the call data record crosses in the Setup, tshark
// decodes it, and calls placed and cleared from several threads stay consistent with the registry.
#include "h323stack/pcap_signal_tap.h"
#include "h323stack/wire_check.h"
#include "terminal_fixture.h"

#include <atomic>
#include <thread>

namespace calltest {
namespace {

using testsupport::waitUntil;

/// The one established call `terminal` answered, locked; empty when there is none in time.
engine::ConnectionLock AnsweredCall(TestTerminal& terminal) {
  engine::ConnectionLock found;
  // The lock that passes the test is moved into `found`, so the call stays locked from the check
  // until the caller lets it go. When the time runs out `found` is still empty, and the callers'
  // ASSERT_TRUE reports it.
  waitUntil([&] {
    for (const std::string& token : terminal.endpoint.GetAllConnections()) {
      engine::ConnectionLock call(terminal.endpoint.FindConnectionWithLock(token));
      // A terminal may hold calls it placed itself, so the side is tested as well as the state.
      // The lookup can also come back empty, when the call has ended since its token was listed.
      if (call && call->IsAnsweringSide() && static_cast<call::CMyConnection*>(call.get())->IsEstablished()) {
        found = std::move(call);
        return true;
      }
    }
    return false;
  });
  return found;
}

TEST(CallLoopback, TheCallDataRecordCrossesInTheSetupBothWays) {
  TestTerminal a, b;
  std::string token;
  {
    // The call comes back locked, and the texts are set before that lock goes, since b is expected
    // to find them in the Setup.
    engine::ConnectionLock placed(a.endpoint.MakeSimplexCall(Request(b.address(), 1), token));
    ASSERT_TRUE(placed);
    placed->SetOriginatingText("Диспетчер №1");
    // Longer than the record's field: of these 200 characters b reads back the first 127.
    placed->SetSwitchAddress(std::string(200, 's'));
  }
  {
    engine::ConnectionLock answered = AnsweredCall(b);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->IsSimplexCall());
    EXPECT_FALSE(answered->IsListeningCall());
    foundation::CALL_PROPERTY_DATA data{};
    answered->FillCallPropertyData(data);
    EXPECT_EQ(data.bAnsweringSide, 1u);
    EXPECT_EQ(data.bExternalLine, 0u) << "no line prefix is configured";
    EXPECT_EQ(foundation::fieldText(data.szLinePrefix), "");
    EXPECT_EQ(data.bCallDataText, 1u);
    EXPECT_EQ(foundation::fieldText(data.szCallDataText), "Диспетчер №1");
    EXPECT_EQ(foundation::fieldText(data.szSwitchAddress), std::string(127, 's'));
  }
  {
    engine::ConnectionLock placed(a.endpoint.FindConnectionWithLock(token));
    ASSERT_TRUE(placed);
    EXPECT_TRUE(placed->IsSimplexCall());
    EXPECT_FALSE(placed->IsAnsweringSide());
  }
  // The call is found by the button and address it was placed with, not by its token.
  ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address(), 1)));

  // The other way: b places a listening call with a switch address to a.
  std::string back;
  {
    engine::ConnectionLock placed(b.endpoint.MakeListeningCall(Request(a.address(), 2), back));
    ASSERT_TRUE(placed);
    placed->SetSwitchAddress("55@10.1.1.1");
  }
  // The call a placed earlier cannot be returned here even if it is still ending, because only the
  // answering side counts.
  engine::ConnectionLock answered = AnsweredCall(a);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(answered->IsListeningCall());
  EXPECT_FALSE(answered->IsSimplexCall());
  EXPECT_TRUE(answered->HasSwitchAddress());
  EXPECT_EQ(static_cast<call::CMyConnection*>(answered.get())->GetSwitchAddress(), "55@10.1.1.1");
}

TEST(CallLoopback, TsharkDecodesTheRecordInTheSetup) {
  if (!h323::test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  h323::test::TempCapture capture("record.pcap");
  // Declared before the terminals, so that it outlives the endpoint that is given its address.
  h323::test::PcapSignalTap tap(capture.path());
  {
    TestTerminal a, b;
    b.endpoint.UpdateSettings([](call::EndPointSettings& s) { s.autoAnswer = true; });
    // Set before the call is placed, so that the Setup is in the capture.
    a.endpoint.SetSignalTap(&tap);
    std::string token;
    {
      engine::ConnectionLock placed(a.endpoint.MakeDuplexPttCall(Request(b.address(), 1), token));
      ASSERT_TRUE(placed);
      placed->SetOriginatingText("Диспетчер");
    }
    ASSERT_TRUE(AnsweredCall(b));
    ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address(), 1)));
  }
  // Both terminals are gone by now; what the tap still holds must reach the file before tshark
  // reads it.
  tap.flush();
  const std::string fields = h323::test::tshark(
      capture.path(), "-Y 'h225.setup_element' -T fields -e h225.object -e h225.data -e data.data");
  // The output is three fields parted by tabs: object identifier, length, data. With no tab at all
  // `first` is npos, `first + 1` wraps to 0 and the second search fails too, so the check of
  // `second` covers both.
  const auto first = fields.find('\t'), second = fields.find('\t', first + 1);
  ASSERT_NE(second, std::string::npos) << fields;
  EXPECT_EQ(fields.substr(0, first), "1.2.840.113549.1.1.1");
  EXPECT_EQ(fields.substr(first + 1, second - first - 1), "816") << "data of 816 octets";
  std::string data = fields.substr(second + 1);
  while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
  std::erase(data, ':');
  // Two hex digits for each octet, so an octet offset is doubled to index the text: octet 552
  // starts at digit 1104.
  ASSERT_EQ(data.size(), 816u * 2);
  // Eight digits are a four-octet flag with its low octet first, so 01000000 is 1.
  EXPECT_EQ(data.substr(552 * 2, 8), "01000000") << "bDuplexPttCall";
  EXPECT_EQ(data.substr(20 * 2, 8), "01000000") << "bCallDataText";
  // Twenty digits are ten octets: the nine letters, one octet each, and the terminating zero.
  EXPECT_EQ(data.substr(24 * 2, 20), "c4e8f1efe5f2f7e5f000") << "the text in Windows-1251";
  EXPECT_EQ(h323::test::problems(capture.path()), "");
}

// Calls placed and cleared from two threads while a third reads the registry and looks calls up.
TEST(CallLoopback, CallsPlacedAndClearedFromTwoThreadsWhileTheRegistryIsRead) {
  TestTerminal a, b;
  const std::string address = b.address();
  std::atomic<bool> done{false};
  std::atomic<int> placedCalls{0};
  // Each thread keeps to its own button, so its placing and clearing never meet the other thread's
  // call.
  const auto placer = [&](std::uint32_t button) {
    for (int i = 0; i < 5; ++i) {
      std::string token;
      const foundation::USER_REQUEST_MSG request = Request(address, button);
      {
        engine::ConnectionLock placed(a.endpoint.MakeCallLocked(request, token));
        // A refused call is not tried again, so the count of 10 at the end also shows that none
        // was refused.
        if (!placed) continue;
        placed->SetOriginatingText("t");
      }
      ++placedCalls;
      // Clearing goes by the button's request, so the call has to be in the registry first.
      waitUntil([&] { return a.endpoint.GetCallRequest(token, nullptr); });
      a.endpoint.UserClearCall(request);
    }
  };
  std::thread reader([&] {
    while (!done) {
      std::string token;
      for (std::uint32_t button : {1u, 2u})
        if (a.endpoint.FindCallByButton(button, token, nullptr)) {
          engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(token));
          // The call may be cleared between the two lookups, which leaves the lock empty.
          if (call) (void)call->GetRemoteAddress();
        }
      (void)b.endpoint.GetAllConnections();
    }
  });
  std::thread first(placer, 1u), second(placer, 2u);
  first.join();
  second.join();
  // Set only after both placers have ended, so the reader runs alongside all their calls.
  done = true;
  reader.join();
  EXPECT_EQ(placedCalls.load(), 10);
  EXPECT_TRUE(waitUntil([&] { return a.endpoint.GetAllConnections().empty() && b.endpoint.GetAllConnections().empty(); }));
  EXPECT_TRUE(a.endpoint.IsCallRegistryEmpty()) << "every cleared call left the registry";
}

}  // namespace
}  // namespace calltest
