// Aligned-PER primitives against encodings worked out by hand from X.691.
#include "h323stack/per_stream.h"

#include <gtest/gtest.h>

#include <functional>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

struct PrimitiveCase {
  const char* what;
  std::function<void(PerEncoder&)> encode;
  Bytes expected;
};

TEST(PerStream, PrimitivesMatchHandEncodings) {
  const PrimitiveCase cases[] = {
      {"3-bit field", [](PerEncoder& e) { e.putConstrained(5, 8); }, {0xA0}},
      {"range 256 is one aligned octet", [](PerEncoder& e) { e.putBit(true); e.putConstrained(200, 256); }, {0x80, 0xC8}},
      {"range 64K is two aligned octets", [](PerEncoder& e) { e.putConstrained(1000, 65536); }, {0x03, 0xE8}},
      {"range 2^32, one octet", [](PerEncoder& e) { e.putConstrained(1, 4294967296ull); }, {0x00, 0x01}},
      {"range 2^32, three octets", [](PerEncoder& e) { e.putConstrained(0x12345, 4294967296ull); }, {0x80, 0x01, 0x23, 0x45}},
      {"range of one takes no bits", [](PerEncoder& e) { e.putConstrained(0, 1); e.putBit(true); }, {0x80}},
      {"semi-constrained zero", [](PerEncoder& e) { e.putSemiConstrained(0); }, {0x01, 0x00}},
      {"unconstrained -1", [](PerEncoder& e) { e.putUnconstrained(-1); }, {0x01, 0xFF}},
      {"unconstrained 128 needs a sign octet", [](PerEncoder& e) { e.putUnconstrained(128); }, {0x02, 0x00, 0x80}},
      {"normally small 5", [](PerEncoder& e) { e.putSmall(5); }, {0x0A}},
      {"normally small 64 falls back", [](PerEncoder& e) { e.putSmall(64); }, {0x80, 0x01, 0x40}},
      {"small length 1", [](PerEncoder& e) { e.putSmallLength(1); }, {0x00}},
  };
  for (const auto& c : cases) {
    PerEncoder e;
    c.encode(e);
    EXPECT_EQ(e.octets(), c.expected) << c.what;
  }
}

TEST(PerStream, LengthDeterminantForms) {
  bool more = false;
  PerEncoder e;
  EXPECT_EQ(e.putLength(127, 0, 0, false, more), 127u);
  EXPECT_FALSE(more);
  EXPECT_EQ(e.putLength(128, 0, 0, false, more), 128u);
  EXPECT_EQ(e.putLength(16383, 0, 0, false, more), 16383u);
  EXPECT_EQ(e.putLength(70000, 0, 0, false, more), 65536u);
  EXPECT_TRUE(more);
  EXPECT_EQ(e.putLength(16384, 0, 0, false, more), 16384u);
  EXPECT_TRUE(more);
  EXPECT_EQ(e.octets(), (Bytes{0x7F, 0x80, 0x80, 0xBF, 0xFF, 0xC4, 0xC1}));

  PerDecoder d(e.octets());
  EXPECT_EQ(d.getLength(0, 0, false, more), 127u);
  EXPECT_EQ(d.getLength(0, 0, false, more), 128u);
  EXPECT_EQ(d.getLength(0, 0, false, more), 16383u);
  EXPECT_EQ(d.getLength(0, 0, false, more), 65536u);
  EXPECT_TRUE(more);
  EXPECT_EQ(d.getLength(0, 0, false, more), 16384u);
  EXPECT_TRUE(d.ok());
}

TEST(PerStream, DecoderReadsBackAndFailsStickily) {
  PerEncoder e;
  e.putBits(5, 3);
  e.putConstrained(0x12345, 4294967296ull);
  e.putUnconstrained(-300);
  e.putSmall(70);
  PerDecoder d(e.octets());
  EXPECT_EQ(d.getBits(3), 5u);
  EXPECT_EQ(d.getConstrained(4294967296ull), 0x12345u);
  EXPECT_EQ(d.getUnconstrained(), -300);
  EXPECT_EQ(d.getSmall(), 70u);
  EXPECT_TRUE(d.ok());
  EXPECT_EQ(d.getBits(8), 0u);
  EXPECT_FALSE(d.ok());
  EXPECT_EQ(d.getBits(1), 0u);
}

TEST(PerStream, OutOfRangeAndOversizedInputFail) {
  const Bytes seven{0xE0};
  PerDecoder range(seven);
  range.getConstrained(6);  // 3 bits holding 7 for a range of 6 values
  EXPECT_FALSE(range.ok());

  const Bytes hugeLength{0x8F, 0xFF, 0x01};
  PerDecoder octets(hugeLength);
  bool more = false;
  uint64_t n = octets.getLength(0, 0, false, more);
  EXPECT_TRUE(octets.viewOctets(n).empty());
  EXPECT_FALSE(octets.ok());

  const Bytes badFragment{0xC7};
  PerDecoder fragment(badFragment);
  fragment.getLength(0, 0, false, more);
  EXPECT_FALSE(fragment.ok());
}

}  // namespace
}  // namespace h323
