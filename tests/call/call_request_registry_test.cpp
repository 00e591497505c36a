// The call-request registry: which call belongs to which button.
#include "call/call_request_registry.h"

#include <gtest/gtest.h>

namespace {

using foundation::USER_REQUEST_MSG;

// Everything not named by an argument stays zero, so tests can compare the button, the auto-answer
// flag and the stamp without interference from other fields.
USER_REQUEST_MSG Request(std::uint32_t buttonId, std::uint32_t stampSeconds = 0, std::uint32_t autoAnswer = 0) {
  USER_REQUEST_MSG request{};
  request.property.buttonId = buttonId;
  request.property.autoAnswer = autoAnswer;
  request.stamp.seconds = stampSeconds;
  return request;
}

TEST(CallRequestRegistry, SameButtonFindsTheTokenThatSortsFirst) {
  call::CallRequestRegistry registry;
  // Tokens are registered in the order 9, 10, 11. The lookup by button answers in string order and
  // the oldest token follows registration order, so the two checks below name different calls.
  registry.RegisterCallRequest("ip$localhost/9", Request(5));
  registry.RegisterCallRequest("ip$localhost/10", Request(5));
  registry.RegisterCallRequest("ip$localhost/11", Request(6));
  std::string token;
  USER_REQUEST_MSG found{};
  ASSERT_TRUE(registry.FindCallByButton(5, token, &found));
  EXPECT_EQ(token, "ip$localhost/10");  // "1" sorts before "9"
  EXPECT_EQ(found.property.buttonId, 5u);
  // The record pointer is optional, here and in GetCallRequest: null asks just whether there is a
  // match.
  EXPECT_FALSE(registry.FindCallByButton(4, token, nullptr));
  EXPECT_EQ(registry.GetOldestRegisteredToken(), "ip$localhost/9");
}

TEST(CallRequestRegistry, SecondRegisterKeepsTheFirstRequestAndUnregisterRemovesItWhole) {
  call::CallRequestRegistry registry;
  registry.RegisterCallRequest("t", Request(1, 100));
  // Registering a token again is ignored, not merged: button 1 and stamp 100 must come back, not 2
  // and 200.
  registry.RegisterCallRequest("t", Request(2, 200));
  USER_REQUEST_MSG back{};
  ASSERT_TRUE(registry.UnregisterCallRequest("t", &back));
  EXPECT_EQ(back.property.buttonId, 1u);
  EXPECT_EQ(back.stamp.seconds, 100u);
  // Removal has to clear the record of registration order as well as the map entry, or the oldest
  // token would still name a call that has ended.
  EXPECT_TRUE(registry.IsCallRegistryEmpty());
  EXPECT_EQ(registry.GetOldestRegisteredToken(), "");
  EXPECT_FALSE(registry.GetCallRequest("t", nullptr));
}

TEST(CallRequestRegistry, UnknownTokensChangeNothing) {
  call::CallRequestRegistry registry;
  registry.RegisterCallRequest("known", Request(1));
  // Button 99 is a marker that no registered request uses, so any write to the output would show.
  USER_REQUEST_MSG untouched = Request(99);
  EXPECT_FALSE(registry.UnregisterCallRequest("unknown", &untouched));
  EXPECT_EQ(untouched.property.buttonId, 99u) << "nothing handed back";
  EXPECT_FALSE(registry.UpdateButtonReference("unknown", Request(2)));
  EXPECT_FALSE(registry.GetCallRequest("unknown", nullptr));
  // The known call is still there after the failed calls made with the other token.
  EXPECT_TRUE(registry.GetCallRequest("known", nullptr));
}

TEST(CallRequestRegistry, UpdateReplacesTheButtonRecordAndKeepsTheStamp) {
  call::CallRequestRegistry registry;
  registry.RegisterCallRequest("t", Request(1, 100, 0));
  // The update passes stamp 555 and auto-answer 1. The flag is taken over from 0 to 1, while the
  // stamp stays at the 100 given on registration.
  ASSERT_TRUE(registry.UpdateButtonReference("t", Request(1, 555, 1)));
  USER_REQUEST_MSG stored{};
  ASSERT_TRUE(registry.UnregisterCallRequest("t", &stored));
  EXPECT_EQ(stored.property.autoAnswer, 1u);
  EXPECT_EQ(stored.stamp.seconds, 100u);
}

}  // namespace
