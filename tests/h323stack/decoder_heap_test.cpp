// Peak heap of the PER decoder per input octet, for the two inputs a peer controls in bulk: a long H.245
// capability table and a Setup with a long token list. The binary counts every allocation itself, so it
// is a test of its own.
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

/// The stated bound: the decoder's budget per input octet, plus its fixed part twice over for the few
/// short-lived buffers it does not charge (presence bits, open-type contents).
constexpr double kBytesPerOctetBound = kPerDecodeBudgetPerOctet;
constexpr size_t kFixedAllowance = 2 * kPerDecodeBudgetFixed;

/// Peak heap in bytes while decoding `data` as `type`, over what was in use before.
size_t decodePeak(const AsnType& type, const std::vector<uint8_t>& data) {
  const size_t before = g_current.load();
  g_peak = before;
  {
    AsnValue decoded;
    std::string error;
    EXPECT_TRUE(perDecode(type, data, decoded, &error)) << error;
  }
  return g_peak.load() - before;
}

void report(const char* what, size_t octets, size_t peak) {
  const double perOctet = static_cast<double>(peak) / static_cast<double>(octets);
  std::printf("%s: %zu octets, peak heap %zu bytes, %.1f bytes per input octet (bound %.0f)\n", what, octets, peak,
              perOctet, kBytesPerOctetBound);
  EXPECT_LE(peak, kFixedAllowance + static_cast<size_t>(kBytesPerOctetBound * static_cast<double>(octets))) << what;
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

}  // namespace
}  // namespace h323
