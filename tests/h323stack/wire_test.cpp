// Wire check: everything the stack builds is written through the PDU tap and decoded by tshark, an
// independent implementation of the same recommendations. No packet may be malformed or carry an expert
// item of warning or worse, and chosen fields must read back as encoded.
#include "h323stack/asn_populate.h"
#include "h323stack/h225_fields.h"
#include "h323stack/h225_types.h"
#include "h323stack/h245_codec.h"
#include "h323stack/h450_apdu.h"
#include "h323stack/h450_types.h"
#include "h323stack/h245_types.h"
#include "h323stack/pdu_tap.h"
#include "h323stack/per_codec.h"
#include "h323stack/signal_pdu.h"
#include "h323stack/tpkt.h"
#include "h323stack/wire_check.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

const IpEndpoint kCaller{{127, 0, 0, 1}, 40001};
const IpEndpoint kRasClient{{127, 0, 0, 1}, 40002};
// 1719 is the well-known RAS port. tshark picks its decoder by port, so one end of every RAS
// datagram has to use it.
const IpEndpoint kGatekeeper{{127, 0, 0, 3}, 1719};

/// Random values as tshark can check them: octet strings that carry H.245 messages get valid ones, and
/// the H.235 signed/encrypted tokens (which tshark does not decode) and H.450 APDUs (checked with real
/// operations below) are left out.
test::PopulateOptions wireOptions() {
  test::PopulateOptions o;
  o.outsideRoot = false;
  o.embed = [](const AsnType& t) -> const AsnType* {
    std::string_view n = t.name;
    // Types are matched by the end of their name: a fastStart element holds a bare
    // OpenLogicalChannel, while a tunnelled control element holds a whole H.245 message. Random
    // octets there would be reported as malformed although the H.225 around them is right.
    if (n.ends_with("_fastStart_element")) return &h245::OpenLogicalChannel;
    if (n.ends_with("245Control_element") || n.ends_with("_returnedFunction")) return &h245::MultimediaSystemControlMessage;
    return nullptr;
  };
  o.skip = [](std::string_view field, const AsnType& t) {
    std::string_view type = t.name;
    return field == "h4501SupplementaryService" || type == "SIGNED" || type.starts_with("Crypto");
  };
  return o;
}
// 1720 is the well-known call signalling port, by which tshark recognises the TCP stream; the
// caller's port can be any other.
const IpEndpoint kCallee{{127, 0, 0, 2}, 1720};

class Wire : public ::testing::Test {
protected:
  // A skip raised in SetUp keeps the test body from running, so without tshark no test can pass on
  // empty output.
  void SetUp() override {
    if (!test::haveTshark()) GTEST_SKIP() << "tshark is not installed: wire check skipped (scripts/setup installs it)";
  }

  // Writes one signalling message as a TCP segment, TPKT header included. A failed ASSERT here
  // returns from this helper only: the test is marked as failed but goes on without that packet.
  void send(PduTap& tap, const SignalPdu& pdu, bool fromCaller = true) {
    Bytes q931;
    std::string error;
    ASSERT_TRUE(pdu.encode(q931, &error)) << error;
    Bytes frame = tpktFrame(q931);
    tap.tcp(fromCaller ? kCaller : kCallee, fromCaller ? kCallee : kCaller, frame);
  }

  // GoogleTest builds a new fixture object for each test, so each writes its own capture, and the
  // directory goes when the test ends.
  test::TempCapture m_capture{"wire.pcap"};
};

TEST_F(Wire, SignallingMessagesDecodeCleanly) {
  {
    // The tap lives in an inner block so that it is destroyed before tshark opens the file. Keep
    // the checks below that block, here and in the other tests.
    PduTap tap(m_capture.path());
    ASSERT_TRUE(tap.isOpen());
    const Q931::MsgType types[] = {
        Q931::MsgType::Setup,           Q931::MsgType::CallProceeding, Q931::MsgType::Alerting,
        Q931::MsgType::Connect,         Q931::MsgType::Facility,       Q931::MsgType::Progress,
        Q931::MsgType::Information,     Q931::MsgType::Notify,         Q931::MsgType::Status,
        Q931::MsgType::StatusEnquiry,   Q931::MsgType::SetupAcknowledge, Q931::MsgType::ReleaseComplete,
    };
    // Setup goes from caller to callee with the last argument of build false; the other eleven
    // types go back the other way with it true. The two conditions have to stay in step.
    for (Q931::MsgType type : types) send(tap, SignalPdu::build(type, 10, type != Q931::MsgType::Setup), type == Q931::MsgType::Setup);

    SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, 11, false);
    setup.q931().setCalledPartyNumber({.digits = "0123456789*#"});
    setup.q931().setDisplay("Operator");
    AsnValue& body = setup.body();
    // The form of an alias follows its text: digits with * and # are read back below as
    // dialledDigits, while the Cyrillic name and the source alias with letters come back as
    // h323_ID.
    setAlias(body.field("destinationAddress").append(), "0123456789*#");
    setAlias(body.field("destinationAddress").append(), "Диспетчер");
    setAlias(body.field("sourceAddress").append(), "11*radio control#st1");
    body.field("conferenceGoal").select("invite");
    setNonStandardByOid(setup.uuPdu().field("nonStandardData"), "1.3.6.1.4.1.99999.7", {1, 2, 3});
    setup.uuPdu().field("h245Tunnelling").setBoolean(true);
    send(tap, setup);
  }
  EXPECT_EQ(test::problems(m_capture.path()), "");
  // Message body 0 is Setup, and asking for an object identifier as well drops the plain Setup
  // from the loop above, which has no non-standard data. One line remains.
  std::string fields = test::tshark(m_capture.path(),
                                    "-Y 'h225.h323_message_body == 0 && h225.object' -T fields -E separator=';' "
                                    "-e h225.conferenceGoal -e h225.h245Tunnelling -e h225.dialledDigits -e h225.object -e h225.h323_ID");
  // The 2 is the index of invite after create and join, and the 1 is tunnelling set to true. The
  // source alias comes first although it was set last, because Setup encodes sourceAddress before
  // destinationAddress.
  EXPECT_EQ(fields, "2;1;0123456789*#;1.3.6.1.4.1.99999.7;11*radio control#st1,Диспетчер\n");
}

TEST_F(Wire, RandomUserInformationDecodesCleanly) {
  // The fixed seed repeats the same generator sequence on every run, so a failure can be
  // reproduced. All packets draw from one generator, so changing the options or the loop changes
  // the later packets too.
  std::mt19937_64 rng(1720);
  {
    PduTap tap(m_capture.path());
    for (int i = 0; i < 200; ++i) {
      SignalPdu pdu = SignalPdu::build(Q931::MsgType::Facility, static_cast<uint16_t>(i), false);
      test::populate(pdu.userInformation(), rng, wireOptions());
      send(tap, pdu);
    }
  }
  EXPECT_EQ(test::problems(m_capture.path()), "");
}

TEST_F(Wire, RandomRasMessagesDecodeCleanly) {
  std::mt19937_64 rng(1719);
  {
    PduTap tap(m_capture.path());
    for (int i = 0; i < 300; ++i) {
      AsnValue ras(h225::RasMessage);
      test::populate(ras, rng, wireOptions());
      Bytes bytes;
      std::string error;
      ASSERT_TRUE(perEncode(ras, bytes, &error)) << error;
      // Even packets go from the gatekeeper to the client and odd ones back. The direction does
      // not depend on the message kind, which is random.
      tap.udp(i % 2 ? kRasClient : kGatekeeper, i % 2 ? kGatekeeper : kRasClient, bytes);
    }
  }
  EXPECT_EQ(test::problems(m_capture.path()), "");
  std::string frames = test::tshark(m_capture.path(), "-Y h225.RasMessage -T fields -e frame.number");
  // tshark prints one line per matching frame. The count is needed because the list of problems
  // would also be empty if it had not recognised the datagrams as RAS at all.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), 300);
}

TEST_F(Wire, H245MessagesTunnelledDecodeCleanly) {
  using Kind = H245Message::Kind;
  std::vector<H245Message> messages;
  for (Kind kind : {Kind::MasterSlaveDetermination, Kind::MasterSlaveDeterminationAck,
                    Kind::MasterSlaveDeterminationReject, Kind::MasterSlaveDeterminationRelease,
                    Kind::TerminalCapabilitySet, Kind::TerminalCapabilitySetAck, Kind::TerminalCapabilitySetReject,
                    Kind::OpenLogicalChannel, Kind::OpenLogicalChannelAck, Kind::OpenLogicalChannelReject,
                    Kind::CloseLogicalChannel, Kind::CloseLogicalChannelAck, Kind::RoundTripDelayRequest,
                    Kind::RoundTripDelayResponse, Kind::UserInputAlphanumeric, Kind::UserInputSignal,
                    Kind::EndSessionCommand}) {
    // Every message gets the same fields whatever its kind, and the encoder takes those its kind
    // uses. So "12*#", though set in all of them, is expected only once in the output below.
    H245Message m = H245Message::make(kind);
    m.terminalType = 70;
    m.statusDeterminationNumber = 12345;
    m.sequenceNumber = 3;
    m.audioCapabilities = {{AudioCodec::G711Alaw64k, 20}, {AudioCodec::G711Ulaw64k, 20}};
    m.userInputBasicString = m.userInputDtmf = m.userInputHookflash = true;
    m.channel.number = 101;
    m.channel.mediaChannel = TransportAddress{0x7F000001, 5000};
    // The control channel takes the port after the media port, the usual RTP and RTCP pair of an
    // even port and the next odd one.
    m.channel.mediaControlChannel = TransportAddress{0x7F000001, 5001};
    m.alphanumeric = "12*#";
    m.signalType = '5';
    m.signalDuration = 250;
    messages.push_back(m);
  }
  {
    PduTap tap(m_capture.path());
    for (const H245Message& m : messages) {
      Bytes encoded = encodeH245(m);
      // An empty result means that the message could not be encoded.
      ASSERT_FALSE(encoded.empty()) << m.kindName();
      SignalPdu facility = SignalPdu::build(Q931::MsgType::Facility, 20, false);
      facility.uuPdu().field("h245Tunnelling").setBoolean(true);
      // Each Facility carries a single H.245 message, so the number of frames with H.245 must
      // equal the number of messages.
      facility.uuPdu().field("h245Control").append().setOctets(encoded);
      send(tap, facility);
    }
  }
  EXPECT_EQ(test::problems(m_capture.path()), "");
  std::string text = test::tshark(m_capture.path(), "-Y h245.alphanumeric -T fields -e h245.alphanumeric");
  EXPECT_EQ(text, "12*#\n");
  std::string kinds = test::tshark(m_capture.path(), "-Y h245 -T fields -e frame.number");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), '\n'), static_cast<long>(messages.size()));
}

TEST_F(Wire, H450OperationsDecodeCleanly) {
  AsnValue identify(h450::CTIdentifyRes);
  identify.field("callIdentity").setText("42");
  setAlias(identify.field("reroutingNumber").field("destinationAddress").append(), "2001");
  AsnValue initiate(h450::CTInitiateArg);
  initiate.field("callIdentity").setText("42");
  setAlias(initiate.field("reroutingNumber").field("destinationAddress").append(), "2001");
  AsnValue hold(h450::HoldNotificArg);
  AsnValue notification(h450::CINotificationArg);
  notification.field("ciStatusInformation").select("callIntrusionComplete");
  setNonStandardByH221(notification.field("argumentExtension").append().select("nonStandardData"), 0x3D, 0, 0x1234,
                       {0x01, 0x02});
  AsnValue cipl(h450::CIGetCIPLRes);
  cipl.field("ciProtectionLevel").setInteger(2);
  // Naming the optional field is enough to include it: its type is NULL, so there is no value to
  // set.
  cipl.field("silentMonitoringPermitted");

  // Each inner list becomes one APDU in its own Facility. The first number is the invoke
  // identifier and the second the operation, or the error code for an error. A result names its
  // operation again, which tells the decoder the type of its contents.
  const std::vector<std::vector<RosComponent>> apdus{
      {RosComponent::invoke(1, 7)},
      {RosComponent::result(1, 7, encodeContents(identify))},
      {RosComponent::invoke(2, 9, encodeContents(initiate))},
      {RosComponent::invoke(3, 101, encodeContents(hold))},
      {RosComponent::invoke(4, 102, encodeContents(hold))},
      {RosComponent::invoke(5, 117, encodeContents(notification))},
      {RosComponent::result(6, 44, encodeContents(cipl))},
      {RosComponent::error(7, 1004)},
      {RosComponent::reject(8, "invoke", 1)},
  };
  {
    PduTap tap(m_capture.path());
    for (const auto& components : apdus) {
      Bytes apdu;
      std::string error;
      ASSERT_TRUE(encodeH450(components, apdu, &error)) << error;
      SignalPdu facility = SignalPdu::build(Q931::MsgType::Facility, 30, true);
      // The random messages leave this field out, so H.450 contents reach tshark only through this
      // test.
      facility.uuPdu().field("h4501SupplementaryService").append().setOctets(apdu);
      send(tap, facility, false);
    }
  }
  EXPECT_EQ(test::problems(m_capture.path()), "");
  std::string ops = test::tshark(m_capture.path(), "-Y h450.ros.opcode -T fields -e h450.ros.local");
  // Nine APDUs give seven lines, since the error and the reject carry no operation code. The 7
  // appears twice, for the invoke and for its result.
  EXPECT_EQ(ops, "7\n7\n9\n101\n102\n117\n44\n");
}

}  // namespace
}  // namespace h323
