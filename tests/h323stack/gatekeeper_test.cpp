// The endpoint under a gatekeeper: discovery, registration and its refusals, time-outs on a silent
// gatekeeper, the keep-alive, call-credit notices, calls by alias through admission and disengage, and
// multicast discovery inside a network namespace of the test's own.
#include "call_fixture.h"
#include "ras_capture.h"
#include "ras_traffic.h"
#include "test_gatekeeper.h"

#include "h323stack/h323_gatekeeper.h"
#include "h323stack/password_tokens.h"
#include "h323stack/ras_pdu.h"
#include "platform/clock.h"
#include "support/bridge_network.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <ctime>
#include <future>

namespace h323test {
namespace {

using h323::H323Gatekeeper;
using h323::test::RasTraffic;
using h323::test::TestGatekeeper;
using h323::test::WaitedClock;
using namespace std::chrono_literals;

class GatekeeperEndPoint : public TestEndPoint {
public:
  using TestEndPoint::TestEndPoint;
  // Shuts down while this class's override is still in place. After this body, a virtual call
  // would reach the base class's version instead. The registration test also relies on this
  // destructor to send the unregistration.
  ~GatekeeperEndPoint() override { ShutDown(); }
  // Writes one log entry per notice, the kind first and the amount text unchanged, so a debit of
  // "3.10 EUR" is logged as "debit 3.10 EUR".
  void OnCallCreditServiceControl(const std::string& amount, bool debit) override {
    log.add((debit ? "debit " : "credit ") + amount);
  }
};

/// Gatekeeper options changed from the defaults by `change`.
template <class Change>
TestGatekeeper::Options with(Change change) {
  TestGatekeeper::Options options;
  change(options);
  return options;
}

/// Runs `work` on another thread while moving `clock` on, until it returns. The clock moves only while
/// the endpoint waits on it and `traffic` has nothing in flight, so that a request times out only when no
/// answer is on its way, however slowly the threads run.
template <class Work>
auto whileClockRuns(WaitedClock& clock, RasTraffic& traffic, Work work) {
  // The policy std::launch::async forces a real thread. A deferred task would not start until
  // get(), and the loop below would wait for it without end.
  auto result = std::async(std::launch::async, work);
  // A zero wait only polls the future, so this can be asked repeatedly and from inside other
  // waits.
  const auto over = [&] { return result.wait_for(0s) == std::future_status::ready; };
  while (!over()) {
    // Waits for either outcome, since the work may finish without the endpoint waiting on the
    // clock again. A failure here is recorded but does not leave the loop, because the thread must
    // still be brought to its end.
    if (!waitUntil([&] { return over() || clock.awaited(); })) ADD_FAILURE() << "the endpoint never waited";
    // The work may have ended during the wait just above, and then the clock must stay where it
    // is.
    if (over()) break;
    // Takes the same predicate, so that the end of the work counts here as well as quiet traffic.
    if (!traffic.settled(over)) ADD_FAILURE() << "the RAS traffic never settled";
    // Small steps let the two conditions be checked again between them. A time-out of 3 s is
    // reached after 12 steps, and an answer that sets out in the meantime is seen before the next
    // one.
    clock.advance(250ms);
  }
  // Hands back the result of the work, or rethrows here what it threw on its own thread.
  return result.get();
}

// Returns the body of the newest received message of a kind: the loop runs through all of them and
// the last match stays. The result refers to one object per thread, so the next call on that
// thread, for whatever kind, changes what an earlier result shows. With no match the object keeps
// its former content, so establish first that such a message has arrived.
const h323::AsnValue& lastBody(const TestGatekeeper& gk, const std::string& kind) {
  static thread_local h323::AsnValue body;
  for (const auto& r : gk.received())
    if (r.kind == kind) body = *h323::rasBody(r.message);
  return body;
}

// Follows one endpoint from discovery to shut-down. The inner scope matters: its end destroys the
// endpoint, which sends the unregistration checked afterwards, while the gatekeeper outlives it
// and can still be asked what it received.
TEST(Gatekeeper, RegistersWithTheTerminalsDetailsAndUnregistersAtShutDown) {
  TestGatekeeper gk{TestGatekeeper::Options()};
  std::string listener;
  {
    GatekeeperEndPoint e("1001");
    e.listen();
    // Kept outside the scope because the endpoint that could tell its listener address is gone
    // when the unregistration is compared with it.
    listener = e.GetListenerAddresses().front();
    e.SetTerminalType(70);
    // The setting is a duration and the request carries whole seconds, so 30s must appear as the
    // integer 30 below.
    e.SetGatekeeperTimeToLive(30s);
    e.SetCanDisplayAmountString(true);
    ASSERT_TRUE(e.UseGatekeeper(gk.addressText()));
    EXPECT_TRUE(e.IsRegisteredWithGatekeeper());
    // The name joins the gatekeeper's identifier and its transport address with an "@".
    EXPECT_EQ(e.GetGatekeeper()->GetName(), "TestGK@ip$" + gk.addressText());
    // Compares the whole list, so a request sent twice or in another order fails as well as a
    // missing one.
    EXPECT_EQ(gk.kinds(), (std::vector<std::string>{"gatekeeperRequest", "registrationRequest"}));

    const h323::AsnValue& rrq = lastBody(gk, "registrationRequest");
    EXPECT_TRUE(rrq.find("terminalType")->find("mc")->boolean());
    EXPECT_TRUE(rrq.find("terminalType")->has("terminal"));
    EXPECT_EQ(rrq.find("timeToLive")->integer(), 30);
    EXPECT_FALSE(rrq.find("keepAlive")->boolean());
    EXPECT_TRUE(rrq.find("callCreditCapability")->find("canDisplayAmountString")->boolean());
    EXPECT_EQ(h323::aliasText((*rrq.find("terminalAlias"))[0]), "1001");
    const auto signal = h323::ipEndpoint((*rrq.find("callSignalAddress"))[0]);
    ASSERT_TRUE(signal);
    // The message holds a binary address and the listener is text, so the text is rebuilt from the
    // port before comparing.
    EXPECT_EQ("ip$127.0.0.1:" + std::to_string(signal->port), listener);
  }
  // Checked without waiting: the message must have reached the gatekeeper by the time the
  // endpoint's destructor returned.
  ASSERT_EQ(gk.count("unregistrationRequest"), 1u);
  const h323::AsnValue& urq = lastBody(gk, "unregistrationRequest");
  // The test gatekeeper forms its endpoint identifiers from "ep" and the port the RAS messages
  // come from, so an endpoint sending from port 40001 is "ep40001".
  EXPECT_EQ(urq.find("endpointIdentifier")->text(), "ep" + std::to_string(gk.received().back().from.port));
  // Sent at shut-down after the listeners ended, it still names the address registered.
  ASSERT_EQ(urq.find("callSignalAddress")->size(), 1u);
  const auto signal = h323::ipEndpoint((*urq.find("callSignalAddress"))[0]);
  ASSERT_TRUE(signal);
  EXPECT_EQ("ip$127.0.0.1:" + std::to_string(signal->port), listener);
}

// Turns an optional octet field into text, with "(none)" for an absent one, so that a field left
// out and an empty field compare differently.
std::string textOf(const h323::AsnValue* octets) {
  if (!octets) return "(none)";
  return {octets->octets().begin(), octets->octets().end()};
}

// The registration names the vendor the endpoint was given, in its endpointVendor and its terminal type;
// without one, the T.35 codes are 0 and neither product nor version is named.
TEST(Gatekeeper, TheRegistrationNamesTheVendorGivenByTheEndpointsUser) {
  struct Case {
    h323::VendorIdentity vendor;
    std::string productId, versionId;  // as sent; "(none)": left out
    std::string tsharkFields;          // productId and versionId of the RRQ as tshark reads them
  };
  // In the tshark text a tab parts the two fields and a comma the repeated values of one field.
  // With no vendor both fields are empty, which leaves just the tab and the line end.
  const Case cases[] = {
      {{.productId = "Test phone", .versionId = "4.5.6"}, "Test phone", "4.5.6",
       // Once in terminalType, once in endpointVendor.
       "Test phone,Test phone\t4.5.6,4.5.6\n"},
      {{}, "(none)", "(none)", "\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productId);
    TestGatekeeper gk{TestGatekeeper::Options()};
    h323::test::RasCapture capture;
    GatekeeperEndPoint e("1001");
    // The tap has to be set before UseGatekeeper, or the discovery and registration messages would
    // not be in the capture.
    e.SetRasTap(capture.tap());
    e.SetVendor(c.vendor);
    ASSERT_TRUE(e.UseGatekeeper(gk.addressText()));

    const h323::AsnValue& rrq = lastBody(gk, "registrationRequest");
    // Dereferenced without a check because endpointVendor is expected in both cases, even when no
    // vendor was given.
    const h323::AsnValue& vendor = *rrq.find("endpointVendor");
    EXPECT_EQ(textOf(vendor.find("productId")), c.productId);
    EXPECT_EQ(textOf(vendor.find("versionId")), c.versionId);
    for (const char* code : {"t35CountryCode", "t35Extension", "manufacturerCode"})
      EXPECT_EQ(vendor.find("vendor")->find(code)->integer(), 0) << code;
    const h323::AsnValue* typeVendor = rrq.find("terminalType")->find("vendor");
    // Unlike endpointVendor, the vendor inside terminalType is present just when the endpoint was
    // given an identity that differs from the empty one.
    EXPECT_EQ(typeVendor != nullptr, c.vendor != h323::VendorIdentity{});
    if (typeVendor) {
      EXPECT_EQ(textOf(typeVendor->find("productId")), c.productId);
    }

    EXPECT_EQ(capture.problems(gk.address().port), "");
    // The dissected fields are compared only if the capture is available. The checks on the
    // decoded message above do not depend on it.
    if (capture.available()) {
      EXPECT_EQ(capture.sentFields(gk.address().port, "h225.registrationRequest_element",
                                   "-e h225.productId -e h225.versionId"),
                c.tsharkFields);
    }
  }
}

// A refused registration differs from a failed discovery: the gatekeeper object stays, so that its
// fail reason can still be read.
TEST(Gatekeeper, ARejectedRegistrationKeepsTheGatekeeperWithItsFailReason) {
  // The index picks the choice of the reject reason the gatekeeper sends. Reasons with a code of
  // their own map to it; the others become 0x8000 with the index added, so 5 gives 0x8005 and 12
  // gives 0x800C.
  const struct {
    size_t rejectIndex;
    unsigned failReason;
  } cases[] = {
      {2, H323Gatekeeper::InvalidListener},  // invalidCallSignalAddress
      {4, H323Gatekeeper::DuplicateAlias},
      {11, H323Gatekeeper::SecurityDenied},
      {5, 0x8005},  // invalidTerminalType has no code of its own
      {12, 0x800C},  // fullRegistrationRequired to a full registration
  };
  for (const auto& c : cases) {
    TestGatekeeper gk(with([&](auto& o) { o.rejectReason = c.rejectIndex; }));
    GatekeeperEndPoint e("1001");
    EXPECT_FALSE(e.UseGatekeeper(gk.addressText())) << c.rejectIndex;
    ASSERT_TRUE(e.GetGatekeeper()) << c.rejectIndex;
    EXPECT_FALSE(e.IsRegisteredWithGatekeeper());
    EXPECT_EQ(static_cast<unsigned>(e.GetGatekeeper()->GetRegistrationFailReason()), c.failReason) << c.rejectIndex;
  }
}

// Tries no name, the right name and a wrong one. The gatekeeper confirms as "TestGK", so the
// search for "Zone7" must run into its time-outs, which is why the clock is driven here.
TEST(Gatekeeper, DiscoveryTakesOnlyAConfirmOfTheGatekeeperNamed) {
  for (const std::string wanted : {"", "TestGK", "Zone7"}) {
    WaitedClock clock;
    TestGatekeeper gk{TestGatekeeper::Options()};
    h323::test::RasCapture capture;
    // Sits between the endpoint and the capture: it passes messages on to the capture's tap and
    // tells whileClockRuns whether any are still under way.
    RasTraffic traffic(gk, capture.tap());
    GatekeeperEndPoint e("1001");
    e.SetRasClock(clock);
    e.SetRasTap(traffic.tap());
    const bool found = wanted != "Zone7";
    EXPECT_EQ(whileClockRuns(clock, traffic, [&] { return e.UseGatekeeper(gk.addressText(), wanted); }), found) << wanted;
    EXPECT_EQ(e.GetGatekeeper() != nullptr, found) << wanted;
    // A confirm that is accepted ends discovery after one request. One with the wrong name leaves
    // the request waiting until it is sent again, so two arrive.
    EXPECT_EQ(gk.count("gatekeeperRequest"), found ? 1u : 2u) << "a confirm from another gatekeeper is no answer";
    // The identifier is optional in the request: it must be absent, not empty, when no name was
    // asked for.
    const h323::AsnValue* named = lastBody(gk, "gatekeeperRequest").find("gatekeeperIdentifier");
    EXPECT_EQ(named ? named->text() : "(none)", wanted.empty() ? "(none)" : wanted) << "the request names it";
    EXPECT_EQ(capture.problems(gk.address().port), "");
  }
}

// Zero is not a number in use: the round goes from the highest 16-bit value straight to 1.
TEST(Gatekeeper, TheSequenceNumberGoesRoundFrom65535To1) {
  platform::ManualClock clock;
  h323::RasChannel channel(clock);
  unsigned last = 0;
  // A fresh channel starts at 1, so the 65535th number drawn is 65535 and the next draw is the one
  // that wraps.
  for (int i = 0; i < 65535; ++i) last = channel.nextSequenceNumber();
  EXPECT_EQ(last, 65535u);
  EXPECT_EQ(channel.nextSequenceNumber(), 1u);
}

// Silence has two outcomes. In discovery it leaves no gatekeeper at all; in registration the
// gatekeeper already found is kept, with a transport error as its fail reason.
TEST(Gatekeeper, ASilentGatekeeperEndsInTimeOutsAfterTheResends) {
  WaitedClock clock;
  {
    TestGatekeeper gk(with([](auto& o) { o.silent = true; }));
    RasTraffic traffic(gk);
    GatekeeperEndPoint e("1001");
    e.SetRasClock(clock);
    e.SetRasTap(traffic.tap());
    // Set apart from the default so that the count of three below shows that the configured number
    // of attempts is used.
    e.SetRasTiming({.timeout = 3s, .attempts = 3});
    EXPECT_FALSE(whileClockRuns(clock, traffic, [&] { return e.UseGatekeeper(gk.addressText()); }));
    EXPECT_FALSE(e.GetGatekeeper()) << "nothing was found";
    EXPECT_EQ(gk.count("gatekeeperRequest"), 3u);
  }
  {
    // This gatekeeper answers discovery and is silent only from the registration on, which brings
    // the endpoint to the second kind of failure.
    TestGatekeeper gk(with([](auto& o) { o.silentToRegistration = true; }));
    RasTraffic traffic(gk);
    GatekeeperEndPoint e("1001");
    e.SetRasClock(clock);
    e.SetRasTap(traffic.tap());
    EXPECT_FALSE(whileClockRuns(clock, traffic, [&] { return e.UseGatekeeper(gk.addressText()); }));
    ASSERT_TRUE(e.GetGatekeeper());
    EXPECT_EQ(e.GetGatekeeper()->GetRegistrationFailReason(), H323Gatekeeper::TransportError);
    EXPECT_EQ(gk.count("registrationRequest"), 2u) << "the default timing sends twice";
  }
}

// Runs once with a gatekeeper that accepts the short renewal and once with one that demands a full
// registration in reply to it.
TEST(Gatekeeper, TheKeepAliveRenewsWithinTheTimeToLive) {
  for (const bool fullRequired : {false, true}) {
    platform::ManualClock clock;
    TestGatekeeper gk(with([&](auto& o) { o.requireFullRegistration = fullRequired; }));
    GatekeeperEndPoint e("1001");
    e.SetRasClock(clock);
    ASSERT_TRUE(e.UseGatekeeper(gk.addressText()));
    // Three quarters of a time-to-live of 60 s is 45 s, so 44 s stops one second short and the
    // next step reaches the renewal.
    clock.advance(44s);
    EXPECT_EQ(gk.count("registrationRequest"), 1u) << "no renewal before three quarters of the time-to-live";
    clock.advance(1s);
    // Accepted, the renewal is the second registration request. Refused, it is followed by a full
    // one, which makes three.
    ASSERT_TRUE(waitUntil([&] { return gk.count("registrationRequest") == (fullRequired ? 3u : 2u); }));
    const auto received = gk.received();
    // Index 0 is the discovery, 1 the first registration, 2 the renewal and, where it was refused,
    // 3 the full registration.
    const h323::AsnValue& renewal = *h323::rasBody(received[2].message);
    EXPECT_TRUE(renewal.find("keepAlive")->boolean());
    // A renewal names the registration it renews by the identifier the gatekeeper gave for this
    // sender's port.
    EXPECT_EQ(renewal.find("endpointIdentifier")->text(), "ep" + std::to_string(received[2].from.port));
    if (fullRequired) {
      EXPECT_FALSE(h323::rasBody(received[3].message)->find("keepAlive")->boolean());
    }
    // Waits because the gatekeeper counts a request before the endpoint has handled the answer to
    // it.
    EXPECT_TRUE(waitUntil([&] { return e.IsRegisteredWithGatekeeper(); }));
  }
}

TEST(Gatekeeper, CreditNoticesOfTheRegistrationAndOfAnIndication) {
  TestGatekeeper gk(with([](auto& o) { o.registrationCredit = h323::CreditNotice{"12.50 EUR", false}; }));
  GatekeeperEndPoint e("1001");
  ASSERT_TRUE(e.UseGatekeeper(gk.addressText()));
  EXPECT_TRUE(e.log.contains("credit 12.50 EUR")) << "reported before the registration returns";
  // The address is known to the gatekeeper by alias only after a registration, so the result may
  // be dereferenced here.
  gk.sendCredit(*gk.rasAddressOf("1001"), "3.10 EUR", true);
  EXPECT_TRUE(e.log.waitFor("debit 3.10 EUR"));
  // The indication must also be answered: the endpoint's response is counted at the gatekeeper.
  EXPECT_TRUE(waitUntil([&] { return gk.count("serviceControlResponse") == 1; }));
}

// Both ends of a call need admission, and both report its end. The flags answerCall and
// answeredCall tell the called endpoint's messages from the caller's.
TEST(Gatekeeper, TwoEndpointsCallEachOtherByAliasThroughAdmission) {
  TestGatekeeper gk{TestGatekeeper::Options()};
  GatekeeperEndPoint a("1001");
  GatekeeperEndPoint b("2002");
  a.listen();
  b.listen();
  ASSERT_TRUE(a.UseGatekeeper(gk.addressText()));
  ASSERT_TRUE(b.UseGatekeeper(gk.addressText()));

  std::string token;
  ASSERT_TRUE(a.MakeCall("2002", token));
  ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
  ASSERT_TRUE(b.log.waitFor("OnConnectionEstablished"));
  // One admission from the caller before it sends Setup, and one from the called endpoint before
  // it answers.
  ASSERT_EQ(gk.count("admissionRequest"), 2u);
  const auto ras = [&](const std::string& alias) { return *gk.rasAddressOf(alias); };
  for (const auto& r : gk.received()) {
    if (r.kind != "admissionRequest") continue;
    const bool answering = h323::rasBody(r.message)->find("answerCall")->boolean();
    // Ties the flag to the sender: a request marked as answering has to come from the called
    // endpoint's address.
    EXPECT_EQ(r.from, answering ? ras("2002") : ras("1001"));
  }

  a.ClearCall(token);
  // Clearing at one end must make both endpoints disengage, the called one because the release
  // reaches it over the signalling.
  ASSERT_TRUE(waitUntil([&] { return gk.count("disengageRequest") == 2; }));
  std::vector<platform::SocketAddress> disengaged;
  for (const auto& r : gk.received()) {
    if (r.kind != "disengageRequest") continue;
    disengaged.push_back(r.from);
    EXPECT_EQ(h323::rasBody(r.message)->find("answeredCall")->boolean(), r.from == ras("2002")) << "only the called";
  }
  // The two endpoints disengage independently, so the order in which their requests arrive is not
  // fixed.
  EXPECT_THAT(disengaged, ::testing::UnorderedElementsAre(ras("1001"), ras("2002")));

  // An alias the gatekeeper does not know is refused before any Setup is sent.
  a.log.clear();
  // The call is started and MakeCall succeeds although the alias is unknown: the refusal comes
  // later, as the call's end reason.
  ASSERT_TRUE(a.MakeCall("3003", token));
  ASSERT_TRUE(waitUntil([&] { return a.endReason(token).has_value(); }));
  EXPECT_EQ(a.endReason(token), h323::EndedByNoUser);
  // The log was cleared before this call, because the first call had left the same entry in it.
  EXPECT_FALSE(a.log.contains("OnSendSignalSetup"));
}

/// Registered endpoints by alias under one gatekeeper, their RAS datagrams in one capture.
struct Registered {
  // Brings the endpoints up one after another, each listening before it registers so that it has a
  // signal address to give. They take their indices from the order of the aliases.
  explicit Registered(TestGatekeeper& gk, std::initializer_list<std::string> aliases, platform::Clock* clock = nullptr)
      : gatekeeper(gk) {
    for (const std::string& alias : aliases) {
      auto& e = endpoints.emplace_back(std::make_unique<GatekeeperEndPoint>(alias));
      e->listen();
      // Tap and clock are set before registering, so that the capture holds the very first request
      // and no timer starts on another clock.
      e->SetRasTap(capture.tap());
      if (clock) e->SetRasClock(*clock);
      EXPECT_TRUE(e->UseGatekeeper(gk.addressText())) << alias;
    }
  }
  // Indexes without a range check; the index must be below the number of aliases given.
  GatekeeperEndPoint& operator[](size_t i) { return *endpoints[i]; }
  // The alias must have registered, since the lookup result is dereferenced unchecked.
  platform::SocketAddress ras(const std::string& alias) const { return *gatekeeper.rasAddressOf(alias); }
  /// tshark's complaints about every RAS message of the endpoints (empty: all clean).
  std::string problems() { return capture.problems(gatekeeper.address().port); }

  TestGatekeeper& gatekeeper;
  h323::test::RasCapture capture;
  // Declared last and so destroyed first: the endpoints still send through the capture's tap while
  // they shut down. The gatekeeper must outlive this object for the same reason.
  std::vector<std::unique_ptr<GatekeeperEndPoint>> endpoints;
};

/// A gatekeeper's request of `kind` that names the call of `arq` (an admission request it received).
void nameCall(h323::AsnValue& request, const h323::AsnValue& arq) {
  // Copies all three identifiers, because the reference value alone may belong to two calls at one
  // endpoint.
  request.field("callReferenceValue") = *arq.find("callReferenceValue");
  request.field("conferenceID") = *arq.find("conferenceID");
  request.field("callIdentifier") = *arq.find("callIdentifier");
}

/// Another host (127.0.0.2) at the gatekeeper's port, which answers nothing itself.
std::unique_ptr<TestGatekeeper> forgerOf(const TestGatekeeper& gk) {
  // Using the same port leaves the host as the only difference between the two senders. An
  // endpoint that compared just ports would take this one for its gatekeeper.
  return std::make_unique<TestGatekeeper>(with([](auto& o) { o.silent = true; }),
                                          "127.0.0.2:" + std::to_string(gk.address().port));
}

TEST(Gatekeeper, AConfirmFromAnotherHostIsNoAnswer) {
  // Keeps the gatekeeper from answering admissions by itself, so the test decides which answer
  // arrives first.
  TestGatekeeper gk(with([](auto& o) { o.silentToAdmission = true; }));
  const auto forger = forgerOf(gk);
  Registered r(gk, {"1001", "2002"});
  std::string token;
  ASSERT_TRUE(r[0].MakeCall("2002", token));
  ASSERT_TRUE(waitUntil([&] { return gk.count("admissionRequest") == 1; }));
  // The forged answer carries the number of the waiting request, so that nothing but its sender's
  // address speaks against it.
  const unsigned sequence = *h323::rasSequenceNumber(gk.last("admissionRequest").message);
  // The forged confirm sends the call to the called endpoint; the gatekeeper's own answer refuses, and goes
  // only once the endpoint has read the forged one (a confirm taken from there would be the answer by then).
  const std::string listener = r[1].GetListenerAddresses().front();
  forger->reply(r.ras("1001"), "admissionConfirm", sequence, [&](h323::AsnValue& acf) {
    acf.field("bandWidth").setInteger(1280);
    acf.field("callModel").select("direct");
    // Points to the second endpoint's real listener, so that an accepted confirm would show as an
    // incoming call there. The port is the text after the last colon of the listener's address.
    setIpEndpoint(acf.field("destCallSignalAddress"),
                  h323::IpEndpoint{{127, 0, 0, 1}, static_cast<uint16_t>(std::stoi(listener.substr(listener.rfind(':') + 1)))});
  });
  ASSERT_TRUE(gk.handledBy(r.ras("1001")));
  gk.reply(r.ras("1001"), "admissionReject", sequence,
           [](h323::AsnValue& arj) { arj.field("rejectReason").select("calledPartyNotRegistered"); });
  ASSERT_TRUE(waitUntil([&] { return r[0].endReason(token).has_value(); }));
  // The end reason matches the refusal for a called party not registered, which shows that the
  // gatekeeper's own answer was the one used.
  EXPECT_EQ(r[0].endReason(token), h323::EndedByNoUser);
  EXPECT_FALSE(r[0].log.contains("OnSendSignalSetup"));
  EXPECT_FALSE(r[1].log.contains("OnIncomingCall"));
  EXPECT_EQ(r.problems(), "");
}

TEST(Gatekeeper, RequestsFromAnotherHostAreIgnoredAndTheGatekeepersOwnAreTaken) {
  TestGatekeeper gk{TestGatekeeper::Options()};
  const auto forger = forgerOf(gk);
  Registered r(gk, {"1001", "2002"});
  std::string token;
  ASSERT_TRUE(r[0].MakeCall("2002", token));
  ASSERT_TRUE(r[0].log.waitFor("OnConnectionEstablished"));
  // Both ends of the call are admitted under the same identifiers, so the newest request serves to
  // name it to the caller.
  const h323::AsnValue arq = *h323::rasBody(gk.last("admissionRequest").message);
  const platform::SocketAddress ras = r.ras("1001");
  // The unregistration goes last, so that the credit notice and the disengage request meet an
  // endpoint that is still registered.
  const auto sendAll = [&](TestGatekeeper& from) {
    from.sendCredit(ras, "9.99", true);
    from.sendRequest(ras, "disengageRequest", [&](h323::AsnValue& drq) {
      drq.field("endpointIdentifier").setText("ep" + std::to_string(ras.port));
      nameCall(drq, arq);
      drq.field("disengageReason").select("forcedDrop");
    });
    from.sendRequest(ras, "unregistrationRequest", [](auto&) {});
  };
  sendAll(*forger);
  // Without this the checks below could pass merely because the endpoint had not yet read the
  // three requests.
  ASSERT_TRUE(gk.handledBy(ras));
  EXPECT_TRUE(forger->kinds().empty()) << "nothing answered to the other host";
  EXPECT_FALSE(r[0].log.contains("debit 9.99"));
  EXPECT_FALSE(r[0].endReason(token).has_value());
  EXPECT_TRUE(r[0].IsRegisteredWithGatekeeper());

  // Sending the same three requests from the gatekeeper itself shows that they were well formed
  // and that only their origin had kept them from working.
  sendAll(gk);
  EXPECT_TRUE(r[0].log.waitFor("debit 9.99"));
  ASSERT_TRUE(waitUntil([&] { return r[0].endReason(token).has_value(); }));
  EXPECT_EQ(r[0].endReason(token), h323::EndedByGatekeeper);
  ASSERT_TRUE(waitUntil([&] { return gk.count("unregistrationConfirm") == 1; }));
  EXPECT_EQ(r.problems(), "");
}

TEST(Gatekeeper, AnEndlessRequestInProgressEndsAtTheBoundAndAClearOrAStopEndsAnAdmissionAtOnce) {
  platform::ManualClock clock;
  // The gatekeeper answers each admission with a request in progress of 5000 ms instead of a
  // decision.
  TestGatekeeper gk(with([](auto& o) { o.admissionProgress = 5000; }));
  Registered r(gk, {"1001", "2002"}, &clock);
  const platform::SocketAddress ras = r.ras("1001");
  std::string token;
  ASSERT_TRUE(r[0].MakeCall("2002", token));
  ASSERT_TRUE(waitUntil([&] { return gk.count("admissionRequest") == 1; }));
  const unsigned sequence = *h323::rasSequenceNumber(gk.last("admissionRequest").message);
  // The first progress message must be taken in before the clock moves, or the admission would
  // still be on its ordinary time-out.
  ASSERT_TRUE(gk.handledBy(ras));
  // Every 4 s the gatekeeper says it needs 5 s more: the admission still ends 30 s after it began.
  for (int elapsed = 4; elapsed <= 28; elapsed += 4) {
    // Each step is shorter than the 5 s last announced, so no extension runs out. The seven steps
    // bring the clock to 28 s.
    clock.advance(4s);
    gk.reply(ras, "requestInProgress", sequence, [](h323::AsnValue& rip) { rip.field("delay").setInteger(5000); });
    ASSERT_TRUE(gk.handledBy(ras));
    EXPECT_FALSE(r[0].endReason(token).has_value()) << elapsed << " s";
  }
  EXPECT_EQ(gk.count("admissionRequest"), 1u) << "never sent again while the gatekeeper works on it";
  // This makes 32 s. The extension given at 28 s would last until 33 s, so only the bound of 30 s
  // can have ended the admission.
  clock.advance(4s);
  ASSERT_TRUE(waitUntil([&] { return r[0].endReason(token).has_value(); }));
  EXPECT_EQ(r[0].endReason(token), h323::EndedByGatekeeper);

  // Clearing a call in admission ends it with no time passing.
  ASSERT_TRUE(r[0].MakeCall("2002", token));
  // Waits until the request is at the gatekeeper, so that the clear meets a call that is really
  // waiting for admission.
  ASSERT_TRUE(waitUntil([&] { return gk.count("admissionRequest") == 2; }));
  ASSERT_TRUE(r[0].ClearCall(token));
  ASSERT_TRUE(waitUntil([&] { return r[0].endReason(token).has_value(); }));
  EXPECT_EQ(r[0].endReason(token), h323::EndedByLocalUser);

  // So does stopping the endpoint.
  ASSERT_TRUE(r[0].MakeCall("2002", token));
  ASSERT_TRUE(waitUntil([&] { return gk.count("admissionRequest") == 3; }));
  // Runs on another thread so that the wait can be limited in real time. The manual clock stands
  // still, so a stop that waited for the admission's time-out would not be done within the 15 s.
  auto stopped = std::async(std::launch::async, [&] { r[0].ShutDown(); });
  ASSERT_EQ(stopped.wait_for(15s), std::future_status::ready);
  EXPECT_EQ(r[0].endReason(token), h323::EndedByNoEndPoint);
  EXPECT_EQ(r.problems(), "");
}

// Two callers reach the same endpoint, and the gatekeeper drops the second call. The first must go
// on, though both calls have the same reference value there.
TEST(Gatekeeper, ADisengageRequestEndsOnlyTheCallItNames) {
  TestGatekeeper gk{TestGatekeeper::Options()};
  Registered r(gk, {"1001", "2002", "3003"});
  std::string first, second;
  ASSERT_TRUE(r[0].MakeCall("2002", first));
  ASSERT_TRUE(r[0].log.waitFor("OnConnectionEstablished"));
  // Taken before the second call starts, while the newest admission request still belongs to the
  // first.
  const auto reference = h323::rasBody(gk.last("admissionRequest").message)->find("callReferenceValue")->integer();
  ASSERT_TRUE(r[2].MakeCall("2002", second));
  ASSERT_TRUE(r[2].log.waitFor("OnConnectionEstablished"));
  // Both callers numbered their first call alike, so the called endpoint has two calls of one reference;
  // the gatekeeper names the later one.
  const h323::AsnValue later = *h323::rasBody(gk.last("admissionRequest").message);
  // Secures the premise of the test: with different reference values, ending the right call would
  // prove nothing about the other identifiers.
  ASSERT_EQ(later.find("callReferenceValue")->integer(), reference);

  const platform::SocketAddress ras = r.ras("2002");
  gk.sendRequest(ras, "disengageRequest", [&](h323::AsnValue& drq) {
    drq.field("endpointIdentifier").setText("ep" + std::to_string(ras.port));
    nameCall(drq, later);
    drq.field("disengageReason").select("forcedDrop");
  });
  // The request goes to the called endpoint, so the second caller learns of the end through the
  // release of its call.
  ASSERT_TRUE(waitUntil([&] { return r[2].endReason(second).has_value(); }));
  // Once the gatekeeper's next request is answered, every call the disengage request ended is clearing.
  ASSERT_TRUE(gk.handledBy(ras));
  size_t going = 0;
  // A call being cleared may still be listed, or may vanish between listing and lookup. Hence the
  // null check and the count of those without an end reason, for which NumCallEndReasons stands.
  for (const std::string& token : r[1].GetAllConnections())
    if (auto connection = r[1].FindConnectionWithoutLocks(token))
      going += connection->GetCallEndReason() == h323::NumCallEndReasons;
  EXPECT_EQ(going, 1u);
  EXPECT_FALSE(r[0].endReason(first).has_value());
  EXPECT_EQ(r.problems(), "");
}

// A request of the gatekeeper's own never answers one of ours, even with the number of one still waiting:
// an unregistration so numbered is confirmed and ends the registration, and the admission waits on.
TEST(Gatekeeper, AGatekeepersRequestNumberedLikeOneOfOursWaitingIsStillARequest) {
  // Not advanced in this test, so neither a time-out nor a keep-alive can account for what is
  // seen.
  platform::ManualClock clock;
  TestGatekeeper gk(with([](auto& o) { o.silentToAdmission = true; }));
  Registered r(gk, {"1001", "2002"}, &clock);
  const platform::SocketAddress ras = r.ras("1001");
  std::string token;
  ASSERT_TRUE(r[0].MakeCall("2002", token));
  ASSERT_TRUE(waitUntil([&] { return gk.count("admissionRequest") == 1; }));
  const unsigned sequence = *h323::rasSequenceNumber(gk.last("admissionRequest").message);
  // The reply function is used for a request here because it lets the test choose the sequence
  // number.
  gk.reply(ras, "unregistrationRequest", sequence, [](h323::AsnValue&) {});
  ASSERT_TRUE(waitUntil([&] { return gk.count("unregistrationConfirm") == 1; }));
  // The confirm repeats the gatekeeper's number, which is also that of the endpoint's own request
  // still waiting.
  EXPECT_EQ(h323::rasSequenceNumber(gk.last("unregistrationConfirm").message), sequence);
  // The two endpoints account for two registrations at the start; the third is the renewed one.
  ASSERT_TRUE(waitUntil([&] { return gk.count("registrationRequest") == 3; })) << "registered again in full";
  EXPECT_EQ(gk.last("registrationRequest").from, ras);
  EXPECT_FALSE(r[0].endReason(token).has_value());
  EXPECT_EQ(r.problems(), "");
}

TEST(Gatekeeper, AnUnregistrationByTheGatekeeperIsFollowedAtOnceByAFullRegistration) {
  // Without a time-to-live no keep-alive falls due, so the second case shows that the new
  // registration does not hang on that timer. The clock stands still in both.
  for (const std::optional<unsigned> ttl : {std::optional<unsigned>(60), std::optional<unsigned>()}) {
    platform::ManualClock clock;
    TestGatekeeper gk(with([&](auto& o) { o.timeToLive = ttl; }));
    Registered r(gk, {"1001"}, &clock);
    const platform::SocketAddress ras = r.ras("1001");
    gk.sendRequest(ras, "unregistrationRequest", [](auto&) {});
    ASSERT_TRUE(waitUntil([&] { return gk.count("registrationRequest") == 2; })) << ttl.has_value();
    const h323::AsnValue& rrq = lastBody(gk, "registrationRequest");
    EXPECT_FALSE(rrq.find("keepAlive")->boolean());
    // The old identifier ended with the unregistration, so a full registration leaves it out and
    // gives the aliases again.
    EXPECT_FALSE(rrq.find("endpointIdentifier"));
    ASSERT_TRUE(rrq.find("terminalAlias"));
    EXPECT_EQ(h323::aliasText((*rrq.find("terminalAlias"))[0]), "1001");
    EXPECT_TRUE(waitUntil([&] { return r[0].IsRegisteredWithGatekeeper(); }));
    EXPECT_EQ(r.problems(), "");
  }
}

TEST(Gatekeeper, WhileAGatekeeperIsRequiredNoCallGoesWithoutAdmission) {
  for (const bool required : {false, true}) {
    // Refuses the registration as a duplicate alias, which leaves the caller with a gatekeeper it
    // is not registered with.
    TestGatekeeper gk(with([](auto& o) { o.rejectReason = 4; }));
    GatekeeperEndPoint a("1001"), b("2002");
    const uint16_t port = b.listen();
    h323::test::RasCapture capture;
    a.SetRasTap(capture.tap());
    a.SetGatekeeperRequired(required);
    ASSERT_FALSE(a.UseGatekeeper(gk.addressText()));
    std::string token;
    // Called by address, since the called endpoint has not registered and no gatekeeper could
    // resolve its alias.
    ASSERT_TRUE(a.MakeCall("ip$127.0.0.1:" + std::to_string(port), token));
    if (required) {
      ASSERT_TRUE(waitUntil([&] { return a.endReason(token).has_value(); }));
      EXPECT_EQ(a.endReason(token), h323::EndedByGatekeeper);
      EXPECT_FALSE(a.log.contains("OnSendSignalSetup"));
    } else {
      EXPECT_TRUE(a.log.waitFor("OnConnectionEstablished"));
    }
    // Holds for both settings: the call is either ended before Setup or goes directly to the
    // address, and in neither case is admission asked for.
    EXPECT_EQ(gk.count("admissionRequest"), 0u);
    EXPECT_EQ(capture.problems(gk.address().port), "");
  }
}

TEST(Gatekeeper, InformationReportsGoAtTheConfirmedIntervalWhileTheCallLasts) {
  platform::ManualClock clock;
  TestGatekeeper gk(with([](auto& o) { o.irrFrequency = 10; }));
  Registered r(gk, {"1001", "2002"}, &clock);
  const platform::SocketAddress ras = r.ras("1001");
  // Collects only the caller's unsolicited reports. The called endpoint is under the same
  // gatekeeper and clock, so its messages are kept out of the counts by sender.
  const auto reports = [&] {
    std::vector<h323::AsnValue> out;
    for (const auto& m : gk.received())
      if (m.kind == "infoRequestResponse" && m.from == ras && h323::rasBody(m.message)->find("unsolicited")->boolean())
        out.push_back(*h323::rasBody(m.message));
    return out;
  };
  std::string token;
  ASSERT_TRUE(r[0].MakeCall("2002", token));
  ASSERT_TRUE(r[0].log.waitFor("OnConnectionEstablished"));
  clock.advance(9s);
  // The exchange gives the endpoint the chance to act on the new time before the absence of a
  // report is checked.
  ASSERT_TRUE(gk.handledBy(ras));
  EXPECT_TRUE(reports().empty()) << "none before the interval";
  clock.advance(1s);
  ASSERT_TRUE(waitUntil([&] { return reports().size() == 1; }));
  // Copied, because the vector returned is a temporary and the references below need something
  // that lasts.
  const h323::AsnValue report = reports()[0];
  ASSERT_TRUE(report.find("perCallInfo"));
  ASSERT_EQ(report.find("perCallInfo")->size(), 1u);
  const h323::AsnValue& call = (*report.find("perCallInfo"))[0];
  const h323::AsnValue admitted = *h323::rasBody(gk.last("admissionRequest").message);
  // The call identifier and the reference value are the same at both ends, so the newest admission
  // request can be compared whichever end sent it.
  EXPECT_EQ(call.find("callIdentifier")->find("guid")->octetCopy(),
            admitted.find("callIdentifier")->find("guid")->octetCopy());
  EXPECT_EQ(call.find("callReferenceValue")->integer(), admitted.find("callReferenceValue")->integer());
  EXPECT_FALSE(report.find("needResponse")->boolean());
  clock.advance(10s);
  ASSERT_TRUE(waitUntil([&] { return reports().size() == 2; }));

  ASSERT_TRUE(r[0].ClearCall(token));
  // The connection must be gone before the clock moves on, or a report for the ending call could
  // still fall due.
  ASSERT_TRUE(waitUntil([&] { return !r[0].HasConnection(token); }));
  clock.advance(10s);
  ASSERT_TRUE(gk.handledBy(ras));
  EXPECT_EQ(reports().size(), 2u) << "none once the call is disengaged";
  EXPECT_EQ(r.problems(), "");
}

TEST(Gatekeeper, APasswordGoesAsTokensOnEveryRequestAndAWrongOneIsASecurityDenial) {
  // Declared ahead of every endpoint so that it outlives them and also takes the unregistrations
  // they send at their end.
  h323::test::RasCapture capture;
  TestGatekeeper gk(with([](auto& o) { o.password = "secret"; }));
  // A password too long to go in a token with its closing NUL leaves the requests without one.
  for (const std::string& password : {std::string("wrong"), std::string(128, 'p')}) {
    GatekeeperEndPoint e("1001");
    e.SetRasTap(capture.tap());
    e.SetGatekeeperPassword(password);
    EXPECT_FALSE(e.UseGatekeeper(gk.addressText()));
    ASSERT_TRUE(e.GetGatekeeper());
    EXPECT_EQ(e.GetGatekeeper()->GetRegistrationFailReason(), H323Gatekeeper::SecurityDenied);
  }
  // One refusal for each of the two passwords, both at the registration: discovery itself was not
  // refused.
  ASSERT_EQ(gk.denied(), (std::vector<std::string>(2, "registrationRequest")));

  {
    GatekeeperEndPoint a("1001"), b("2002");
    std::time_t before = 0, after = 0;
    // The second endpoint registers last, so the two times and the newest registration request
    // below all belong to "2002".
    for (GatekeeperEndPoint* e : {&a, &b}) {
      e->listen();
      e->SetRasTap(capture.tap());
      e->SetGatekeeperPassword("secret");
      // The token is stamped with wall-clock time, so it is bracketed by two readings in whole
      // seconds; equal values are allowed.
      before = std::time(nullptr);
      ASSERT_TRUE(e->UseGatekeeper(gk.addressText()));
      after = std::time(nullptr);
    }
    const h323::AsnValue& rrq = lastBody(gk, "registrationRequest");
    const h323::AsnValue& access = (*rrq.find("tokens"))[0];
    const auto stamp = access.find("timeStamp")->integer();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(access.find("generalID")->text(), "2002");
    // Computes the challenge anew from the password and from the random value and time stamp found
    // in the token, and compares the bytes with those sent.
    const auto challenge = h323::accessTokenChallenge(static_cast<uint8_t>(access.find("random")->integer()), "secret",
                                                      static_cast<uint32_t>(stamp));
    EXPECT_EQ(access.find("challenge")->octetCopy(), std::vector<uint8_t>(challenge.begin(), challenge.end()));

    std::string token;
    ASSERT_TRUE(a.MakeCall("2002", token));
    ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
    ASSERT_TRUE(a.ClearCall(token));
    // Both disengage requests must have arrived before the scope ends and the two endpoints shut
    // down.
    ASSERT_TRUE(waitUntil([&] { return gk.count("disengageRequest") == 2; }));
  }
  // Every request of the two, their admissions, disengages and unregistrations at the stop among them,
  // held the right token.
  for (const char* kind : {"admissionRequest", "disengageRequest", "unregistrationRequest"})
    EXPECT_EQ(gk.count(kind), 2u) << kind;
  // The list is unchanged since the two wrong passwords, so none of the later requests was denied.
  EXPECT_EQ(gk.denied(), (std::vector<std::string>(2, "registrationRequest")));
  EXPECT_EQ(capture.problems(gk.address().port), "");
}

/// Runs `work` on a thread that has entered network namespace `name`; sockets it makes stay there.
template <class Work>
void inNamespace(const std::string& name, Work work) {
  // Changing the namespace affects the calling thread only, so a short-lived thread leaves the
  // test's own where it was. It is joined at once, which keeps the captured references valid.
  std::thread([&] {
    const int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The type argument makes the call fail if the file is not a network namespace.
    ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
    ::close(fd);
    work();
  }).join();
}

TEST(Gatekeeper, DiscoveryByMulticastInANamespace) {
  // The process id keeps runs side by side apart: with 12345 the bridge is "cvg12345" and the
  // number is 200 + 45 = 245.
  testsupport::BridgeNetwork network("cvg" + std::to_string(::getpid()), 200 + ::getpid() % 50, 2);
  std::string failure;
  // A machine where the network cannot be built skips the test, with the reason, instead of
  // failing it.
  if (!network.build(failure)) GTEST_SKIP() << failure;
  // The discovery group is reached through the nodes' bridge, and nowhere else.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(testsupport::runQuietly({"ip", "-n", network.node(i), "route", "add", "224.0.0.0/4", "dev", "eth0"}), 0);

  // Declared out here so that it outlives the thread that makes it. Its sockets stay in the first
  // node's namespace while the test's thread reads what it received.
  std::unique_ptr<TestGatekeeper> gk;
  inNamespace(network.node(0), [&] {
    gk = std::make_unique<TestGatekeeper>(with([&](auto& o) {
                                            o.multicastGroup = h323::kRasDiscoveryGroup;
                                            o.multicastInterface = network.address(0);
                                          }),
                                          "0.0.0.0:" + std::to_string(h323::kRasDiscoveryPort));
  });
  inNamespace(network.node(1), [&] {
    GatekeeperEndPoint e("1001");
    // Without an address the endpoint asks the discovery group, so it has to learn the
    // gatekeeper's address from the answer.
    EXPECT_TRUE(e.UseGatekeeper());
    // Names the gatekeeper's own address on the bridge and not the group's, though the request
    // went to the group.
    EXPECT_EQ(e.GetGatekeeper()->GetName(), "TestGK@ip$" + network.address(0) + ":1718");
    e.RemoveGatekeeper();
  });
  const auto received = gk->received();
  // A lower bound, since further messages may follow the two that matter here.
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0].kind, "gatekeeperRequest");
  // The sender is the second node's address, which shows that the request crossed the bridge
  // between the namespaces.
  EXPECT_EQ(received[0].from.hostText(), network.address(1));
  EXPECT_EQ(received[1].kind, "registrationRequest");
}

}  // namespace
}  // namespace h323test
