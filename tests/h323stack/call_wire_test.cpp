// Wire check of real calls: the signalling and H.245 of loopback calls in every mode go through the PDU tap
// and tshark must decode all of it without a malformed packet or an expert warning.
#include "call_fixture.h"
#include "intrusion_fixture.h"

#include "h323stack/pcap_signal_tap.h"
#include "h323stack/wire_check.h"

#include <set>
#include <sstream>

namespace h323test {
namespace {

using h323::H323Connection;

using h323::test::PcapSignalTap;

h323::AsnValue withLevel(const h323::AsnType& type, int64_t level) {
  h323::AsnValue value(type);
  value.field("ciCapabilityLevel").setInteger(level);
  return value;
}

std::set<std::string> lines(const std::string& text) {
  std::set<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) result.insert(line);
  return result;
}

TEST(CallWire, CallsOfEveryKindDecodeCleanlyInTshark) {
  if (!h323::test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  h323::test::TempCapture capture("calls.pcap");
  PcapSignalTap tap(capture.path());
  {
    TestEndPoint a{"alice"};
    TestEndPoint b{"bob"};
    TestEndPoint c{"carol"};
    a.SetSignalTap(&tap);  // one side only: each byte appears once in the capture
    a.SetVendor({.productId = "Alice", .versionId = "1.2"});
    b.SetVendor({.productId = "Bob", .versionId = "3.4"});
    a.SetRoundTripDelayRate(20ms);  // round-trip delay messages in the capture too
    a.withMedia = b.withMedia = true;
    const std::string bAddress = "@127.0.0.1:" + std::to_string(b.listen());
    const uint16_t cPort = c.listen();

    struct Mode {
      const char* name;
      bool fastStart, tunnelling, h245InSetup;
      H323Connection::SendUserInputModes input;
    };
    const Mode modes[] = {{"fast start, tunnelled in Setup", true, true, true, H323Connection::SendUserInputAsQ931},
                          {"tunnelled", false, true, false, H323Connection::SendUserInputAsString},
                          {"separate H.245", false, false, false, H323Connection::SendUserInputAsTone},
                          {"fast start, separate H.245", true, false, false, H323Connection::SendUserInputAsString}};
    for (const Mode& m : modes) {
      SCOPED_TRACE(m.name);
      for (TestEndPoint* e : {&a, &b}) {
        e->DisableFastStart(!m.fastStart);
        e->DisableH245Tunneling(!m.tunnelling);
        e->DisableH245inSetup(!m.h245InSetup);
      }
      a.log.clear();
      std::string token;
      ASSERT_TRUE(a.MakeCallLocked("1234" + bAddress, token));
      ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
      {
        auto caller = a.FindConnectionWithLock(token);
        ASSERT_TRUE(caller);
        caller->SetSendUserInputMode(m.input);
        caller->SendUserInput("####06####1####");
      }
      auto callee = b.FindConnectionWithoutLocks(b.incomingToken());
      ASSERT_TRUE(callee);
      auto* receiver = static_cast<TestConnection*>(callee.get());
      ASSERT_TRUE(waitUntil([&] { return receiver->userInput() == "####06####1####"; }));
      std::this_thread::sleep_for(50ms);  // lets a round-trip delay request or two go by; not a condition
      a.ClearCallSynchronous(token);
    }

    // Pending answer (Alerting), a refusal and a forward.
    b.answer = H323Connection::AnswerCallPending;
    a.log.clear();
    std::string token;
    ASSERT_TRUE(a.MakeCallLocked("5555" + bAddress, token));
    ASSERT_TRUE(a.log.waitFor("OnAlerting"));
    b.FindConnectionWithLock(b.incomingToken())->AnsweringCall(H323Connection::AnswerCallDenied);
    ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));

    b.forwardTo = "7777@127.0.0.1:" + std::to_string(cPort);
    a.log.clear();
    ASSERT_TRUE(a.MakeCallLocked("6666" + bAddress, token));
    ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
    EXPECT_EQ(a.endReason(token), h323::EndedByCallForwarded);
    a.SetSignalTap(nullptr);
  }
  tap.flush();

  capture.keepWhenAsked();
  EXPECT_EQ(h323::test::problems(capture.path()), "");
  const auto types = lines(h323::test::tshark(capture.path(), "-Y q931 -T fields -e q931.message_type"));
  std::set<std::string> seen;
  for (const std::string& line : types) {
    std::istringstream in(line);
    for (std::string type; std::getline(in, type, ',');) seen.insert(type);
  }
  for (const char* expected : {"0x05", "0x02", "0x01", "0x07", "0x62", "0x5a", "0x7b"}) EXPECT_TRUE(seen.contains(expected)) << expected;
  const std::string h245 = h323::test::tshark(capture.path(), "-Y h245 -T fields -e h245.pdu_type");
  EXPECT_FALSE(h245.empty());
  const std::string goals = h323::test::tshark(capture.path(), "-Y h225.setup_element -T fields -e h225.conferenceGoal");
  EXPECT_NE(goals.find('0'), std::string::npos) << goals;
  // Each side names the vendor it was given: the caller in its Setups, the called in its Connects.
  const auto values = [&](const std::string& message, const std::string& field) {
    std::set<std::string> seen;
    for (const std::string& line : lines(h323::test::tshark(capture.path(), "-Y " + message + " -T fields -e " + field))) {
      std::istringstream in(line);
      for (std::string value; std::getline(in, value, ',');) seen.insert(value);
    }
    return seen;
  };
  EXPECT_EQ(values("h225.setup_element", "h225.productId"), std::set<std::string>{"Alice"});
  EXPECT_EQ(values("h225.setup_element", "h225.versionId"), std::set<std::string>{"1.2"});
  EXPECT_EQ(values("h225.connect_element", "h225.productId"), std::set<std::string>{"Bob"});
  EXPECT_EQ(values("h225.connect_element", "h225.versionId"), std::set<std::string>{"3.4"});
}

TEST(CallWire, ServiceApdusDecodeCleanlyInOrder) {
  if (!h323::test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  h323::test::TempCapture capture("h450.pcap");
  PcapSignalTap tap(capture.path());
  {
    TestEndPoint a{"alice"};
    TestEndPoint b{"bob"};
    a.SetSignalTap(&tap);
    const std::string bAddress = "@127.0.0.1:" + std::to_string(b.listen());
    std::string token;
    ASSERT_TRUE(a.MakeCallLocked("1234" + bAddress, token));
    ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
    ASSERT_TRUE(b.log.waitFor("OnConnectionEstablished"));
    auto remoteHold = [&] {
      auto callee = b.FindConnectionWithLock(b.incomingToken());
      return callee && callee->IsRemoteHold();
    };
    ASSERT_TRUE(a.FindConnectionWithLock(token)->HoldCall(true));
    ASSERT_TRUE(waitUntil(remoteHold));
    ASSERT_TRUE(a.FindConnectionWithLock(token)->RetrieveCall());
    ASSERT_TRUE(waitUntil([&] { return !remoteHold(); }));
    // remoteHold: a known operation that the stack does not serve; then GetCIPL, which it answers.
    ASSERT_TRUE(askFarEnd(a, token, h323::RosComponent::invoke(77, 103)));
    b.SetCallIntrusionProtectionLevel(2);
    ASSERT_TRUE(askFarEnd(a, token, h323::RosComponent::invoke(78, 44)));
    a.ClearCallSynchronous(token);
    a.SetSignalTap(nullptr);
  }
  tap.flush();
  capture.keepWhenAsked();
  EXPECT_EQ(h323::test::problems(capture.path()), "");
  // Operation codes of invokes and results, the reject's problem for the operation the far end does not
  // serve, and the protection level of the GetCIPL result.
  EXPECT_EQ(h323::test::tshark(capture.path(), "-Y h450 -T fields -e h450.ros.local -e h450.ros.problem -e h450.11.ciProtectionLevel"),
            "101\t\t\n102\t\t\n103\t\t\n\t1\t\n44\t\t\n44\t\t2\n");
}

TEST(CallWire, ConsultationTransferApdusDecodeCleanlyInOrder) {
  if (!h323::test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  // Alice's capture holds her two calls, bob's his primary call and the new call to carol.
  h323::test::TempCapture aliceCapture("alice.pcap");
  h323::test::TempCapture bobCapture("bob.pcap");
  PcapSignalTap aliceTap(aliceCapture.path());
  PcapSignalTap bobTap(bobCapture.path());
  {
    TestEndPoint a{"alice"};
    TestEndPoint b{"bob"};
    TestEndPoint c{"carol"};
    a.SetSignalTap(&aliceTap);
    b.SetSignalTap(&bobTap);
    const std::string bAddress = "@127.0.0.1:" + std::to_string(b.listen());
    const std::string cAddress = "@127.0.0.1:" + std::to_string(c.listen());
    std::string primary, secondary;
    ASSERT_TRUE(a.MakeCallLocked("2001" + bAddress, primary));
    ASSERT_TRUE(waitUntil([&] { return a.established().size() == 1 && b.established().size() == 1; }));
    ASSERT_TRUE(a.MakeCallLocked("3001" + cAddress, secondary));
    ASSERT_TRUE(waitUntil([&] { return a.established().size() == 2 && c.established().size() == 1; }));
    a.FindConnectionWithLock(secondary)->ConsultationTransfer(primary);
    ASSERT_TRUE(waitUntil([&] { return b.established().size() == 2 && a.endReason(primary) && a.endReason(secondary); }));
    b.ClearCallSynchronous(b.established().back());
    a.SetSignalTap(nullptr);
    b.SetSignalTap(nullptr);
  }
  aliceTap.flush();
  bobTap.flush();
  for (const auto* capture : {&aliceCapture, &bobCapture}) EXPECT_EQ(h323::test::problems(capture->path()), "");
  // Invokes and results with their operation (a result without contents carries none): identify and its
  // result, then initiate, at alice; initiate, then the transfer Setup and its result, then the initiate's
  // result, at bob.
  const std::string fields = "-Y h450 -T fields -e h450.ros.local";
  EXPECT_EQ(h323::test::tshark(aliceCapture.path(), fields), "7\n7\n9\n\n");
  EXPECT_EQ(h323::test::tshark(bobCapture.path(), fields), "9\n10\n\n\n");
}

TEST(CallWire, IntrusionApdusDecodeCleanlyInOrder) {
  if (!h323::test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  // Bob's capture holds his call to carol, alice's intruding call and her second call while bob is free.
  h323::test::TempCapture capture("intrusion.pcap");
  PcapSignalTap tap(capture.path());
  {
    IntrusionScene scene;
    scene.b.SetSignalTap(&tap);
    scene.c.SetCallIntrusionProtectionLevel(2);
    ASSERT_NO_FATAL_FAILURE(scene.connectActive());
    ASSERT_NO_FATAL_FAILURE(scene.intrude(3));
    ASSERT_TRUE(scene.a.log.waitFor("notified impending"));
    scene.b.FindConnectionWithLock(scene.bIntruding)->AnsweringCall(H323Connection::AnswerCallNow);
    ASSERT_TRUE(scene.a.log.waitFor("forced release result"));
    // Services bob does not offer, and an isolation he answers.
    ASSERT_TRUE(askFarEnd(scene.a, scene.aIntruding,
                          h323::RosComponent::invoke(80, h323::h45011::kCallIntrusionRequest,
                                                     h323::encodeContents(withLevel(h323::h450::CIRequestArg, 3)))));
    ASSERT_TRUE(askFarEnd(scene.a, scene.aIntruding, h323::RosComponent::invoke(81, h323::h45011::kCallIntrusionIsolate)));
    // The intruder's address in a notification, as the call layer sends it.
    scene.b.FindConnectionWithLock(scene.bActive)
        ->GetH450Dispatcher()
        .Send({h323::buildCallIntrusionNotification(82, h323::h45011::CIStatus::IntrusionImpending, "alice@ip$127.0.0.1:1720")});
    ASSERT_TRUE(scene.c.log.waitFor("notified impending by alice@ip$127.0.0.1:1720"));
    scene.b.ClearCallSynchronous(scene.bActive);
    ASSERT_TRUE(scene.c.log.waitFor("notified force-released"));
    scene.a.ClearCallSynchronous(scene.aIntruding);
    // Bob is free now: a second forced release is refused as not busy.
    scene.b.log.clear();
    ASSERT_NO_FATAL_FAILURE(scene.intrude(3));
    scene.b.FindConnectionWithLock(scene.bIntruding)->AnsweringCall(H323Connection::AnswerCallDenied);
    ASSERT_TRUE(scene.a.log.waitFor("forced release error 1009"));
    scene.b.SetSignalTap(nullptr);
  }
  tap.flush();
  capture.keepWhenAsked();
  EXPECT_EQ(h323::test::problems(capture.path()), "");
  // Operation (or error) code, capability level, protection level, notification status and address
  // identifier: the forced release in alice's Setup; the GetCIPL to carol and her level; intrusion
  // impending to carol, then to alice; the forced release answered in the Connect; the request refused
  // with notAvailable and the isolation answered; the notification with the address; call force-released
  // in the Release Complete to carol; the second forced release and its error notBusy.
  EXPECT_EQ(h323::test::tshark(capture.path(), "-Y h450 -T fields -e h450.ros.local -e h450.11.ciCapabilityLevel "
                                               "-e h450.11.ciProtectionLevel -e h450.11.ciStatusInformation -e h225.object"),
            "46\t3\t\t\t\n44\t\t\t\t\n44\t\t2\t\t\n117\t\t\t0\t\n117\t\t\t0\t\n46\t\t\t\t\n"
            "43\t3\t\t\t\n3\t\t\t\t\n45\t\t\t\t\n45\t\t\t\t\n117\t\t\t0\t1.2.840.113549.1.1.2\n"
            "117\t\t\t3\t\n46\t3\t\t\t\n1009\t\t\t\t\n");
}

TEST(CallWire, RefusedAndUnansweredServiceApdusDecodeCleanlyInOrder) {
  if (!h323::test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  h323::test::TempCapture capture("refusals.pcap");
  PcapSignalTap tap(capture.path());
  {
    IntrusionEndPoint a{"alice"};
    IntrusionEndPoint b{"bob"};
    a.SetSignalTap(&tap);
    std::string token;
    ASSERT_TRUE(a.MakeCallLocked("1234@127.0.0.1:" + std::to_string(b.listen()), token));
    ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
    ASSERT_TRUE(b.log.waitFor("OnConnectionEstablished"));
    using h323::RosComponent;
    // Taken without an answer: an abandon with no transfer waiting, and the call offer and waiting
    // notifications; a GetCIPL behind them shows that they were read.
    a.FindConnectionWithLock(token)->GetH450Dispatcher().Send(
        {RosComponent::invoke(90, h323::h4502::kCallTransferAbandon), RosComponent::invoke(91, h323::h45011::kCfbOverride),
         RosComponent::invoke(92, h323::h45011::kCallWaiting), RosComponent::invoke(93, h323::h45011::kRemoteUserAlerting)});
    ASSERT_TRUE(askFarEnd(a, token, RosComponent::invoke(94, h323::h45011::kCallIntrusionGetCIPL)));
    // Refused: a transfer to an address without a transport address, wait on busy, silent monitoring and a
    // request without its argument.
    h323::AsnValue initiate(h323::h450::CTInitiateArg);
    initiate.field("callIdentity").setText("1");
    h323::setAlias(initiate.field("reroutingNumber").field("destinationAddress").append(), "carol");
    ASSERT_TRUE(askFarEnd(a, token, RosComponent::invoke(95, h323::h4502::kCallTransferInitiate, h323::encodeContents(initiate))));
    ASSERT_TRUE(askFarEnd(a, token, RosComponent::invoke(96, h323::h45011::kCallIntrusionWOBRequest)));
    ASSERT_TRUE(askFarEnd(a, token, RosComponent::invoke(97, h323::h45011::kCallIntrusionSilentMonitor,
                                                         h323::encodeContents(withLevel(h323::h450::CISilentArg, 2)))));
    ASSERT_TRUE(askFarEnd(a, token, RosComponent::invoke(98, h323::h45011::kCallIntrusionRequest)));
    a.ClearCallSynchronous(token);
    a.SetSignalTap(nullptr);
  }
  tap.flush();
  capture.keepWhenAsked();
  EXPECT_EQ(h323::test::problems(capture.path()), "");
  // Operation or error code, and the invoke problem of a reject: abandon and the three notifications in
  // one APDU; the GetCIPL and its result; the initiate and its error invalidReroutingNumber; wait on busy,
  // silent monitoring and their errors notAvailable; the bare request and the reject mistypedArgument.
  EXPECT_EQ(h323::test::tshark(capture.path(), "-Y h450 -T fields -e h450.ros.local -e h450.ros.invoke"),
            "8,49,105,115\t\n44\t\n44\t\n9\t\n1004\t\n47\t\n3\t\n116\t\n3\t\n43\t\n\t2\n");
}

}  // namespace
}  // namespace h323test
