// Hold and retrieve: the hold key's sequence, a refused hold or retrieve, the filing of held calls, the
// far end's hold with the held tone, and the conference room's hold of its members.
#include "call_road_support.h"
#include "engine/call_state_codes.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

constexpr const char* kFirst = "ip$10.0.0.7:1720/1";
constexpr const char* kSecond = "ip$10.0.0.8:1720/2";

class HoldRetrieve : public ::testing::Test {
protected:
  HoldRetrieve() { h.setHostAddress(kOwnHost); }

  FakeConnection& Establish(const std::string& address, const std::string& token) {
    FakeConnection& call = h.endpoint()->addConnection(token);
    call.remoteAddress = address;
    h.calls(CallSet::Established).Add(address, token);
    return call;
  }
  void HoldKey() {
    h.clearRecords();
    h.post(USER_HOLD);
    h.sync();
  }
  std::string Filed(CallSet set, const std::string& token) {
    std::string address;
    h.calls(set).Find(token, address);
    return address;
  }
  std::vector<std::string> Tokens(CallSet set) {
    std::vector<std::string> tokens;
    h.calls(set).GetAllToken(tokens);
    return tokens;
  }
  std::string Token(const PostedRecord& record) { return std::string(fieldText(record.as<HOLD_STATE_PROPERTY_MSG>().szToken)); }

  EngineHarness h;
};

// Two established calls: the key holds the older, then the second; with nothing established it takes the
// older held call back; with nothing at all it plays the error signal.
TEST_F(HoldRetrieve, HoldKeySequence) {
  Establish("10.0.0.7", kFirst);
  Establish("10.0.0.8", kSecond);

  HoldKey();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_HELD}));
  EXPECT_EQ(Token(h.windowRecords()[0]), kFirst);
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_FREE).size(), 1u);
  EXPECT_EQ(Filed(CallSet::Held, kFirst), "10.0.0.7");
  EXPECT_EQ(Tokens(CallSet::Established), (std::vector<std::string>{kSecond}));

  HoldKey();
  EXPECT_EQ(Token(h.windowRecords()[0]), kSecond);
  EXPECT_TRUE(h.calls(CallSet::Established).IsEmpty());

  HoldKey();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_RETRIEVED}));
  EXPECT_EQ(Token(h.windowRecords()[0]), kFirst);
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 1u);
  EXPECT_EQ(Tokens(CallSet::Established), (std::vector<std::string>{kFirst}));
  EXPECT_EQ(Tokens(CallSet::Held), (std::vector<std::string>{kSecond}));
  EXPECT_EQ(h.endpoint()->connection(kFirst)->log().lines(), (std::vector<std::string>{"HoldCall", "RetrieveCall"}));
  EXPECT_EQ(Sounded(h, Tone::Error), 0u);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);

  h.calls(CallSet::Established).Clear();
  h.calls(CallSet::Held).Clear();
  HoldKey();
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  EXPECT_TRUE(h.windowRecords().empty());
}

// A hold the connection refuses is reported as failed with one error signal; the call stays established,
// the terminal is not announced free, and the key takes no held call back instead.
TEST_F(HoldRetrieve, RefusedHoldIsReportedAsFailed) {
  Establish("10.0.0.7", kFirst).holdResult = 0;
  h.endpoint()->addConnection(kSecond).remoteAddress = "10.0.0.8";
  h.calls(CallSet::Held).Add("10.0.0.8", kSecond);

  HoldKey();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_HOLD_FAILED}));
  EXPECT_TRUE(h.notifyRecords().empty());
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  EXPECT_EQ(Tokens(CallSet::Established), (std::vector<std::string>{kFirst}));
  EXPECT_EQ(Tokens(CallSet::Held), (std::vector<std::string>{kSecond}));
  EXPECT_EQ(h.endpoint()->connection(kSecond)->log().size(), 0u);
}

// A refused retrieve is reported after the bookkeeping, and the call goes back among the held calls under
// the address it was filed with.
TEST_F(HoldRetrieve, RefusedRetrieveLeavesTheCallHeld) {
  FakeConnection& call = h.endpoint()->addConnection(kFirst);
  call.remoteAddress = "10.0.0.7";
  call.retrieveResult = 0;
  h.calls(CallSet::Held).Add("555@10.0.0.1", kFirst);

  HoldKey();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_RETRIEVED, CONNECTION_RETRIEVE_FAILED}));
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  EXPECT_TRUE(h.calls(CallSet::Established).IsEmpty());
  EXPECT_EQ(Filed(CallSet::Held, kFirst), "555@10.0.0.1");
}

// A call filed under this host's own address is held under its call address on this host; a paired call
// is held by its leg on the local channel, and both legs are filed as held.
TEST_F(HoldRetrieve, FilingOfHeldCalls) {
  Establish(kOwnHost, kFirst).callAddress = "555";
  HoldKey();
  EXPECT_EQ(Filed(CallSet::Held, kFirst), "555@10.0.0.1");

  h.calls(CallSet::Held).Clear();
  const std::string line = fmt::format("3*ggs control #1@{}", kOwnHost);
  Establish("10.0.0.8", "ip$10.0.0.8:1720/5");
  Establish(line, "ip$10.0.0.1:1721/5");
  HoldKey();
  EXPECT_EQ(Token(h.windowRecords()[0]), "ip$10.0.0.1:1721/5");
  EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.1:1721/5")->log().count("HoldCall"), 1u);
  EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.8:1720/5")->log().count("HoldCall"), 0u);
  EXPECT_EQ(Filed(CallSet::Held, "ip$10.0.0.1:1721/5"), line);
  EXPECT_EQ(Filed(CallSet::Held, "ip$10.0.0.8:1720/5"), "10.0.0.8");
  EXPECT_TRUE(h.calls(CallSet::Established).IsEmpty());
}

// Calls that cannot be held: a mix-listening call this terminal answered, a simplex call away from a local
// loudspeaker line. The key then holds the next call.
TEST_F(HoldRetrieve, UnholdableCallsAreSkipped) {
  FakeConnection& mix = Establish("10.0.0.7", kFirst);
  mix.answeringSide = mix.mixListening = true;
  Establish("10.0.0.8", kSecond).buttonReference.property.simplex = 1;
  Establish("10.0.0.9", "ip$10.0.0.9:1720/3");
  HoldKey();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_HELD}));
  EXPECT_EQ(Token(h.windowRecords()[0]), "ip$10.0.0.9:1720/3");
  EXPECT_EQ(h.endpoint()->connection(kFirst)->log().size(), 0u);
  EXPECT_EQ(h.endpoint()->connection(kSecond)->log().size(), 0u);
}

// A call whose connection is gone is forgotten by every set and nothing is reported.
TEST_F(HoldRetrieve, VanishedConnectionIsForgotten) {
  h.calls(CallSet::Established).Add("10.0.0.7", kFirst);
  h.calls(CallSet::Incoming).Add("10.0.0.7", kFirst);
  TOKEN_STAMP_MSG record{};
  copyText(record.szToken, kFirst);
  h.postRecord(CONNECTION_REMOTE_HOLD, record);
  h.sync();
  EXPECT_TRUE(h.calls(CallSet::Established).IsEmpty());
  EXPECT_TRUE(h.calls(CallSet::Incoming).IsEmpty());
  EXPECT_EQ(h.postedCount(), 0u);
}

// The far end holds the call: it is filed as held, the terminal is free and the held tone repeats until the
// far end takes it back.
TEST_F(HoldRetrieve, RemoteHoldAndRetrieve) {
  Establish("10.0.0.7", kFirst);
  TOKEN_STAMP_MSG record{};
  copyText(record.szToken, kFirst);
  h.postRecord(CONNECTION_REMOTE_HOLD, record);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_REMOTE_HELD}));
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_FREE).size(), 1u);
  EXPECT_EQ(Filed(CallSet::Held, kFirst), "10.0.0.7");
  EXPECT_EQ(Sounded(h, Tone::Held), 1u);
  h.advance(4000ms);
  EXPECT_EQ(Sounded(h, Tone::Held), 2u);

  h.clearRecords();
  h.postRecord(CONNECTION_REMOTE_RETRIEVE, record);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_REMOTE_RETRIEVED}));
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 1u);
  EXPECT_EQ(Tokens(CallSet::Established), (std::vector<std::string>{kFirst}));
  EXPECT_FALSE(h.engine().IsRemoteHoldSoundRunning());
  h.advance(8000ms);
  EXPECT_EQ(Sounded(h, Tone::Held), 0u);
}

// The conference room holds a member: filed as held and shown as held by the far end; a refused hold is
// reported as failed and changes nothing.
TEST_F(HoldRetrieve, ConferenceHoldOfAMember) {
  Establish("10.0.0.7", kFirst).holdResult = 0;
  TOKEN_STAMP_MSG record{};
  copyText(record.szToken, kFirst);
  h.postRecord(HOLD_CONFERENCE_CALL, record);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_HOLD_FAILED}));
  EXPECT_EQ(Tokens(CallSet::Established), (std::vector<std::string>{kFirst}));

  h.endpoint()->connection(kFirst)->holdResult = 1;
  h.clearRecords();
  h.postRecord(HOLD_CONFERENCE_CALL, record);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_REMOTE_HELD}));
  EXPECT_EQ(Filed(CallSet::Held, kFirst), "10.0.0.7");

  h.clearRecords();
  h.postRecord(RETRIEVE_CONFERENCE_CALL, record);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_REMOTE_RETRIEVED}));
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 1u);
  EXPECT_EQ(Tokens(CallSet::Established), (std::vector<std::string>{kFirst}));
}

}  // namespace
}  // namespace engine::test
