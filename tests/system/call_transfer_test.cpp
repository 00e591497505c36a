// A call handed over between three real terminals on one bridge: A talks with B, holds B with its switch
// key, calls C, C answers, and A's release key hands B over to C. C has a button for A but none for B: the
// transferred call is answered on C's intercom devices as the general answer key would answer it, B and C
// hear each other, A is left without a call and shows them busy, and C's release key ends the call on both.
#include "two_terminals_fixture.h"

#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace systemtest {
namespace {

constexpr const char* kButtonOfC = "Пульт В";
constexpr const char* kSwitchKey = "ПЕРЕКЛ";
constexpr const char* kReleaseKey = "ОТБОЙ";
constexpr std::uint32_t kSwitchFunction = 2;
constexpr std::uint32_t kReleaseFunction = 4;
constexpr const char* kConnected = "Соединение установлено";
constexpr const char* kReleased = "Разъединение соединения";

class CallTransferTest : public TwoTerminalsTest {
protected:
  CallTransferTest() : TwoTerminalsTest(3) {}

  /// A has buttons for B and C and the switch and release keys; B and C each a button for A, and C its
  /// release key. Every terminal's intercom talks on the headset, which a call without a button uses.
  void ConfigureTerminals() override {
    c = std::make_unique<Terminal>("В", network.node(2), network.address(2), network.broadcastAddress(), dir / "c");
    a->Configure(buttonOfB, b->Address());
    a->AddCallButton(kButtonOfC, c->Address(), 2);
    a->AddFunctionKey(kSwitchKey, kSwitchFunction, "*2", 1);
    a->AddFunctionKey(kReleaseKey, kReleaseFunction, "*4", 2);
    b->Configure(buttonOfA, a->Address());
    c->Configure(buttonOfA, a->Address());
    c->AddFunctionKey(kReleaseKey, kReleaseFunction, "*4");
    for (Terminal* t : {a.get(), b.get(), c.get()}) {
      platform::ConfigStore store(t->SettingsFile());
      store.setString("InternalCommunicationControl", "Headset1", "headset #1");
      store.setString("InternalCommunicationControl", "MicHeadset1", "headset #1");
      store.setInteger("InternalCommunicationControl", "ReciveMode", 0);
      store.setInteger("InternalCommunicationControl", "TransmitMode", 0);
      store.flush();
    }
  }
  void TearDown() override {
    c.reset();
    TwoTerminalsTest::TearDown();
  }

  /// A momentary key pressed and let go.
  ::testing::AssertionResult Tap(Terminal& t, const std::string& key) {
    ::testing::AssertionResult pressed = Click(t, "press", key);
    return pressed ? Click(t, "release", key) : pressed;
  }

  std::unique_ptr<Terminal> c;
};

TEST_F(CallTransferTest, ACallTransferredToATerminalWithoutAButtonForItsPartyIsConnectedWithSpeechBothWays) {
  StartBoth();
  if (HasFatalFailure()) return;
  std::string failure;
  ASSERT_TRUE(c->Start(failure)) << failure;
  ASSERT_TRUE(ShowsSoon(*c, buttonOfA, Available, "ready or idle"));
  ASSERT_TRUE(ShowsSoon(*a, kButtonOfC, Available, "ready or idle"));

  // A calls B; B answers by its button.
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "A's call rings on B";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "A talks with B";

  // A holds B with the switch key and calls C, who answers by its button.
  ASSERT_TRUE(Tap(*a, kSwitchKey));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, [](const ButtonLook& l) { return l.state == 5; }, "held"));
  ASSERT_TRUE(Click(*a, "press", kButtonOfC));
  ASSERT_TRUE(ShowsSoon(*c, buttonOfA, {4, 4, false})) << "A's call rings on C";
  ASSERT_TRUE(Click(*c, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, kButtonOfC, {2, 1, true})) << "A talks with C";
  ASSERT_TRUE(WritesSoon(*c, kConnected));

  // A's release key hands B over to C, which has no button for B: the call is connected all the same.
  const int connectedOnC = Written(*c, kConnected);
  ASSERT_TRUE(Tap(*a, kReleaseKey));
  EXPECT_TRUE(WritesSoon(*a, "Переключение соединения"));
  EXPECT_TRUE(WritesSoon(*c, "Абонент: " + b->Address())) << "C writes the transferred call";
  ASSERT_TRUE(WritesSoon(*c, kConnected, connectedOnC)) << "C's transferred call is connected";
  ASSERT_TRUE(WritesSoon(*b, "Абонент: " + c->Address())) << "B is connected with C";
  // A is left without a call; its buttons show B and C busy, talking with each other.
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {6, 1, false}));
  EXPECT_TRUE(ShowsSoon(*a, kButtonOfC, {6, 1, false}));
  Speak(*b, *c);

  // C's operator ends the call with the release key; B sees it end. Each has written the end of its call
  // with A already.
  ASSERT_TRUE(WritesSoon(*b, kReleased));
  ASSERT_TRUE(WritesSoon(*c, kReleased));
  const int releasedOnB = Written(*b, kReleased), releasedOnC = Written(*c, kReleased);
  ASSERT_TRUE(Tap(*c, kReleaseKey));
  EXPECT_TRUE(WritesSoon(*c, kReleased, releasedOnC));
  EXPECT_TRUE(WritesSoon(*b, kReleased, releasedOnB));
}

}  // namespace
}  // namespace systemtest
