// Every top-level message type of H.245, RAS and H.450.1 with random contents (optional components,
// extension additions, values outside extensible constraints) encodes, decodes and re-encodes to the
// same octets; each alternative of the top-level choices is reached.
#include "h323stack/asn_populate.h"
#include "h323stack/h225_types.h"
#include "h323stack/h245_types.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

#include <gtest/gtest.h>

#include <set>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

/// Round-trips `count` random values of `type`; returns the names of the top-level alternatives seen
/// (second level for a CHOICE of CHOICEs such as MultimediaSystemControlMessage).
std::set<std::string> roundTrip(const AsnType& type, int count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    AsnValue v(type);
    test::populate(v, rng);
    Bytes first, second;
    std::string error;
    EXPECT_TRUE(perEncode(v, first, &error)) << type.name << ": " << error;
    AsnValue back;
    EXPECT_TRUE(perDecode(type, first, back, &error)) << type.name << " #" << i << ": " << error;
    EXPECT_TRUE(perEncode(back, second, &error)) << error;
    EXPECT_EQ(first, second) << type.name << " #" << i;
    if (::testing::Test::HasFailure()) break;
    std::string name(back.choiceName());
    if (const AsnValue* inner = back.chosen(); inner && inner->type()->kind == AsnKind::Choice)
      name += "." + std::string(inner->choiceName());
    seen.insert(name);
  }
  return seen;
}

TEST(MessageRoundTrip, H245MultimediaSystemControlMessages) {
  auto seen = roundTrip(h245::MultimediaSystemControlMessage, 1500, 245);
  for (const char* m : {"request.masterSlaveDetermination", "request.terminalCapabilitySet",
                        "request.openLogicalChannel", "request.closeLogicalChannel",
                        "request.roundTripDelayRequest", "response.masterSlaveDeterminationAck",
                        "response.terminalCapabilitySetAck", "response.openLogicalChannelAck",
                        "response.openLogicalChannelReject", "response.closeLogicalChannelAck",
                        "response.roundTripDelayResponse", "command.endSessionCommand",
                        "indication.userInput"})
    EXPECT_TRUE(seen.contains(m)) << m;
}

TEST(MessageRoundTrip, RasMessages) {
  auto seen = roundTrip(h225::RasMessage, 1500, 1719);
  for (const char* m : {"gatekeeperRequest", "gatekeeperConfirm", "gatekeeperReject", "registrationRequest",
                        "registrationConfirm", "registrationReject", "unregistrationRequest",
                        "unregistrationConfirm", "admissionRequest", "admissionConfirm", "admissionReject",
                        "disengageRequest", "disengageConfirm", "infoRequest", "infoRequestResponse"})
    EXPECT_TRUE(seen.contains(m)) << m;
}

TEST(MessageRoundTrip, H450ApdusAndArguments) {
  roundTrip(h450::H4501SupplementaryService, 300, 450);
  for (const AsnType* t : {&h450::CTIdentifyRes, &h450::CTInitiateArg, &h450::CTSetupArg, &h450::HoldNotificArg,
                           &h450::RetrieveNotificArg, &h450::CINotificationArg, &h450::CIGetCIPLRes,
                           &h450::CIIsOptArg, &h450::CIRequestArg})
    roundTrip(*t, 100, 4502);
}

}  // namespace
}  // namespace h323
