/*
 * Checks a queue of calls in which each entry pairs an address with a token, adding entries as
 * text or from message records and then looking them up, pairing, deleting or clearing them. Every
 * test builds its own queue, so no entries pass from one to the next. Output strings often start
 * with a marker text, which shows whether a refused lookup left them alone. The trace level and
 * capture are shared outside the queue, so the test that changes them puts them back.
 */
#include "foundation/call_token_queue.h"

#include "foundation/record_text.h"
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

TEST(CallTokenQueue, AddStripsTheTransportPrefix) {
  CCallTokenQueue calls;
  EXPECT_TRUE(calls.Add("ip$10.0.0.9:1720", "ip$10.0.0.9:1720/3"));
  // An address without the "ip$" prefix is kept as given, including the "@" and the host behind
  // it.
  EXPECT_TRUE(calls.Add("12*ggs control #1@10.0.0.9", "ip$10.0.0.9:1720/4"));
  std::string address;
  EXPECT_TRUE(calls.Find("ip$10.0.0.9:1720/3", address));
  EXPECT_EQ(address, "10.0.0.9:1720");
  EXPECT_TRUE(calls.Find("ip$10.0.0.9:1720/4", address));
  EXPECT_EQ(address, "12*ggs control #1@10.0.0.9");
  EXPECT_FALSE(calls.Find("ip$10.0.0.9:1720/5", address));
}

TEST(CallTokenQueue, EmptyAddressOrTokenIsRefused) {
  CCallTokenQueue calls;
  EXPECT_FALSE(calls.Add("", "ip$h/1"));
  EXPECT_FALSE(calls.Add("10.0.0.9", ""));
  EXPECT_TRUE(calls.IsEmpty());
  EXPECT_EQ(calls.GetCount(), 0);
  std::string token = "untouched";
  EXPECT_FALSE(calls.GetFirstToken(token));
  EXPECT_EQ(token, "untouched");
}

// The arrival order and the token order are kept apart: the oldest call is not the smallest token.
TEST(CallTokenQueue, ArrivalOrderAndTokenOrder) {
  CCallTokenQueue calls;
  // The larger token is added first on purpose. Arrival order is then b/2, a/1 and token order
  // a/1, b/2, so index 1 giving a/1 proves that GetToken counts by arrival.
  calls.Add("10.0.0.2", "ip$b/2");
  calls.Add("10.0.0.1", "ip$a/1");
  std::string token;
  EXPECT_TRUE(calls.GetFirstToken(token));
  EXPECT_EQ(token, "ip$b/2");
  EXPECT_TRUE(calls.GetToken(token, 1));
  EXPECT_EQ(token, "ip$a/1");
  EXPECT_FALSE(calls.GetToken(token, 2));
  EXPECT_FALSE(calls.GetToken(token, -1));

  // GetAllToken appends in token order and does not empty the vector first, so "kept" stays in
  // front.
  std::vector<std::string> all{"kept"};
  EXPECT_TRUE(calls.GetAllToken(all));
  EXPECT_EQ(all, (std::vector<std::string>{"kept", "ip$a/1", "ip$b/2"}));
}

TEST(CallTokenQueue, LookupsByAddress) {
  CCallTokenQueue calls;
  calls.Add("ip$10.0.0.12", "ip$h/7");
  calls.Add("ip$10.0.0.1", "ip$h/8");
  std::string token;
  EXPECT_TRUE(calls.FindAddress("10.0.0.1", token));
  EXPECT_EQ(token, "ip$h/8");
  // FindAddress compares the whole address, so the shorter "10.0.0" finds nothing although both
  // entries begin with it.
  EXPECT_FALSE(calls.FindAddress("10.0.0", token));
  EXPECT_TRUE(calls.FindContaining("10.0.0.1", token));
  EXPECT_EQ(token, "ip$h/7");  // token order: /7 before /8, and "10.0.0.12" contains the text
}

// The other leg of a call shares its call reference exactly: reference 5 never pairs with 52.
TEST(CallTokenQueue, FindPairMatchesTheWholeCallReference) {
  CCallTokenQueue calls;
  calls.Add("10.0.0.9", "ip$10.0.0.9:1720/5");
  calls.Add("10.0.0.9", "ip$10.0.0.9:1720/52");
  std::string pair = "untouched";
  // The token's own entry does not count as its pair, and 52 merely begins with 5, so nothing
  // matches until "ip$localhost/5" is added.
  EXPECT_FALSE(calls.FindPair("ip$10.0.0.9:1720/5", pair)) << pair;
  EXPECT_EQ(pair, "untouched");
  calls.Add("10.0.0.1", "ip$localhost/5");
  EXPECT_TRUE(calls.FindPair("ip$10.0.0.9:1720/5", pair));
  EXPECT_EQ(pair, "ip$localhost/5");
  EXPECT_TRUE(calls.FindPair("ip$localhost/5", pair));
  EXPECT_EQ(pair, "ip$10.0.0.9:1720/5");
}

TEST(CallTokenQueue, FindPairOfATokenWithoutReferenceFailsWithATrace) {
  std::vector<std::string> lines;
  platform::trace::setLevel(5);
  // The capture holds a reference to the local vector, so it has to be removed before the test
  // returns. That happens ahead of ASSERT_EQ, which would leave the function early on failure.
  platform::trace::setCapture([&](int, std::string_view line) { lines.emplace_back(line); });
  CCallTokenQueue calls;
  calls.Add("10.0.0.1", "ip$localhost/5");
  std::string pair;
  EXPECT_FALSE(calls.FindPair("no-reference", pair));
  platform::trace::setCapture(nullptr);
  platform::trace::setLevel(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Exeption in CCallTokenQueue::FindPair(const std::string &token, std::string &pair )!!!"),
            std::string::npos);
}

// A token added twice is removed whole, so the set can become empty again.
TEST(CallTokenQueue, DeletingADuplicateTokenRemovesEveryEntry) {
  CCallTokenQueue calls;
  calls.Add("10.0.0.9", "ip$h/1");
  calls.Add("10.0.0.9", "ip$h/1");
  calls.Add("10.0.0.8", "ip$h/2");
  EXPECT_EQ(calls.GetCount(), 3);
  // One call removes both copies, taking the count from 3 to 1. A second delete of the same token
  // then reports false.
  EXPECT_TRUE(calls.DeleteAsToken("ip$h/1"));
  EXPECT_EQ(calls.GetCount(), 1);
  std::string token;
  EXPECT_TRUE(calls.GetToken(token, 0));
  EXPECT_EQ(token, "ip$h/2");
  EXPECT_FALSE(calls.DeleteAsToken("ip$h/1"));
  EXPECT_TRUE(calls.DeleteAsToken("ip$h/2"));
  EXPECT_TRUE(calls.IsEmpty());
  EXPECT_FALSE(calls.GetFirstToken(token));
}

TEST(CallTokenQueue, AddFromRecordsAndClear) {
  INCOMING_CALL_PROPERTY_MSG incoming{};
  copyText(incoming.szToken, "ip$10.0.0.9:1720/11");
  copyText(incoming.szAddress, "ip$10.0.0.9");
  CONNECTION_ESTABLISHED_PROPERTY_MSG established{};
  copyText(established.szToken, "ip$10.0.0.7:1720/12");
  // An established call takes its address from szRemoteName, while an incoming call takes it from
  // szAddress.
  copyText(established.szRemoteName, "3*radio control #1@10.0.0.7");
  USER_REQUEST_MSG request{};

  CCallTokenQueue calls;
  EXPECT_TRUE(calls.Add(&incoming));
  EXPECT_TRUE(calls.Add(&established));
  EXPECT_TRUE(calls.Add(&request, "ip$10.0.0.6:1720/13", "ip$10.0.0.6"));
  // The cast selects the overload for incoming calls, as a bare nullptr would fit either record
  // pointer. A null record is refused and leaves the count at 3.
  EXPECT_FALSE(calls.Add(static_cast<const INCOMING_CALL_PROPERTY_MSG*>(nullptr)));
  std::string address;
  EXPECT_TRUE(calls.Find("ip$10.0.0.9:1720/11", address));
  EXPECT_EQ(address, "10.0.0.9");
  EXPECT_TRUE(calls.Find("ip$10.0.0.7:1720/12", address));
  EXPECT_EQ(address, "3*radio control #1@10.0.0.7");
  EXPECT_EQ(calls.GetCount(), 3);

  calls.Clear();
  EXPECT_TRUE(calls.IsEmpty());
  std::string token;
  EXPECT_FALSE(calls.GetFirstToken(token));
}

}  // namespace
}  // namespace foundation
