// Q.931 messages and their information elements, byte for byte, and refusal of broken input.
#include "h323stack/q931.h"

#include <gtest/gtest.h>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

// The setters run in a different order from the expected bytes: encode() has to put these elements
// in ascending identifier order (0x04, 0x28, 0x70, 0x7E), however they were set.
TEST(Q931, SetupEncodesHeaderAndElementsInOrder) {
  Q931 setup(Q931::MsgType::Setup, 0x1234, false);
  setup.setUserUser({0xAA, 0xBB});
  setup.setDisplay("Op 1");
  setup.setBearerCapability();
  setup.setCalledPartyNumber({.digits = "123", .plan = 1, .type = 0});
  // The user-user length 0x0003 counts the 0x05 octet that encode() puts before the two octets
  // given.
  const Bytes expected{0x08, 0x02, 0x12, 0x34, 0x05,        // header: discriminator, reference, Setup
                       0x04, 0x03, 0x88, 0x90, 0xA5,        // bearer capability
                       0x28, 0x04, 'O', 'p', ' ', '1',      // display
                       0x70, 0x04, 0x81, '1', '2', '3',     // called party number
                       0x7E, 0x00, 0x03, 0x05, 0xAA, 0xBB};  // user-user: two-octet length
  EXPECT_EQ(setup.encode(), expected);
}

TEST(Q931, DecodeReadsBackEveryTypedElement) {
  // 0x7FFF fills all 15 bits of a two-octet call reference. The sixteenth is the direction flag,
  // so the wire holds 0xFF 0xFF and decode() must split the flag off again.
  Q931 msg(Q931::MsgType::ReleaseComplete, 0x7FFF, true);
  msg.setCause(16);
  msg.setKeypad("*12#");
  msg.setProgressIndicator(8);
  msg.setCallingPartyNumber({.digits = "4711", .plan = 9, .type = 4, .presentation = 1, .screening = 3});
  // 300 octets do not fit a one-octet length, so both octets of the user-user length are needed.
  Bytes big(300, 0x5C);
  msg.setUserUser(big);

  Q931 back;
  std::string error;
  ASSERT_TRUE(Q931::decode(msg.encode(), back, &error)) << error;
  EXPECT_EQ(back.type(), Q931::MsgType::ReleaseComplete);
  EXPECT_EQ(back.typeName(), "Release Complete");
  EXPECT_EQ(back.callReference(), 0x7FFF);
  EXPECT_TRUE(back.fromDestination());
  EXPECT_EQ(back.cause(), 16);
  EXPECT_EQ(back.keypad(), "*12#");
  EXPECT_EQ(back.progressDescription(), 8);
  auto calling = back.callingPartyNumber();
  ASSERT_TRUE(calling);
  EXPECT_EQ(calling->digits, "4711");
  EXPECT_EQ(calling->plan, 9);
  EXPECT_EQ(calling->type, 4);
  EXPECT_EQ(calling->presentation, 1);
  EXPECT_EQ(calling->screening, 3);
  EXPECT_EQ(back.userUser(), big);
  EXPECT_FALSE(back.display());
}

TEST(Q931, BrokenMessagesAreRefused) {
  // Each case breaks off or lies at a different point. The display claims 5 octets where 1
  // follows; the user-user claims 0x0100, that is 256, where 1 follows.
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"wrong discriminator", {0x09, 0x02, 0x00, 0x01, 0x05}},
      {"call reference too long", {0x08, 0x03, 0x00, 0x00, 0x01, 0x05}},
      {"header cut short", {0x08, 0x02, 0x00}},
      {"element length past the end", {0x08, 0x02, 0x00, 0x01, 0x05, 0x28, 0x05, 'a'}},
      {"user-user length past the end", {0x08, 0x02, 0x00, 0x01, 0x05, 0x7E, 0x01, 0x00, 0x05}},
      {"length octet missing", {0x08, 0x02, 0x00, 0x01, 0x05, 0x28}},
  };
  for (const auto& c : cases) {
    Q931 msg;
    std::string error;
    EXPECT_FALSE(Q931::decode(c.data, msg, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(Q931, TrailingNulOfKeypadAndDisplayIsNotText) {
  // The element lengths, 4 and 3, count the NULs, so decode() must accept them as contents and
  // drop them from the text.
  const Bytes data{0x08, 0x02, 0x00, 0x01, 0x7B,                  // Information
                   0x28, 0x04, 'O', 'p', 0x00, 0x00,              // display "Op" and two NULs
                   0x2C, 0x03, '*', '1', 0x00};                   // keypad "*1" and a NUL
  Q931 msg;
  ASSERT_TRUE(Q931::decode(data, msg));
  EXPECT_EQ(msg.display(), "Op");
  EXPECT_EQ(msg.keypad(), "*1");
}

TEST(Q931, UnknownAndSingleOctetElementsAreKept) {
  // 0xA1 has its top bit set and is a whole element without a length. Read as an ordinary element,
  // it would take the following 0x1C as a length of 28 and run past the end.
  const Bytes data{0x08, 0x02, 0x80, 0x01, 0x01, 0xA1, 0x1C, 0x02, 0x91, 0xA1};
  Q931 msg;
  ASSERT_TRUE(Q931::decode(data, msg));
  EXPECT_EQ(msg.type(), Q931::MsgType::Alerting);
  ASSERT_EQ(msg.elements().size(), 2u);
  EXPECT_TRUE(msg.has(0xA1));
  EXPECT_EQ(msg.find(Q931::kFacilityIe)->contents, (Bytes{0x91, 0xA1}));
  // 0xA1 must come out ahead of 0x1C again, so encoding cannot simply sort by identifier value.
  EXPECT_EQ(msg.encode(), data);
  EXPECT_FALSE(msg.userUser());
}

}  // namespace
}  // namespace h323
