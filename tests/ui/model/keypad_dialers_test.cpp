// The keypad's dial string and the dialers' requests: what the list shows after each key, what each
// dialer asks for, and the request's bytes at the offsets the dispatch thread reads.
#include "ui/window/dial_requests.h"
#include "ui/window/dial_string.h"
#include "ui/window/keypad_keys.h"

#include "foundation/message_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ui {
namespace {

using Lines = std::vector<std::string>;

// The list holds at most two lines here, the header and one line that is rewritten in place, so
// pressing 1, 2 and # ends in a single "12#" and not in three lines.
TEST(DialString, TheHeaderAppearsWithTheFirstKeyAndTheStringIsReplacedUnderIt) {
  DialString dial;
  dial.Append("1");
  EXPECT_EQ(dial.lines(), (Lines{"Набор номера:", "1"}));
  dial.Append("2");
  dial.Append("#");
  EXPECT_EQ(dial.lines(), (Lines{"Набор номера:", "12#"}));
  EXPECT_EQ(dial.text(), "12#");
  dial.Clear();
  EXPECT_EQ(dial.lines(), (Lines{"Набор номера:", ""})) << "the header stays for good";
  EXPECT_EQ(dial.text(), "");
  // Appending nothing leaves the blank second line only because the header is already there; on a
  // fresh DialString the same call shows no lines at all, as the next test checks.
  dial.Append("");
  EXPECT_EQ(dial.lines(), (Lines{"Набор номера:", ""})) << "an empty string shown already stays shown";
}

TEST(DialString, NothingIsShownBeforeTheFirstCharacter) {
  DialString dial;
  dial.Clear();
  dial.Append("");
  EXPECT_TRUE(dial.lines().empty());
}

TEST(DialString, AVeryLongStringIsKeptAndShownWhole) {
  DialString dial;
  const std::string digits(5000, '7');
  // One character per call, as keys arrive, so the text is built up over 5000 appends and a length
  // limit on either text() or the shown line would fail the test.
  for (char c : digits) dial.Append(std::string(1, c));
  EXPECT_EQ(dial.text(), digits);
  EXPECT_EQ(dial.lines(), (Lines{"Набор номера:", digits}));
}

TEST(KeypadKeys, DigitsSendInputSymbolsOnlyAppendAndTheGatewayKeysAreSilent) {
  // Nothing and Inactive are still entries of the key table: the lookup finds them and yields
  // their action, whereas an id outside the table yields an empty optional.
  const std::vector<std::pair<int, KeypadAction>> cases = {
      {1007, KeypadAction::Digit},   {1017, KeypadAction::Digit},    {1024, KeypadAction::Digit},
      {1023, KeypadAction::Symbol},  {1025, KeypadAction::Symbol},   {1003, KeypadAction::Clear},
      {1002, KeypadAction::Nothing}, {1005, KeypadAction::Nothing},  {1018, KeypadAction::Nothing},
      {1026, KeypadAction::Nothing}, {1006, KeypadAction::Nothing},  {1010, KeypadAction::Inactive},
      {1014, KeypadAction::Inactive},
  };
  for (const auto& [id, action] : cases) {
    SCOPED_TRACE(id);
    // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(FindKeypadKey(id).has_value());
    EXPECT_EQ(FindKeypadKey(id)->action, action);
  }
  EXPECT_FALSE(FindKeypadKey(1047).has_value()) << "the list is no key";
  // Joining the captions in table order checks count, order and uniqueness at once: a missing,
  // doubled or misplaced digit key changes the string.
  std::string digits;
  for (const KeypadKey& key : KeypadKeys())
    if (key.action == KeypadAction::Digit) digits += key.caption;
  EXPECT_EQ(digits, "1234567890");
}

const DialGateways kGateways{"10.0.0.5", "9", "10.0.0.6", "8"};

TEST(DialPlans, EachOperationNamesItsAddressButtonKeyTextAndCode) {
  struct Case {
    DialOperation operation;
    const char* address;
    const char* lookupKey;
    const char* keyText;
    const char* gateway;
    bool ownAlias;
    std::uint32_t code;
    bool click;
    bool clears;
    bool pressedLook;
  };
  using foundation::BUTTON_DOWN;
  using foundation::BUTTON_UP;
  const Case cases[] = {
      {DialOperation::ViaAtcGateway, "9123", "9123@10.0.0.5", "telephone dialer", "10.0.0.5", true, BUTTON_DOWN, true, false, true},
      {DialOperation::ViaCityGateway, "8123", "8123@10.0.0.6", "telephone dialer", "10.0.0.6", true, BUTTON_DOWN, true, true, true},
      {DialOperation::Number, "123", "123", "telephone dialer", "", true, BUTTON_DOWN, false, true, true},
      {DialOperation::GeneratorStart, "123", "123", "call generator", "", true, BUTTON_DOWN, false, false, true},
      {DialOperation::GeneratorStop, "123", "123", "call generator", "", false, BUTTON_UP, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookupKey);
    const DialPlan plan = PlanDial(c.operation, "123", kGateways);
    EXPECT_EQ(plan.address, c.address);
    EXPECT_EQ(plan.lookupKey, c.lookupKey);
    EXPECT_EQ(plan.keyText, c.keyText);
    EXPECT_EQ(plan.gateway, c.gateway);
    EXPECT_EQ(plan.ownAlias, c.ownAlias);
    EXPECT_EQ(plan.code, c.code);
    EXPECT_EQ(plan.clickSound, c.click);
    EXPECT_EQ(plan.clearsDialString, c.clears);
    EXPECT_EQ(plan.pressedLook, c.pressedLook);
  }
}

TEST(DialPlans, AnEmptyNumberStillDialsThePrefixAlone) {
  EXPECT_EQ(PlanDial(DialOperation::ViaAtcGateway, "", kGateways).address, "9");
  EXPECT_EQ(PlanDial(DialOperation::Number, "", kGateways).address, "");
}

/// The 1320 bytes of a request, laid out by offset as the dispatch thread reads them.
class GoldenRequest {
public:
  // Zeroing first makes each byte a test does not write an expectation of zero, so stray data in
  // unused fields or behind a short text fails the comparison.
  GoldenRequest() { m_bytes.fill(0); }
  // Copies no terminator, since the zeroed buffer supplies it; offset plus length must stay within
  // the 1320 bytes, because nothing here checks it.
  void text(std::size_t offset, const std::string& value) { std::memcpy(&m_bytes[offset], value.data(), value.size()); }
  void word(std::size_t offset, std::uint32_t value) { std::memcpy(&m_bytes[offset], &value, sizeof value); }
  /// Compares everything but the time stamp at 1304.
  ::testing::AssertionResult matches(const foundation::USER_REQUEST_MSG& request) const {
    // The byte offsets hold only for this exact size, so a changed structure stops the build
    // instead of shifting the comparison.
    static_assert(sizeof request == 1320);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
    // Stops before the last 16 bytes, which hold the current time and differ on each run; the
    // first differing offset is reported so it can be matched to a field.
    for (std::size_t i = 0; i < 1304; ++i)
      if (bytes[i] != m_bytes[i])
        return ::testing::AssertionFailure() << "byte " << i << " is " << int(bytes[i]) << ", not " << int(m_bytes[i]);
    return ::testing::AssertionSuccess();
  }

private:
  std::array<unsigned char, 1320> m_bytes;
};

// Neighbouring text fields lie 128 bytes apart, such as 20 and 148 or 660 and 788. The number 4711
// arrives as "94711" because the plan has already put the gateway prefix in front.
TEST(DialRequests, ARequestWithoutAButtonCarriesTheDefaultsAtTheirOffsets) {
  const DialPlan plan = PlanDial(DialOperation::ViaAtcGateway, "4711", kGateways);
  const foundation::USER_REQUEST_MSG request = BuildDialRequest(plan, "pult-a", "headset #1", "headset #1 mic");
  GoldenRequest golden;
  golden.text(20, "headset #1");       // speaker
  golden.text(148, "headset #1 mic");  // microphone
  golden.text(532, "telephone dialer");
  golden.text(660, "94711");
  golden.text(788, "pult-a");
  golden.text(916, "10.0.0.5");
  golden.word(1056, 1);  // connect speaker
  golden.word(1060, 1);  // connect microphone
  golden.word(1080, 1);  // press flag
  EXPECT_TRUE(golden.matches(request));
  // matches() leaves the stamp out, so it needs this check of its own.
  EXPECT_NE(request.stamp.seconds, 0u) << "stamped now";
}

// The alias "pult-a" is passed in, yet the bytes from 788 must be zero because the stop plan has
// ownAlias false. Of 300 digits 127 remain, at 660 to 786, so byte 787 stays zero as the
// terminator before the alias field.
TEST(DialRequests, TheGeneratorsStopCarriesNoAliasAndLongTextsAreCutAt127Bytes) {
  const std::string address(300, '5');
  const DialPlan plan = PlanDial(DialOperation::GeneratorStop, address, kGateways);
  const foundation::USER_REQUEST_MSG request = BuildDialRequest(plan, "pult-a", "", "");
  GoldenRequest golden;
  golden.text(532, "call generator");
  golden.text(660, std::string(127, '5'));
  golden.word(1056, 1);
  golden.word(1060, 1);
  // The flag is 1 for a stop too, although the plan's code is BUTTON_UP.
  golden.word(1080, 1);
  EXPECT_TRUE(golden.matches(request));
}

}  // namespace
}  // namespace ui
