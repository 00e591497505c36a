// Call-back when free: marking the awaited subscriber, cancelling it, and asking the main window to call
// it when it (or the external line it leads to) is reported free while this terminal is free.
#include "call_road_support.h"
#include "engine/call_state_codes.h"
#include "engine/end_reasons.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using Texts = std::vector<std::string>;

NAME_STATE_MSG NameState(std::string_view name) {
  NAME_STATE_MSG record{};
  copyText(record.szName, name);
  return record;
}

class CallBack : public ::testing::Test {
protected:
  CallBack() {
    h.setHostAddress(kOwnHost);
    h.config().setString("NumberPlan", "201", "10.0.0.7");
    h.config().setString("NumberPlan", "202", "10.0.0.8");
    h.config().setString("LinePrefixPlan", "98", "1*jex control #1");
  }

  void Select(const USER_REQUEST_MSG& request, std::uint32_t code = FUNCTION_24_ADDRESS) {
    h.postRecord(code, request);
    h.sync();
  }
  void HostState(const char* host, bool free) {
    HOST_STATE_MSG record{};
    record.address = inet_addr(host);
    h.postRecord(free ? TERMINAL_FREE : TERMINAL_BUSY, record);
    h.sync();
  }
  /// The addresses the main window was asked to call.
  Texts Called() const {
    Texts called;
    for (const PostedRecord& record : OfCode(h.windowRecords(), GENERATOR_CALL_START))
      called.emplace_back(fieldText(record.as<ADDRESS_MSG>().szAddress));
    return called;
  }
  /// The mark changes, as "+address" and "-address".
  Texts Marks() const {
    Texts marks;
    for (const PostedRecord& record : h.windowRecords()) {
      if (record.code == CALLBACK_MARK) marks.push_back("+" + record.text());
      if (record.code == CALLBACK_UNMARK) marks.push_back("-" + record.text());
    }
    return marks;
  }

  EngineHarness h;
};

// A subscriber already in the free list, with this terminal free, is called at once; the button's press
// is reported released with the engine's own reason.
TEST_F(CallBack, AlreadyFreeSubscriberIsCalledAtOnce) {
  HostState("10.0.0.7", true);
  h.clearRecords();
  Select(Request("201"));
  EXPECT_EQ(h.windowCodes(),
            (std::vector<std::uint32_t>{CONNECTION_RELEASED, CALLBACK_UNMARK, CALLBACK_MARK, GENERATOR_CALL_START}));
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_RELEASED)[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason,
            static_cast<std::uint32_t>(kEngineReport));
  EXPECT_EQ(OfCode(h.notifyRecords(), NOTIFY_UPDATE_HOST_STATE).size(), 1u);
  EXPECT_EQ(Marks(), (Texts{"-", "+10.0.0.7"}));
  EXPECT_EQ(Called(), (Texts{"10.0.0.7"}));
}

// The awaited subscriber's free report makes the call; a second selection moves the mark, so only the
// second subscriber is called; the same subscriber selected again takes the mark off.
TEST_F(CallBack, FreeReportCallsOnlyTheAwaitedSubscriber) {
  Select(Request("201"));
  HostState("10.0.0.8", true);
  EXPECT_TRUE(Called().empty());
  HostState("10.0.0.7", true);
  EXPECT_EQ(Called(), (Texts{"10.0.0.7"}));

  h.clearRecords();
  HostState("10.0.0.8", false);
  Select(Request("202"));
  EXPECT_EQ(Marks(), (Texts{"-10.0.0.7", "+10.0.0.8"}));
  HostState("10.0.0.7", true);
  HostState("10.0.0.8", true);
  EXPECT_EQ(Called(), (Texts{"10.0.0.8"}));

  h.clearRecords();
  Select(Request("202"));
  EXPECT_EQ(Marks(), (Texts{"-10.0.0.8"}));
  HostState("10.0.0.8", true);
  EXPECT_TRUE(Called().empty());
}

// While this terminal is busy neither the selection of a subscriber already free nor its free report
// calls it; once this terminal reports itself free and the subscriber is still in the free list, the call
// is placed. A busy report of the subscriber does nothing.
TEST_F(CallBack, BusyTerminalDefersTheCall) {
  h.notify().busy = true;
  HostState("10.0.0.7", true);
  Select(Request("201"));
  EXPECT_TRUE(Called().empty());
  HostState("10.0.0.7", true);
  EXPECT_TRUE(Called().empty());

  h.notify().busy = false;
  HostState(kOwnHost, true);
  EXPECT_EQ(Called(), (Texts{"10.0.0.7"}));

  h.clearRecords();
  HostState("10.0.0.7", false);
  HostState(kOwnHost, true);
  EXPECT_TRUE(Called().empty());
}

// An awaited external number is called when the line named by its prefix is reported free on a host,
// and not while this terminal is busy.
TEST_F(CallBack, ExternalNumberWaitsForItsLine) {
  Select(Request("98123", "10.0.0.9"));
  h.postRecord(EXTERNAL_LINE_FREE_HOST, NameState("77"));
  h.postRecord(EXTERNAL_LINE_BUSY_HOST, NameState("98"));
  h.sync();
  EXPECT_TRUE(Called().empty());
  h.notify().busy = true;
  h.postRecord(EXTERNAL_LINE_FREE_HOST_2, NameState("98"));
  h.sync();
  EXPECT_TRUE(Called().empty());
  h.notify().busy = false;
  h.postRecord(EXTERNAL_LINE_FREE_HOST_2, NameState("98"));
  h.sync();
  EXPECT_EQ(Called(), (Texts{"98123@10.0.0.9"}));
}

// Cancelling: the awaited address, or a button without an address, takes the mark off; a cancel while
// nothing is awaited or for another address, and a selection of a button without an address, give the
// error signal and a second released report and change nothing.
TEST_F(CallBack, CancelAndRefusals) {
  struct Case {
    const char* name;
    const char* awaited;  // selected first; "" for nothing
    std::uint32_t code;
    const char* address;
    Texts marks;
    bool refused;
  };
  const Case cases[] = {
      {"cancel the awaited", "201", FUNCTION_24_CANCEL, "201", {"-10.0.0.7"}, false},
      {"cancel without address", "201", FUNCTION_24_CANCEL, "", {"-10.0.0.7"}, false},
      {"cancel another", "201", FUNCTION_24_CANCEL, "202", {}, true},
      {"cancel with nothing awaited", "", FUNCTION_24_CANCEL, "201", {}, true},
      {"select without address", "201", FUNCTION_24_ADDRESS, "", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(Request("201"), FUNCTION_24_CANCEL);  // starts from nothing awaited
    if (*c.awaited != '\0') Select(Request(c.awaited));
    h.clearRecords();
    Select(Request(c.address), c.code);
    EXPECT_EQ(Marks(), c.marks);
    EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_RELEASED).size(), c.refused ? 2u : 1u);
    EXPECT_EQ(Sounded(h, Tone::Error), c.refused ? 1u : 0u);
    HostState("10.0.0.7", true);
    EXPECT_EQ(Called().size(), c.refused && *c.awaited != '\0' ? 1u : 0u);
    HostState("10.0.0.7", false);
  }
}

}  // namespace
}  // namespace engine::test
