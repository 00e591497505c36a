// Connection switching: function key 2 holds a call for the switch, the cancel key then transfers it to
// the second party (or the engine switches a line call's legs itself); without a switch the cancel key
// clears a call.
#include "call_road_support.h"
#include "engine/call_state_codes.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

constexpr const char* kHeld = "ip$10.0.0.7:1720/1";
constexpr const char* kActive = "ip$10.0.0.8:1720/2";

class ConnectionSwitch : public ::testing::Test {
protected:
  ConnectionSwitch() { h.setHostAddress(kOwnHost); }

  FakeConnection& Establish(const std::string& address, const std::string& token) {
    FakeConnection& call = h.endpoint()->addConnection(token);
    call.remoteAddress = address;
    h.calls(CallSet::Established).Add(address, token);
    return call;
  }
  void Key(std::uint32_t code) {
    h.clearRecords();
    h.endpoint()->log().clear();
    h.post(code);
    h.sync();
  }
  /// Holds `held`, calls a second party, and has that party's line leg switched with the held call.
  FakeConnection& SwitchOntoALine(FakeConnection& held) {
    Key(FUNCTION_KEY_2);
    Establish("10.0.0.9", "ip$10.0.0.9:1720/5");
    FakeConnection& lineLeg = Establish(fmt::format("3*ggs control #1@{}", kOwnHost), "ip$10.0.0.1:1721/5");
    lineLeg.secondPlayDevice = "speaker #2";
    held.log().clear();
    Key(CANCEL_KEY_IDLE);
    return lineLeg;
  }
  std::vector<std::string> Journal() {
    std::vector<std::string> texts;
    for (const PostedRecord& record : OfCode(h.windowRecords(), INFO_MESSAGE)) texts.push_back(record.text());
    return texts;
  }

  EngineHarness h;
};

// Function key 2 holds the call; once the second party answers, the cancel key asks the endpoint for a
// consultation transfer of the held call to the second call and journals the switch; the switch is then
// done, so the next cancel clears a call.
TEST_F(ConnectionSwitch, CancelWithPendingSwitchTransfersHeldToActive) {
  Establish("10.0.0.7", kHeld);
  Key(FUNCTION_KEY_2);
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_HELD}));

  Establish("10.0.0.8", kActive);
  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("ConsultationTransfer {} {}", kHeld, kActive)}));
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].find("Переключение соединения\nПереключаемый абонент: 10.0.0.7\nВызываемый абонент: 10.0.0.8"),
            std::string::npos);

  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("ClearCall {} 0", kActive)}));
}

// With only held calls the first becomes the switch candidate without a new hold; with no call at all the
// key reports a failed hold with the error signal.
TEST_F(ConnectionSwitch, FunctionKey2WithoutEstablishedCall) {
  Key(FUNCTION_KEY_2);
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_HOLD_FAILED}));
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);

  h.endpoint()->addConnection(kHeld).remoteAddress = "10.0.0.7";
  h.calls(CallSet::Held).Add("10.0.0.7", kHeld);
  Key(FUNCTION_KEY_2);
  EXPECT_TRUE(h.windowRecords().empty());
  EXPECT_EQ(h.endpoint()->connection(kHeld)->log().size(), 0u);
  Establish("10.0.0.8", kActive);
  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(h.endpoint()->log().count("ConsultationTransfer"), 1u);
}

// A line call's legs as the second party: the engine itself retrieves the held call onto the line leg,
// clears that leg, reports the held party released and limits the switched call's duration.
TEST_F(ConnectionSwitch, EngineSwitchOfALineCall) {
  h.config().setInteger("EndPointParameters", "EnforcedDurationLimit", 90);
  FakeConnection& held = Establish("10.0.0.7", kHeld);
  FakeConnection& lineLeg = SwitchOntoALine(held);
  const std::string line = fmt::format("3*ggs control #1@{}", kOwnHost);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.1:1721/5 0"}));
  EXPECT_TRUE(lineLeg.switchedAway);
  EXPECT_TRUE(held.switchedIn);
  EXPECT_EQ(held.switchAddress, line);
  EXPECT_EQ(held.secondPlayDevice, "speaker #2");
  EXPECT_EQ(held.log().lines(), (std::vector<std::string>{"RetrieveCall", "SetEnforcedDurationLimit 90"}));
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_RELEASED).size(), 1u);
  EXPECT_EQ(Journal().size(), 1u);
  EXPECT_TRUE(h.calls(CallSet::Held).IsEmpty());
}

// Without a stored limit a switched external connection lasts at most 180 s.
TEST_F(ConnectionSwitch, ASwitchedLineCallIsLimitedTo180SecondsByDefault) {
  FakeConnection& held = Establish("10.0.0.7", kHeld);
  SwitchOntoALine(held);
  EXPECT_EQ(held.log().lines(), (std::vector<std::string>{"RetrieveCall", "SetEnforcedDurationLimit 180"}));
}

// A pending switch whose held call is gone is dropped with the error signal.
TEST_F(ConnectionSwitch, HeldCallGoneDropsTheSwitch) {
  Establish("10.0.0.7", kHeld);
  Key(FUNCTION_KEY_2);
  h.calls(CallSet::Held).Clear();
  Establish("10.0.0.8", kActive);
  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  EXPECT_EQ(h.endpoint()->log().count("ConsultationTransfer"), 0u);
  Key(CANCEL_KEY_IDLE);  // no switch pending any more
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("ClearCall {} 0", kActive)}));
}

// Without a switch the cancel key clears the established call before an offered one, refuses an offered
// call when it is the only one, and with no call of the operator's clears the first ordinary connection;
// a listening connection ends the search untouched. The main window hears when no call is left.
TEST_F(ConnectionSwitch, CancelWithoutSwitchClearsACall) {
  Establish("10.0.0.7", kHeld);
  h.calls(CallSet::Incoming).Add("10.0.0.8", kActive);
  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("ClearCall {} 0", kHeld)}));

  h.calls(CallSet::Established).Clear();
  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("ClearCall {} 0", kActive)}));
  EXPECT_EQ(OfCode(h.windowRecords(), NO_ACTIVE_CALLS).size(), 1u);
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_FREE).size(), 1u);

  h.calls(CallSet::Incoming).Clear();
  h.endpoint()->removeConnection(kActive);
  h.endpoint()->connection(kHeld)->listening = true;
  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
  h.endpoint()->connection(kHeld)->listening = false;
  Key(CANCEL_KEY_IDLE);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("ClearCall {} 0", kHeld)}));
}

}  // namespace
}  // namespace engine::test
