// Peak heap of the PER decoder per input octet, for the inputs a peer controls in bulk: a long H.245
// capability table, a Setup with a long token list and large messages made of many of the smallest values;
// and the budget held for input packed as densely as the encoding allows. The binary counts every
// allocation itself, so it is a test of its own.
#include "h323stack/h225_types.h"
#include "h323stack/h245_types.h"
#include "h323stack/per_codec.h"
#include "h323stack/signal_pdu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_current{0};
std::atomic<size_t> g_peak{0};

// Each block carries its size in front, so a plain delete can give it back.
constexpr size_t kHeader = alignof(std::max_align_t);

void* counted(size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  const size_t now = g_current.fetch_add(size) + size;
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return block + kHeader;
}

void release(void* p) {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  g_current.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace h323 {
namespace {

/// What a valid large message may cost per input octet.
constexpr double kGoalPerOctet = 16;

/// Peak heap in bytes while decoding `data` as `type`, over what was in use before; `accepted` says whether
/// the decoder took the input.
size_t decodePeak(const AsnType& type, const std::vector<uint8_t>& data, bool* accepted = nullptr) {
  const size_t before = g_current.load();
  g_peak = before;
  {
    AsnValue decoded;
    std::string error;
    const bool good = perDecode(type, data, decoded, &error);
    if (accepted) {
      *accepted = good;
    } else {
      EXPECT_TRUE(good) << error;
    }
  }
  return g_peak.load() - before;
}

size_t budgetFor(size_t octets) {
  return kPerDecodeBudgetFixed + kPerDecodeBudgetPerOctet * octets;
}

void report(const char* what, size_t octets, size_t peak) {
  const double perOctet = static_cast<double>(peak) / static_cast<double>(octets);
  std::printf("%s: %zu octets, peak heap %zu bytes, %.1f bytes per input octet (goal %.0f)\n", what, octets, peak,
              perOctet, kGoalPerOctet);
  EXPECT_LE(perOctet, kGoalPerOctet) << what;
  EXPECT_LE(peak, budgetFor(octets)) << what;
}

TEST(DecoderHeap, LongCapabilityTableStaysASmallMultipleOfTheInput) {
  AsnValue message(h245::MultimediaSystemControlMessage);
  AsnValue& tcs = message.select("request").select("terminalCapabilitySet");
  tcs.field("sequenceNumber").setInteger(1);
  tcs.field("protocolIdentifier").setOidText("0.0.8.245.0.8");
  AsnValue& table = tcs.field("capabilityTable");
  for (int i = 1; i <= 256; ++i) {
    AsnValue& entry = table.append();
    entry.field("capabilityTableEntryNumber").setInteger(i);
    entry.field("capability").select("receiveAudioCapability").select("g711Alaw64k").setInteger(20);
  }
  AsnValue& descriptors = tcs.field("capabilityDescriptors");
  for (int d = 0; d < 256; ++d) {
    AsnValue& descriptor = descriptors.append();
    descriptor.field("capabilityDescriptorNumber").setInteger(d);
    AsnValue& simultaneous = descriptor.field("simultaneousCapabilities");
    for (int s = 0; s < 16; ++s) {
      AsnValue& alternatives = simultaneous.append();
      for (int n = 1; n <= 8; ++n) alternatives.append().setInteger(n);
    }
  }
  std::vector<uint8_t> encoded;
  std::string error;
  ASSERT_TRUE(perEncode(message, encoded, &error)) << error;
  report("H.245 capability table", encoded.size(), decodePeak(h245::MultimediaSystemControlMessage, encoded));
}

TEST(DecoderHeap, LongSetupTokenListStaysASmallMultipleOfTheInput) {
  SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, 1, false);
  AsnValue& tokens = setup.body().field("tokens");
  for (int i = 0; i < 20000; ++i) tokens.append().field("tokenOID").setOidText("0.0");
  std::vector<uint8_t> encoded;
  std::string error;
  ASSERT_TRUE(perEncode(setup.userInformation(), encoded, &error)) << error;
  report("Setup token list", encoded.size(), decodePeak(h225::H323_UserInformation, encoded));
}

std::vector<uint8_t> encodedSetup(const SignalPdu& setup) {
  std::vector<uint8_t> encoded;
  std::string error;
  EXPECT_TRUE(perEncode(setup.userInformation(), encoded, &error)) << error;
  return encoded;
}

std::vector<uint8_t> setupWithDialledDigits() {
  SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, 1, false);
  for (const char* list : {"sourceAddress", "destinationAddress"}) {
    AsnValue& aliases = setup.body().field(list);
    for (int i = 0; i < 5000; ++i) aliases.append().select("dialledDigits").setText(std::to_string(i % 10));
  }
  return encodedSetup(setup);
}

std::vector<uint8_t> setupWithSupportedFeatures() {
  SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, 1, false);
  AsnValue& features = setup.body().field("supportedFeatures");
  for (int i = 0; i < 5000; ++i) features.append().field("id").select("standard").setInteger(i);
  return encodedSetup(setup);
}

std::vector<uint8_t> setupWithEmptyFastStart(int count) {
  SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, 1, false);
  AsnValue& fastStart = setup.body().field("fastStart");
  for (int i = 0; i < count; ++i) fastStart.append().setOctets(std::string_view());
  return encodedSetup(setup);
}

std::vector<uint8_t> capabilitySetOfSingleAlternatives() {
  AsnValue message(h245::MultimediaSystemControlMessage);
  AsnValue& tcs = message.select("request").select("terminalCapabilitySet");
  tcs.field("sequenceNumber").setInteger(1);
  tcs.field("protocolIdentifier").setOidText("0.0.8.245.0.8");
  AsnValue& table = tcs.field("capabilityTable");
  AsnValue& entry = table.append();
  entry.field("capabilityTableEntryNumber").setInteger(1);
  entry.field("capability").select("receiveAudioCapability").select("g711Alaw64k").setInteger(20);
  AsnValue& descriptors = tcs.field("capabilityDescriptors");
  for (int d = 0; d < 64; ++d) {
    AsnValue& descriptor = descriptors.append();
    descriptor.field("capabilityDescriptorNumber").setInteger(d);
    AsnValue& simultaneous = descriptor.field("simultaneousCapabilities");
    for (int s = 0; s < 256; ++s) simultaneous.append().append().setInteger(1);
  }
  std::vector<uint8_t> encoded;
  std::string error;
  EXPECT_TRUE(perEncode(message, encoded, &error)) << error;
  return encoded;
}

// Large messages made of many small values, each shape as small as it may validly be: these cost the most
// heap per octet that a real message can. An extension addition of 16K octets or more comes in fragments.
TEST(DecoderHeap, ManySmallValuesStayASmallMultipleOfTheInput) {
  struct Case {
    const char* what;
    const AsnType* type;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"Setup with one-digit dialled aliases", &h225::H323_UserInformation, setupWithDialledDigits()},
      {"Setup with standard supported features", &h225::H323_UserInformation, setupWithSupportedFeatures()},
      {"Setup with empty fast start elements", &h225::H323_UserInformation, setupWithEmptyFastStart(15000)},
      {"Setup with empty fast start elements in fragments", &h225::H323_UserInformation,
       setupWithEmptyFastStart(40000)},
      {"capability set of single alternatives", &h245::MultimediaSystemControlMessage,
       capabilitySetOfSingleAlternatives()},
  };
  for (const Case& c : cases) report(c.what, c.data.size(), decodePeak(*c.type, c.data));
}

}  // namespace
}  // namespace h323

namespace h323 {
namespace {

constexpr AsnType kFlag{.name = "Flag", .kind = AsnKind::Boolean};
constexpr AsnType kFlags{.name = "Flags", .kind = AsnKind::SequenceOf, .element = &kFlag};
constexpr AsnType kShortFlags{.name = "ShortFlags", .kind = AsnKind::SequenceOf, .hasLb = true, .hasUb = true,
                              .ub = 65535, .element = &kFlag};
constexpr AsnType kDigit{.name = "Digit", .kind = AsnKind::Integer, .hasLb = true, .hasUb = true, .ub = 7};
constexpr AsnType kDigits{.name = "Digits", .kind = AsnKind::SequenceOf, .element = &kDigit};
constexpr AsnType kBlob{.name = "Blob", .kind = AsnKind::OctetString};
constexpr AsnType kWrapped{.name = "Wrapped", .kind = AsnKind::OpenType, .element = &kBlob};

/// A list of `count` elements of `type`, each set to 1: a BOOLEAN takes one bit, as densely as a peer can
/// pack values.
std::vector<uint8_t> list(const AsnType& type, size_t count) {
  AsnValue value(type);
  for (size_t i = 0; i < count; ++i) value.append().setInteger(1);
  std::vector<uint8_t> encoded;
  EXPECT_TRUE(perEncode(value, encoded));
  return encoded;
}

/// An open type carrying `count` octets, both in fragments.
std::vector<uint8_t> wrapped(size_t count) {
  AsnValue open(kWrapped);
  open.contents().setOctets(std::vector<uint8_t>(count, 0x5A));
  std::vector<uint8_t> encoded;
  EXPECT_TRUE(perEncode(open, encoded));
  return encoded;
}

// Values packed as densely as the encoding allows cost far more than 16 bytes per octet: they are taken
// while they fit the budget and refused before they are built when they do not, and the heap in use never
// goes past the budget, also for lists and open types in fragments.
TEST(DecoderHeap, DenseValuesStayWithinTheBudget) {
  struct Case {
    const char* what;
    const AsnType* type;
    std::vector<uint8_t> data;
    bool accepted;
  };
  const Case cases[] = {
      {"short list that fits", &kShortFlags, list(kShortFlags, 600), true},
      {"short list past the budget", &kShortFlags, list(kShortFlags, 65535), false},
      {"list in fragments that fits", &kDigits, list(kDigits, 40000), true},
      {"list in fragments past the budget", &kFlags, list(kFlags, 40000), false},
      {"open type in fragments", &kWrapped, wrapped(40000), true},
  };
  for (const Case& c : cases) {
    bool accepted = false;
    const size_t peak = decodePeak(*c.type, c.data, &accepted);
    std::printf("%s: %zu octets, peak heap %zu bytes, budget %zu\n", c.what, c.data.size(), peak,
                budgetFor(c.data.size()));
    EXPECT_EQ(accepted, c.accepted) << c.what;
    EXPECT_LE(peak, budgetFor(c.data.size())) << c.what;
  }
}

}  // namespace
}  // namespace h323
