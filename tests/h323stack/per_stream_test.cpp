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

// An open type in fragments is read where its fragments lie: values run on from one piece into the next,
// positions count across them, and the end of the last piece is the end of the input.
TEST(PerStream, DecoderReadsPiecesAsOneInput) {
  const Bytes first{0x12, 0x34, 0x56};
  const Bytes second{0x78, 0x9A};
  const Bytes third{0xBC};
  const std::span<const uint8_t> pieces[] = {first, {}, second, third};

  PerDecoder bits(pieces);
  EXPECT_EQ(bits.remainingBits(), 48u);
  bits.skipBits(20);
  EXPECT_EQ(bits.getBits(12), 0x678u);  // the first piece's last nibble and, past an empty one, an octet
  EXPECT_EQ(bits.bitPosition(), 32u);
  EXPECT_TRUE(bits.peekBit(3));  // 0x12 = 0001 0010, in a piece already left behind
  EXPECT_FALSE(bits.peekBit(48));
  bits.skipBits(12);  // to the middle of the last piece
  EXPECT_EQ(bits.getBits(4), 0xCu);
  EXPECT_TRUE(bits.ok());
  EXPECT_FALSE(bits.getBit());
  EXPECT_FALSE(bits.ok());

  PerDecoder octets(pieces);
  octets.skipBits(16);
  EXPECT_EQ(octets.viewOctets(3).size(), 1u);  // the rest of the first piece
  EXPECT_EQ(octets.viewOctets(2).front(), 0x78);
  PerDecoder copied(pieces);
  copied.skipBits(8);
  uint8_t out[4] = {};
  copied.getOctetsInto(out, 4);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x34, 0x56, 0x78, 0x9A}));
  copied.getOctetsInto(out, 2);
  EXPECT_FALSE(copied.ok());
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
