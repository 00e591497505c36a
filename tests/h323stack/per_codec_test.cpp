// The generic codec on small hand-made types: encodings worked out by hand from X.691, extensions skipped
// and preserved, constraint edges, and malformed input refused.
#include "h323stack/per_codec.h"

#include <gtest/gtest.h>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr AsnType kBool{.name = "Bool", .kind = AsnKind::Boolean};
constexpr AsnType kNull{.name = "Null", .kind = AsnKind::Null};
constexpr AsnType kByte{.name = "Byte", .kind = AsnKind::Integer, .hasLb = true, .hasUb = true, .lb = 0, .ub = 255};
constexpr AsnType kSmallExt{.name = "SmallExt", .kind = AsnKind::Integer, .extensible = true, .hasLb = true,
                            .hasUb = true, .lb = 1, .ub = 4};
constexpr AsnType kDigits{.name = "Digits", .kind = AsnKind::CharString, .hasLb = true, .hasUb = true, .lb = 1,
                          .ub = 128, .charSet = CharSet::Ia5, .alphabet = "0123456789#*,"};
constexpr AsnType kBmp{.name = "Bmp", .kind = AsnKind::CharString, .hasLb = true, .hasUb = true, .lb = 1, .ub = 256,
                       .charSet = CharSet::Bmp};
constexpr AsnType kNumeric4{.name = "Num", .kind = AsnKind::CharString, .hasLb = true, .hasUb = true, .lb = 4,
                            .ub = 4, .charSet = CharSet::Numeric};
constexpr AsnType kTbcd4{.name = "Tbcd", .kind = AsnKind::CharString, .hasLb = true, .hasUb = true, .lb = 1,
                         .ub = 4, .charSet = CharSet::Ia5, .alphabet = "0123456789#*abc"};
constexpr AsnType kOid{.name = "Oid", .kind = AsnKind::ObjectId};
constexpr AsnType kOctets{.name = "Octets", .kind = AsnKind::OctetString};
constexpr AsnType kGuid{.name = "Guid", .kind = AsnKind::OctetString, .hasLb = true, .hasUb = true, .lb = 16, .ub = 16};
constexpr AsnType kNulls{.name = "Nulls", .kind = AsnKind::SequenceOf, .element = &kNull};
constexpr AsnType kBytes1up{.name = "Bytes1up", .kind = AsnKind::SequenceOf, .hasLb = true, .lb = 1, .element = &kByte};
constexpr AsnType kBytes1to3{.name = "Bytes", .kind = AsnKind::SequenceOf, .hasLb = true, .hasUb = true, .lb = 1,
                             .ub = 3, .element = &kByte};

constexpr AsnField kOldFields[] = {{"a", &kBool, 0}};
constexpr AsnField kNewFields[] = {{"a", &kBool, 0}, {"b", &kBool, kOptional}};
constexpr AsnType kOldSeq{.name = "Old", .kind = AsnKind::Sequence, .extensible = true, .fields = kOldFields,
                          .rootCount = 1, .count = 1};
constexpr AsnType kNewSeq{.name = "New", .kind = AsnKind::Sequence, .extensible = true, .fields = kNewFields,
                          .rootCount = 1, .count = 2};

constexpr AsnType kOpenOctets{.name = "OpenOctets", .kind = AsnKind::OpenType, .element = &kOctets};
constexpr AsnField kEntryFields[] = {{"tag", &kOctets, kOptional}, {"data", &kOctets, 0}, {"flag", &kBool, kOptional}};
constexpr AsnType kEntry{.name = "Entry", .kind = AsnKind::Sequence, .fields = kEntryFields, .rootCount = 3,
                         .count = 3};
constexpr AsnType kEntries{.name = "Entries", .kind = AsnKind::SequenceOf, .element = &kEntry};
constexpr AsnField kLogFields[] = {{"a", &kBool, 0}, {"entries", &kEntries, 0}};
constexpr AsnType kLog{.name = "Log", .kind = AsnKind::Sequence, .extensible = true, .fields = kLogFields,
                       .rootCount = 1, .count = 2};

constexpr AsnField kOldAlts[] = {{"x", &kNull, 0}, {"y", &kBool, 0}};
constexpr AsnField kNewAlts[] = {{"x", &kNull, 0}, {"y", &kBool, 0}, {"z", &kByte, 0}};
constexpr AsnType kOldChoice{.name = "OldChoice", .kind = AsnKind::Choice, .extensible = true, .fields = kOldAlts,
                             .rootCount = 2, .count = 2};
constexpr AsnType kNewChoice{.name = "NewChoice", .kind = AsnKind::Choice, .extensible = true, .fields = kNewAlts,
                             .rootCount = 2, .count = 3};

constexpr AsnField kColours[] = {{"red", nullptr, 0}, {"green", nullptr, 0}, {"blue", nullptr, 0}};
constexpr AsnType kColour{.name = "Colour", .kind = AsnKind::Enumerated, .extensible = true, .fields = kColours,
                          .rootCount = 3, .count = 3};

Bytes encode(const AsnValue& v) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(perEncode(v, out, &error)) << error;
  return out;
}

AsnValue decode(const AsnType& t, const Bytes& data) {
  AsnValue v;
  std::string error;
  EXPECT_TRUE(perDecode(t, data, v, &error)) << error;
  return v;
}

TEST(PerCodec, StringsAndIdentifiersMatchHandEncodings) {
  AsnValue digits(kDigits);
  digits.setText("12#");
  // length 3 in 7 bits, aligned, then 4-bit indices into "#*,0123456789"
  EXPECT_EQ(encode(digits), (Bytes{0x04, 0x45, 0x00}));
  EXPECT_EQ(decode(kDigits, {0x04, 0x45, 0x00}).text(), "12#");

  AsnValue name(kBmp);
  name.setText("Ж");
  EXPECT_EQ(encode(name), (Bytes{0x00, 0x04, 0x16}));

  AsnValue pin(kNumeric4);
  pin.setText("1 90");  // fixed four 4-bit indices, 16 bits: not aligned
  EXPECT_EQ(encode(pin), (Bytes{0x20, 0xA1}));

  AsnValue sid(kTbcd4);
  sid.setText("2");  // length 0 in 2 bits, then aligned 4-bit index 4 into "#*0123456789abc"
  EXPECT_EQ(encode(sid), (Bytes{0x00, 0x40}));

  AsnValue oid(kOid);
  ASSERT_TRUE(oid.setOidText("0.0.8.2250.0.4"));
  EXPECT_EQ(encode(oid), (Bytes{0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x04}));
  EXPECT_EQ(decode(kOid, encode(oid)).oidText(), "0.0.8.2250.0.4");
}

TEST(PerCodec, CyrillicBmpTextRoundTrips) {
  AsnValue name(kBmp);
  name.setText("Диспетчер №1");
  EXPECT_EQ(decode(kBmp, encode(name)).text(), "Диспетчер №1");
}

TEST(PerCodec, ConstraintEdges) {
  AsnValue n(kSmallExt);
  n.setInteger(4);
  EXPECT_EQ(encode(n), (Bytes{0x60}));  // root: 0, then 3 in 2 bits
  n.setInteger(5);
  EXPECT_EQ(encode(n), (Bytes{0x80, 0x01, 0x05}));  // outside the root: 1, unconstrained
  EXPECT_EQ(decode(kSmallExt, encode(n)).integer(), 5);

  AsnValue b(kByte);
  b.setInteger(256);
  Bytes out;
  std::string error;
  EXPECT_FALSE(perEncode(b, out, &error));
  EXPECT_NE(error.find("range"), std::string::npos);

  AsnValue list(kBytes1to3);
  EXPECT_FALSE(perEncode(list, out));  // below the lower size bound
  for (int i = 0; i < 3; ++i) list.append().setInteger(i);
  EXPECT_EQ(decode(kBytes1to3, encode(list)).size(), 3u);
  list.append().setInteger(3);
  EXPECT_FALSE(perEncode(list, out));

  AsnValue guid(kGuid);
  guid.setOctets(Bytes(16, 0xAB));
  EXPECT_EQ(encode(guid).size(), 16u);  // fixed size: no length
  guid.setOctets(Bytes(15, 0xAB));
  EXPECT_FALSE(perEncode(guid, out));

  AsnValue digits(kDigits);
  digits.setText("12a");
  EXPECT_FALSE(perEncode(digits, out));
}

TEST(PerCodec, FragmentedOctetStringRoundTrips) {
  for (size_t size : {size_t{16384}, size_t{16389}, size_t{70000}}) {
    AsnValue v(kOctets);
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7);
    v.setOctets(data);
    Bytes wire = encode(v);
    EXPECT_EQ(decode(kOctets, wire).octetCopy(), data) << size;
  }
  AsnValue exact(kOctets);
  exact.setOctets(Bytes(16384, 1));
  Bytes wire = encode(exact);
  ASSERT_EQ(wire.size(), 16386u);
  EXPECT_EQ(wire.front(), 0xC1);
  EXPECT_EQ(wire.back(), 0x00);  // final zero-length chunk after an exact fragment
}

// An extension addition of 16K octets or more comes in fragments. Its values are read across them, also
// where an octet string or a presence bit and the value it stands for lie on both sides of a boundary; an
// older reader skips it.
TEST(PerCodec, ExtensionAdditionInFragmentsRoundTrips) {
  AsnValue v(kLog);
  v.field("a").setBoolean(true);
  AsnValue& entries = v.field("entries");
  for (int i = 0; i < 320; ++i) {
    AsnValue& entry = entries.append();
    if (i % 3 == 0) entry.field("tag").setOctets(Bytes(static_cast<size_t>(i % 5), 0xA5));
    entry.field("data").setOctets(Bytes(static_cast<size_t>(100 + i % 13), static_cast<uint8_t>(i)));
    if (i % 2 == 0) entry.field("flag").setBoolean(i % 4 == 0);
  }
  const Bytes wire = encode(v);
  ASSERT_GT(wire.size(), 2 * kPerFragment);
  const AsnValue back = decode(kLog, wire);
  ASSERT_EQ(back.find("entries")->size(), 320u);
  EXPECT_EQ(encode(back), wire);
  EXPECT_TRUE(decode(kOldSeq, wire).find("a")->boolean());
}

// Fragment lengths that break the rules or run past the input are refused with the reason, also inside an
// open type that came in fragments, where a length is read across a fragment boundary.
TEST(PerCodec, MalformedFragmentsAreRefused) {
  Bytes shortFragment{0xC1};
  shortFragment.resize(1 + 16000);
  Bytes noFinalLength{0xC1};
  noFinalLength.resize(1 + kPerFragment);
  // Contents of 16386 octets in two fragments: a 16K fragment of the octet string inside them, then its
  // final length, 5, in the second fragment with nothing after it.
  Bytes innerPastTheEnd{0xC1, 0xC1};
  innerPastTheEnd.resize(1 + kPerFragment);
  innerPastTheEnd.insert(innerPastTheEnd.end(), {0x02, 0x00, 0x05});
  struct Case {
    const char* what;
    Bytes data;
    const char* reason;
  };
  const Case cases[] = {
      {"fragment past the input", shortFragment, "length beyond the end of the input"},
      {"five 16K units in a fragment", {0xC5, 0x00}, "bad length fragment"},
      {"no length after a fragment", noFinalLength, "truncated input"},
      {"inner length past the contents", innerPastTheEnd, "length beyond the end of the input"},
  };
  for (const auto& c : cases) {
    AsnValue v;
    std::string error;
    EXPECT_FALSE(perDecode(kOpenOctets, c.data, v, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(PerCodec, SequenceExtensionIsSkippedByAnOlderReader) {
  AsnValue v(kNewSeq);
  v.field("a").setBoolean(true);
  v.field("b").setBoolean(false);
  const Bytes wire = encode(v);
  EXPECT_EQ(wire, (Bytes{0xC0, 0x40, 0x01, 0x00}));

  AsnValue old = decode(kOldSeq, wire);
  EXPECT_TRUE(old.find("a")->boolean());
  AsnValue back = decode(kNewSeq, wire);
  ASSERT_TRUE(back.has("b"));
  EXPECT_FALSE(back.find("b")->boolean());
}

TEST(PerCodec, UnknownChoiceAlternativeIsKeptAndReEncoded) {
  AsnValue v(kNewChoice);
  v.select("z").setInteger(5);
  const Bytes wire = encode(v);
  EXPECT_EQ(wire, (Bytes{0x80, 0x01, 0x05}));

  AsnValue old = decode(kOldChoice, wire);
  EXPECT_EQ(old.choiceName(), "");
  EXPECT_EQ(old.choiceIndex(), 2);
  EXPECT_EQ(encode(old), wire);
  EXPECT_EQ(encode(AsnValue(old)), wire);
  EXPECT_EQ(decode(kNewChoice, wire).alternative("z")->integer(), 5);
}

TEST(PerCodec, HugeExtensionIndexStaysOutsideTheRoot) {
  // Extension bit, a semi-constrained index of 2^64 - 1, then (for the choice) empty open-type contents.
  const Bytes choiceWire{0xC0, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  AsnValue choice = decode(kOldChoice, choiceWire);
  EXPECT_EQ(choice.choiceIndex(), INT32_MAX);
  EXPECT_EQ(choice.chosen(), nullptr);
  EXPECT_FALSE(encode(choice).empty());

  const Bytes enumWire{0xC0, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(decode(kColour, enumWire).integer(), INT32_MAX);
}

TEST(PerCodec, EnumeratedAndChoiceRoot) {
  AsnValue c(kColour);
  c.setEnum("blue");
  EXPECT_EQ(encode(c), (Bytes{0x40}));
  EXPECT_EQ(decode(kColour, {0x40}).enumName(), "blue");

  AsnValue ch(kNewChoice);
  ch.select("y").setBoolean(true);
  EXPECT_EQ(encode(ch), (Bytes{0x60}));  // root, index 1, TRUE
}

TEST(PerCodec, MalformedInputIsRefused) {
  struct Case {
    const char* what;
    const AsnType* type;
    Bytes data;
  };
  const Case cases[] = {
      {"empty input", &kByte, {}},
      {"truncated octets", &kOctets, {0x05, 0x01, 0x02}},
      {"digit index outside the alphabet", &kDigits, {0x00, 0xF0}},
      {"truncated extension contents", &kNewSeq, {0xC0, 0x40, 0x05, 0x00}},
      {"object identifier ending mid-arc", &kOid, {0x02, 0x00, 0x88}},
      {"four 64K fragments of NULLs", &kNulls, {0xC4, 0xC4, 0xC4, 0xC4, 0x00}},
      {"sequence-of length past the input", &kBytes1to3, {0xC0}},
      {"empty list below SIZE (1..MAX)", &kBytes1up, {0x00}},
  };
  for (const auto& c : cases) {
    AsnValue v;
    std::string error;
    EXPECT_FALSE(perDecode(*c.type, c.data, v, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A value keeps a short payload in itself and a longer one on the heap, characters one octet each while
// they fit: on both sides of each limit it reads back as given, after a copy and through the codec.
TEST(PerCodec, PayloadsReadBackOnBothSidesOfTheInlineLimit) {
  for (const char* text : {"1", "1234567", "12345678", "0123456789#*,0123456789"}) {
    AsnValue v(kDigits);
    v.setText(text);
    EXPECT_EQ(AsnValue(v).text(), text);
    EXPECT_EQ(decode(kDigits, encode(v)).text(), text);
  }
  for (const char* text : {"\xC3\xA9", "\xD0\x96", "\xD0\x96x", "abcdefgh\xD0\x96"}) {
    AsnValue v(kBmp);
    v.setText(text);
    EXPECT_EQ(AsnValue(v).text(), text);
    EXPECT_EQ(decode(kBmp, encode(v)).text(), text);
  }
  for (size_t n : {size_t{0}, size_t{7}, size_t{8}, size_t{300}}) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 1);
    AsnValue v(kOctets);
    v.setOctets(bytes);
    EXPECT_EQ(AsnValue(v).octetCopy(), bytes);
    EXPECT_EQ(decode(kOctets, encode(v)).octetCopy(), bytes);
    if (n > 1) {
      v.setOctets(v.octets().subspan(1));  // its own octets, one shorter
      EXPECT_EQ(v.octetCopy(), Bytes(bytes.begin() + 1, bytes.end()));
    }
  }
  AsnValue oid(kOid);
  ASSERT_TRUE(oid.setOidText("0.0.8.2250.0.4"));
  EXPECT_EQ(decode(kOid, encode(AsnValue(oid))).oidText(), "0.0.8.2250.0.4");

  AsnValue euro(kDigits);
  euro.setText("1\xE2\x82\xAC");  // a character no octet holds, kept to be refused by the encoder
  Bytes out;
  EXPECT_FALSE(perEncode(euro, out));
}

// A decoded SEQUENCE with one component holds it alone; adding another keeps it in place.
TEST(PerCodec, LoneComponentKeepsItsPlaceWhenOthersAreAdded) {
  AsnValue written(kNewSeq);
  written.field("a").setBoolean(true);
  AsnValue v = decode(kNewSeq, encode(written));
  const AsnValue* a = v.find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(v.find("b"), nullptr);
  v.field("b").setBoolean(false);
  EXPECT_EQ(v.find("a"), a);
  EXPECT_TRUE(a->boolean());
  const AsnValue copy(v);
  EXPECT_EQ(encode(copy), encode(v));
  EXPECT_TRUE(copy.find("a")->boolean());
  EXPECT_TRUE(copy.has("b"));
}

TEST(PerCodec, MissingMandatoryComponentIsAnEncodeError) {
  AsnValue v(kNewSeq);
  v.field("b").setBoolean(true);
  Bytes out;
  std::string error;
  EXPECT_FALSE(perEncode(v, out, &error));
  EXPECT_NE(error.find("a"), std::string::npos);
  EXPECT_THROW(v.field("nope"), std::logic_error);
}

}  // namespace
}  // namespace h323
