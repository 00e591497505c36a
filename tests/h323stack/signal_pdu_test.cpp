// H.225.0 call signalling messages: every message type built, encoded and read back; the fields the call
// layer uses; random fully-populated messages round-tripping; broken user information refused.
#include "h323stack/signal_pdu.h"

#include "h323stack/asn_populate.h"
#include "h323stack/h225_fields.h"
#include "h323stack/h225_types.h"
#include "h323stack/per_codec.h"

#include <gtest/gtest.h>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failure the test goes on with whatever encode() left in the result.
Bytes wire(const SignalPdu& pdu) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(pdu.encode(out, &error)) << error;
  return out;
}

SignalPdu parse(const Bytes& data) {
  SignalPdu pdu;
  std::string error;
  EXPECT_TRUE(SignalPdu::decode(data, pdu, &error)) << error;
  return pdu;
}

// uuieBodyFor() must name the body that build() makes for each type listed here; the round trip
// below compares the two.
const Q931::MsgType kAllTypes[] = {
    Q931::MsgType::Setup,           Q931::MsgType::CallProceeding, Q931::MsgType::Alerting,
    Q931::MsgType::Connect,         Q931::MsgType::ReleaseComplete, Q931::MsgType::Facility,
    Q931::MsgType::Progress,        Q931::MsgType::Information,    Q931::MsgType::Notify,
    Q931::MsgType::Status,          Q931::MsgType::StatusEnquiry,  Q931::MsgType::SetupAcknowledge,
};

TEST(SignalPdu, EveryMessageTypeRoundTrips) {
  for (Q931::MsgType type : kAllTypes) {
    // The last argument is false only for Setup, which the calling side sends; the other types are
    // built as coming from the called side.
    SignalPdu pdu = SignalPdu::build(type, 77, type != Q931::MsgType::Setup);
    const Bytes first = wire(pdu);
    SignalPdu back = parse(first);
    EXPECT_EQ(back.q931().type(), type);
    EXPECT_EQ(back.bodyName(), uuieBodyFor(type));
    EXPECT_EQ(back.q931().callReference(), 77);
    // Comparing the encodings also covers fields that have no check of their own here: anything
    // lost or altered in decoding would change the second set of bytes.
    EXPECT_EQ(wire(back), first) << back.bodyName();
  }
}

TEST(SignalPdu, SetupCarriesTheFieldsTheCallLayerUses) {
  SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, 0x0102, false);
  setup.q931().setCalledPartyNumber({.digits = "0123456789*#"});
  AsnValue& body = setup.body();
  AsnValue& dest = body.field("destinationAddress");
  // setAlias() picks the alternative from the text. Digits, * and # alone become dialledDigits,
  // while the letters and space in the next alias make it an h323-ID.
  setAlias(dest.append(), "0123456789*#");
  setAlias(dest.append(), "11*radio control#st1");
  // An h323-ID travels as 16-bit characters, so this text has to be converted from UTF-8 and back
  // without loss.
  setAlias(dest.append(), "Диспетчер 2");
  body.field("conferenceGoal").select("invite");
  setIpEndpoint(body.field("destCallSignalAddress"), {{127, 0, 0, 1}, 1720});
  setNonStandardByOid(setup.uuPdu().field("nonStandardData"), "1.3.6.1.4.1.99999.1", {'r', 'e', 'c'});
  setup.uuPdu().field("h245Tunnelling").setBoolean(true);
  body.field("fastStart").append().setOctets(Bytes{0x01, 0x02});

  SignalPdu back = parse(wire(setup));
  const AsnValue* s = back.body("setup");
  ASSERT_TRUE(s);
  const AsnValue* d = s->find("destinationAddress");
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 3u);
  EXPECT_TRUE((*d)[0].is("dialledDigits"));
  EXPECT_EQ(aliasText((*d)[0]), "0123456789*#");
  EXPECT_TRUE((*d)[1].is("h323-ID"));
  EXPECT_EQ(aliasText((*d)[1]), "11*radio control#st1");
  EXPECT_EQ(aliasText((*d)[2]), "Диспетчер 2");
  EXPECT_EQ(s->find("conferenceGoal")->choiceName(), "invite");
  EXPECT_EQ(ipEndpoint(*s->find("destCallSignalAddress")), (IpEndpoint{{127, 0, 0, 1}, 1720}));
  // The test never sets the protocol identifier, nor the bearer capability checked at the end:
  // build() has to supply both for a Setup.
  EXPECT_EQ(s->find("protocolIdentifier")->oidText(), kH225ProtocolId);
  const AsnValue* ns = back.uuPdu().find("nonStandardData");
  ASSERT_TRUE(ns);
  EXPECT_EQ(ns->find("nonStandardIdentifier")->alternative("object")->oidText(), "1.3.6.1.4.1.99999.1");
  EXPECT_EQ(ns->find("data")->octetCopy(), (Bytes{'r', 'e', 'c'}));
  EXPECT_TRUE(back.uuPdu().find("h245Tunnelling")->boolean());
  EXPECT_EQ(back.q931().calledPartyNumber()->digits, "0123456789*#");
  EXPECT_TRUE(back.q931().has(Q931::kBearerCapabilityIe));
}

TEST(SignalPdu, FacilityForwardAndReleaseReason) {
  SignalPdu facility = SignalPdu::build(Q931::MsgType::Facility, 5, true);
  AsnValue& f = facility.body();
  f.field("reason").select("callForwarded");
  setAlias(f.field("alternativeAliasAddress").append(), "2001");
  setIpEndpoint(f.field("alternativeAddress"), {{10, 1, 2, 3}, 1721});
  SignalPdu back = parse(wire(facility));
  const AsnValue* fb = back.body("facility");
  ASSERT_TRUE(fb);
  EXPECT_TRUE(fb->find("reason")->is("callForwarded"));
  EXPECT_EQ(aliasText((*fb->find("alternativeAliasAddress"))[0]), "2001");
  EXPECT_EQ(ipEndpoint(*fb->find("alternativeAddress")), (IpEndpoint{{10, 1, 2, 3}, 1721}));

  // A release can state its cause twice, as a reason in the user information and as a Q.931 cause
  // element. The two are set and read separately, and neither may displace the other.
  SignalPdu release = SignalPdu::build(Q931::MsgType::ReleaseComplete, 5, false);
  release.body().field("reason").select("calledPartyNotRegistered");
  release.q931().setCause(17);
  SignalPdu rb = parse(wire(release));
  EXPECT_TRUE(rb.body("releaseComplete")->find("reason")->is("calledPartyNotRegistered"));
  EXPECT_EQ(rb.q931().cause(), 17);
}

TEST(SignalPdu, RandomFullyPopulatedMessagesRoundTrip) {
  // The fixed seed gives each run the same random sequence, so the index printed on a failure can
  // be found again.
  std::mt19937_64 rng(2250);
  for (int i = 0; i < 300; ++i) {
    // Goes straight to the PER codec, without the Q.931 layer, so that optional fields and choices
    // the call layer does not use are exercised too.
    AsnValue uuie(h225::H323_UserInformation);
    test::populate(uuie, rng);
    Bytes first;
    std::string error;
    ASSERT_TRUE(perEncode(uuie, first, &error)) << error;
    AsnValue back;
    ASSERT_TRUE(perDecode(h225::H323_UserInformation, first, back, &error)) << i << ": " << error;
    Bytes second;
    ASSERT_TRUE(perEncode(back, second, &error)) << error;
    // The values are compared through their encodings: the decoded value must encode to exactly
    // the octets it was read from.
    ASSERT_EQ(first, second) << i;
  }
}

TEST(SignalPdu, BrokenUserInformationIsRefused) {
  SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, 1, false);
  setAlias(setup.body().field("destinationAddress").append(), "radio");
  const Bytes good = wire(setup);
  // Every truncation of the user-user contents must be refused (the length octets are patched so that
  // the Q.931 layer still frames the element).
  Q931 q;
  ASSERT_TRUE(Q931::decode(good, q));
  const Bytes uu = *q.userUser();
  // Runs from empty contents to one octet short of complete; the full length is left out because
  // it is valid. Writing n + 1 on the left avoids subtracting from an unsigned size.
  for (size_t n = 0; n + 1 < uu.size(); ++n) {
    // Each cut starts from a fresh copy, so the complete message stays intact for the next length.
    Q931 cut = q;
    cut.setUserUser(Bytes(uu.begin(), uu.begin() + static_cast<ptrdiff_t>(n)));
    SignalPdu pdu;
    std::string error;
    EXPECT_FALSE(SignalPdu::decode(cut.encode(), pdu, &error)) << n;
  }
  // A message with no user-user element at all is accepted and has an empty body name. That
  // differs from the n = 0 case above, where the element is there but empty and must be refused.
  Q931 plain(Q931::MsgType::StatusEnquiry, 3, false);
  SignalPdu bare = parse(plain.encode());
  EXPECT_FALSE(bare.hasUserInformation());
  EXPECT_EQ(bare.bodyName(), "");
}

}  // namespace
}  // namespace h323
