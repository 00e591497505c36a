// Auto-hunting: the hunting list, the first call, stepping through the members (skipping this terminal
// and members not among the free hosts), wrapping, duplicates, and ending a hunt.
#include "call_road_support.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using Texts = std::vector<std::string>;

class AutoHunting : public ::testing::Test {
protected:
  AutoHunting() {
    h.setHostAddress(kOwnHost);
    h.config().setString("NumberPlan", "700", "10.0.0.7");
    h.config().setString("NumberPlan", "701", "10.0.0.8");
    h.config().setString("NumberPlan", "702", "10.0.0.9");
    h.config().setString("NumberPlan", "709", kOwnHost);
    h.config().setString("AutoHunting", "other", "800;801");
    h.config().setString("AutoHunting", "desk", "700;701;702;701");
  }

  void Free(const char* host) {
    HOST_STATE_MSG record{};
    record.address = inet_addr(host);
    h.postRecord(TERMINAL_FREE, record);
    h.sync();
  }
  /// Presses the hunting function and the button of `number`; the member calls get `token`.
  void Hunt(const char* number, const std::string& token, std::uint32_t buttonId = 7) {
    h.endpoint()->nextCallToken = token;
    h.postRecord(FUNCTION_19_ADDRESS, Request(number, "", buttonId));
    Settle();
  }
  /// Lets the hunt take the steps it posts to itself (at most one per member).
  void Settle() {
    for (int i = 0; i < 5; ++i) h.sync();
  }
  /// The far end clears the call `token` of `number`; the next member gets `next`.
  void Cleared(const std::string& token, const char* number, const std::string& next) {
    h.endpoint()->nextCallToken = next;
    CONNECTION_CLEARED_PROPERTY_MSG record{};
    copyText(record.szToken, token);
    record.callEndReason = 17;
    record.request = Request(number);
    h.postRecord(ENDPOINT_CONNECTION_CLEARED, record);
    Settle();
  }
  Texts Placed() {
    Texts placed;
    for (const std::string& line : h.endpoint()->log().lines())
      if (line.starts_with("MakeCallLocked ")) placed.push_back(line.substr(15));
    return placed;
  }

  EngineHarness h;
};

TEST_F(AutoHunting, ListIsTheFirstEntryThatStartsWithTheNumber) {
  EXPECT_EQ(CLinkThread::GetAutoHuntingNumberTokens("700"), (Texts{"700", "701", "702", "701"}));
  EXPECT_TRUE(CLinkThread::GetAutoHuntingNumberTokens("701").empty());
  EXPECT_TRUE(CLinkThread::GetAutoHuntingNumberTokens("").empty());
}

// A number without a hunting list gives the error signal and releases the button; no hunt starts.
TEST_F(AutoHunting, NumberWithoutListIsRefused) {
  Hunt("799", "ip$10.0.0.7:1720/1");
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_RELEASED).size(), 1u);
  EXPECT_TRUE(Placed().empty());
}

// With no free host known the group's own number is not called first: the hunt steps to the second
// entry (a member without a button gets the hunting request), and each cleared member passes the hunt on.
// The duplicate at the end counts at its first place only, so its clearing ends the stepping.
TEST_F(AutoHunting, EmptyFreeListStartsAtTheSecondEntry) {
  Hunt("700", "ip$10.0.0.8:1720/1");
  EXPECT_EQ(Placed(), (Texts{"701"}));
  const auto* first = h.endpoint()->connection("ip$10.0.0.8:1720/1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fieldText(first->buttonReference.property.caption), "autohunting group");
  EXPECT_EQ(first->buttonReference.property.fromButton, 1u);
  EXPECT_EQ(fieldText(first->buttonReference.property.alias), "operator");

  Cleared("ip$10.0.0.8:1720/1", "701", "ip$10.0.0.9:1720/2");
  Cleared("ip$10.0.0.9:1720/2", "702", "ip$10.0.0.8:1720/3");
  EXPECT_EQ(Placed(), (Texts{"701", "702", "701"}));
  Cleared("ip$10.0.0.8:1720/3", "701", "ip$10.0.0.7:1720/4");
  EXPECT_EQ(Placed(), (Texts{"701", "702", "701"}));
}

// With the group's own number free it is called at once with the pressed button's request; once it
// clears, this terminal and members that are not free are skipped and the hunt wraps to the start.
TEST_F(AutoHunting, OwnNumberFirstThenSkipsAndWraps) {
  h.config().setString("AutoHunting", "desk", "700;709;702");
  Free("10.0.0.7");
  Free(kOwnHost);  // this terminal is skipped even when it is free
  Hunt("700", "ip$10.0.0.7:1720/1", 21);
  EXPECT_EQ(Placed(), (Texts{"700"}));
  const auto* call = h.endpoint()->connection("ip$10.0.0.7:1720/1");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->buttonReference.property.buttonId, 21u);

  Cleared("ip$10.0.0.7:1720/1", "700", "ip$10.0.0.7:1720/2");
  EXPECT_EQ(Placed(), (Texts{"700", "700"}));
}

// The hunting function pressed again during a hunt clears the current member's outgoing call and ends
// the hunt without a new one; that call's clearing then steps nowhere.
TEST_F(AutoHunting, SecondPressEndsTheHunt) {
  Free("10.0.0.7");
  Hunt("700", "ip$10.0.0.7:1720/1");
  h.endpoint()->log().clear();
  Hunt("800", "ip$10.0.0.8:1720/2");
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.0.7:1720/1"), 1u);
  Cleared("ip$10.0.0.7:1720/1", "700", "ip$10.0.0.8:1720/3");
  EXPECT_TRUE(Placed().empty());
}

// A hunt ended and started again while a step of the first one waits in the queue: only the new hunt
// steps on, so one member is called, not two.
TEST_F(AutoHunting, AStepOfAnEndedHuntIsDropped) {
  h.endpoint()->nextCallToken = "ip$10.0.0.8:1720/1";
  h.holdEngine();
  for (int i = 0; i < 3; ++i) h.postRecord(FUNCTION_19_ADDRESS, Request("700", "", 7));  // start, stop, start
  h.releaseEngine();
  Settle();
  EXPECT_EQ(Placed(), (Texts{"701"}));
}

// The cancel key without a hunt: an established call of the button is shown again, an outgoing one is
// cleared; the error signal sounds in every case.
TEST_F(AutoHunting, CancelWithoutHunt) {
  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.calls(CallSet::Outgoing).Add("10.0.0.8", "ip$10.0.0.8:1720/2");
  for (const char* number : {"700", "701", "702"}) {
    SCOPED_TRACE(number);
    h.clearRecords();
    h.endpoint()->log().clear();
    h.postRecord(FUNCTION_19_CANCEL, Request(number));
    h.sync();
    EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_ESTABLISHED).size(), std::string(number) == "700" ? 1u : 0u);
    EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.0.8:1720/2"), std::string(number) == "701" ? 1u : 0u);
    EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  }
}

}  // namespace
}  // namespace engine::test
