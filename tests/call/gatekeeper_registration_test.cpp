// The terminal under a gatekeeper: the start-up registration's outcome in the information window with or
// without "RequireGatekeeper", the texts of a refusal, call-credit notices held during a registration and
// shown at once otherwise, calls by alias through admission, and every RAS message checked by tshark.
#include "h323stack/ras_capture.h"
#include "h323stack/test_gatekeeper.h"
#include "terminal_fixture.h"

#include "foundation/message_codes.h"

#include <future>

namespace calltest {
namespace {

using h323::test::TestGatekeeper;
using testsupport::waitUntil;
using namespace std::chrono_literals;

template <class Change>
TestGatekeeper::Options with(Change change) {
  TestGatekeeper::Options options;
  change(options);
  return options;
}

/// The information texts a terminal has posted, taken out of its dialog queue.
std::vector<std::string> InfoTexts(TestTerminal& t) {
  std::vector<std::string> texts;
  foundation::LINK_MSG msg;
  while (t.dialogQueue.Get(msg))
    if (msg.code == foundation::INFO_MESSAGE && msg.size > 0)
      texts.emplace_back(reinterpret_cast<const char*>(msg.data.get()), msg.size - 1);
  // The line ends that close a text are the window's business, not the text's.
  for (std::string& text : texts)
    while (!text.empty() && text.back() == '\n') text.pop_back();
  return texts;
}

/// Texts without their leading time line, which is the first "%s" of most of them.
std::vector<std::string> WithoutTimes(std::vector<std::string> texts) {
  for (std::string& text : texts)
    if (text.size() > 2 && text[2] == ':' && text.find('\n') != std::string::npos) text.erase(0, text.find('\n') + 1);
  return texts;
}

void UseGatekeeper(TestTerminal& t, const std::string& host, const std::string& alias, bool required = false) {
  t.config.setBoolean("EndPointParameters", "UseGatekeeper", true);
  t.config.setBoolean("EndPointParameters", "RequireGatekeeper", required);
  t.config.setString("EndPointParameters", "GatekeeperHost", host);
  t.config.setString("Terminal Listeners", "Interface Array Size", "1");
  t.config.setString("Terminal Listeners", "Interface 1", "ip$127.0.0.1:0");
  t.endpoint.SetLocalUserName(alias);
}

/// InitEndPoint while a manual clock runs the RAS time-outs.
int InitWithClockRunning(TestTerminal& t, platform::ManualClock& clock) {
  t.endpoint.SetRasClock(clock);
  auto result = std::async(std::launch::async, [&] { return t.endpoint.InitEndPoint(); });
  while (result.wait_for(1ms) != std::future_status::ready) clock.advance(250ms);
  return result.get();
}

TEST(GatekeeperRegistration, NoGatekeeperFoundWithAndWithoutRequireGatekeeper) {
  for (const bool required : {false, true}) {
    platform::ManualClock clock;
    TestGatekeeper silent(with([](auto& o) { o.silent = true; }));
    TestTerminal t;
    UseGatekeeper(t, silent.addressText(), "1001", required);
    EXPECT_EQ(InitWithClockRunning(t, clock), required ? 0 : 1);
    std::vector<std::string> expected{"Не найден контроллер зоны (" + silent.addressText() + ")"};
    if (required) expected.push_back("Не найден контроллер зоны\nТерминал заблокирован");
    EXPECT_EQ(WithoutTimes(InfoTexts(t)), expected) << "required " << required;

    // Naming the gatekeeper wanted shows its identifier too.
    t.config.setString("EndPointParameters", "GatekeeperId", "Zone7");
    EXPECT_EQ(InitWithClockRunning(t, clock), required ? 0 : 1);
    const auto texts = WithoutTimes(InfoTexts(t));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Не найден контроллер зоны\nИдентификатор:Zone7(" + silent.addressText() + ")");
  }
}

TEST(GatekeeperRegistration, ARefusalShowsItsReason) {
  const struct {
    std::optional<size_t> rejectIndex;  // none: the gatekeeper does not answer the registration
    std::string text;
  } cases[] = {
      {2, "Gatekeeper refused to allow the listening port."},
      {4, "Gatekeeper already has alias registered."},
      {11, "Gatekeeper security denial, check password and the PC time and date."},
      {5, "Gatekeeper rejected registration with reason code 5."},
      {std::nullopt, "Gatekeeper transport failure."},
  };
  for (const auto& c : cases) {
    platform::ManualClock clock;
    TestGatekeeper gk(with([&](auto& o) {
      o.rejectReason = c.rejectIndex;
      o.silentToRegistration = !c.rejectIndex;
    }));
    TestTerminal t;
    UseGatekeeper(t, gk.addressText(), "1001", true);
    EXPECT_EQ(InitWithClockRunning(t, clock), 0);
    EXPECT_EQ(InfoTexts(t), std::vector<std::string>{c.text});
  }
}

// The registration names the terminal by its own product name and version; it has no T.35 maker code of
// its own, so those are 0.
TEST(GatekeeperRegistration, TheRegistrationNamesTheTerminalsProductAndVersion) {
  h323::test::RasCapture capture;
  TestGatekeeper gk{TestGatekeeper::Options()};
  TestTerminal t;
  t.endpoint.SetRasTap(capture.tap());
  UseGatekeeper(t, gk.addressText(), "1001");
  ASSERT_EQ(t.endpoint.InitEndPoint(), 1);
  const h323::AsnValue rrq = *h323::rasBody(gk.last("registrationRequest").message);
  const h323::AsnValue& vendor = *rrq.find("endpointVendor");
  const auto text = [](const h323::AsnValue* octets) {
    return octets ? std::string(octets->octets().begin(), octets->octets().end()) : std::string("(none)");
  };
  EXPECT_EQ(text(vendor.find("productId")), "Терминал диспетчерской связи");
  EXPECT_EQ(text(vendor.find("versionId")), "2.1.27");
  for (const char* code : {"t35CountryCode", "t35Extension", "manufacturerCode"})
    EXPECT_EQ(vendor.find("vendor")->find(code)->integer(), 0) << code;

  if (!capture.available()) GTEST_SKIP() << "tshark is not installed";
  EXPECT_EQ(capture.problems(gk.address().port), "");
  // Once in the terminal type, once as the endpoint's vendor (tshark shows the product name's octets as
  // text of its own encoding, so only the version is compared here).
  EXPECT_EQ(capture.sentFields(gk.address().port, "h225.registrationRequest_element", "-e h225.versionId"),
            "2.1.27,2.1.27\n");
}

// The test gatekeeper checks the password hash token as gatekeepers in use do.
TEST(GatekeeperRegistration, TheStartUpRegistersWithTheStoredTimeToLiveAndPassword) {
  h323::test::RasCapture capture;
  TestGatekeeper gk(with([](auto& o) { o.password = "secret"; }));
  const struct {
    std::string password;
    int timeToLive;  // stored, and sent: the bounds of what the page accepts are taken as they are
  } cases[] = {{"secret", 1}, {"secret", 3600}, {"wrong", 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password + " " + std::to_string(c.timeToLive));
    TestTerminal t;
    t.endpoint.SetRasTap(capture.tap());
    UseGatekeeper(t, gk.addressText(), "1001", true);
    t.config.setString("EndPointParameters", "TimeToLive", std::to_string(c.timeToLive));
    t.config.setString("EndPointParameters", "GatekeeperPassword", c.password);
    const size_t before = gk.count("registrationRequest");
    EXPECT_EQ(t.endpoint.InitEndPoint(), c.password == "secret" ? 1 : 0);
    ASSERT_EQ(gk.count("registrationRequest"), before + 1);
    const h323::AsnValue rrq = *h323::rasBody(gk.last("registrationRequest").message);
    EXPECT_EQ(rrq.find("timeToLive")->integer(), c.timeToLive);
    if (c.password == "secret") {
      EXPECT_TRUE(t.endpoint.IsRegisteredWithGatekeeper());
    } else {
      EXPECT_EQ(InfoTexts(t), std::vector<std::string>{"Gatekeeper security denial, check password and the PC time and date."});
    }
  }
  EXPECT_EQ(gk.denied(), std::vector<std::string>{"registrationRequest"});
  EXPECT_EQ(capture.problems(gk.address().port), "");
}

TEST(GatekeeperRegistration, CreditNoticesDuringARegistrationFollowItsTextAndOthersShowAtOnce) {
  TestGatekeeper gk(with([](auto& o) { o.registrationCredit = h323::CreditNotice{"12.50", false}; }));
  TestTerminal t;
  UseGatekeeper(t, gk.addressText(), "1001", true);
  ASSERT_EQ(t.endpoint.InitEndPoint(), 1);
  const std::string name = "TestGK@ip$" + gk.addressText();
  EXPECT_EQ(WithoutTimes(InfoTexts(t)), (std::vector<std::string>{"Терминал зарегистрирован на контроллере зоны:" + name,
                                                                    "Crediting to account balance 12.50"}));

  gk.sendCredit(*gk.rasAddressOf("1001"), "3.10", true);
  std::vector<std::string> texts;
  ASSERT_TRUE(waitUntil([&] {
    for (std::string& text : InfoTexts(t)) texts.push_back(std::move(text));
    return !texts.empty();
  }));
  EXPECT_EQ(texts, std::vector<std::string>{"Debiting from account balance 3.10"});

  // Registering again first leaves the gatekeeper it had.
  ASSERT_TRUE(t.endpoint.RegisterWithGatekeeper());
  texts = InfoTexts(t);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "Unregistering from gatekeeper\n" + name);
  EXPECT_EQ(gk.count("unregistrationRequest"), 1u);
}

TEST(GatekeeperRegistration, TwoTerminalsCallByAliasThroughAdmissionAndEveryRasMessageIsClean) {
  h323::test::RasCapture capture;
  TestGatekeeper gk{TestGatekeeper::Options()};
  platform::ManualClock clock;
  {
    TestTerminal a, b;
    // The datagrams of terminal a, each way, go to the capture; its keep-alive runs on the manual clock.
    a.endpoint.SetRasTap(capture.tap());
    a.endpoint.SetRasClock(clock);
    UseGatekeeper(a, gk.addressText(), "1001");
    UseGatekeeper(b, gk.addressText(), "2002");
    ASSERT_EQ(a.endpoint.InitEndPoint(), 1);
    ASSERT_EQ(b.endpoint.InitEndPoint(), 1);
    AutoAnswer(a);
    AutoAnswer(b);
    const platform::SocketAddress rasA = *gk.rasAddressOf("1001");
    const platform::SocketAddress rasB = *gk.rasAddressOf("2002");

    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeSimplexCall(Request("2002", 1), token)));
    ASSERT_TRUE(waitUntil([&] { return Established(a, token); }));
    EXPECT_EQ(gk.count("admissionRequest"), 2u);
    ASSERT_TRUE(a.endpoint.ClearCall(token, h323::EndedByLocalUser));
    ASSERT_TRUE(waitUntil([&] { return gk.count("disengageRequest") == 2; }));
    std::set<std::uint16_t> disengaged;
    for (const auto& r : gk.received())
      if (r.kind == "disengageRequest") disengaged.insert(r.from.port);
    EXPECT_EQ(disengaged, (std::set<std::uint16_t>{rasA.port, rasB.port}));
    // The gatekeeper holding a's disengage request does not mean a has its confirm: a call is gone only
    // once its disengage is answered, and a clock moved before that times the request out and resends it.
    ASSERT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(token); }));

    // What else terminal a sends: the keep-alive, and its answers to the gatekeeper's own requests.
    clock.advance(45s);
    ASSERT_TRUE(waitUntil([&] { return gk.count("registrationRequest") == 3; }));
    gk.sendCredit(rasA, "1.00", true);
    gk.sendRequest(rasA, "infoRequest", [](auto&) {});
    gk.sendRequest(rasA, "disengageRequest", [](h323::AsnValue& drq) {
      drq.field("endpointIdentifier").setText("ep");
      drq.field("callReferenceValue").setInteger(999);
      drq.field("disengageReason").select("forcedDrop");
    });
    ASSERT_TRUE(waitUntil([&] { return gk.count("disengageConfirm") == 1; }));
    // The gatekeeper ending the registration has a register again at once.
    gk.sendRequest(rasA, "unregistrationRequest", [](auto&) {});
    ASSERT_TRUE(waitUntil([&] { return gk.count("registrationRequest") == 4; }));
    ASSERT_TRUE(waitUntil([&] { return a.endpoint.IsRegisteredWithGatekeeper(); }));
  }
  EXPECT_EQ(gk.count("unregistrationRequest"), 2u) << "both unregister when they stop";
  if (!capture.available()) GTEST_SKIP() << "tshark is not installed";
  EXPECT_EQ(capture.problems(gk.address().port), "");
  EXPECT_EQ(capture.sentKinds(gk.address().port), "0\n3\n9\n15\n3\n31\n22\n16\n7\n3\n6\n")
      << "GRQ, RRQ, ARQ, DRQ, keep-alive RRQ, SCR, IRR, DCF, UCF, RRQ, URQ";
}

}  // namespace
}  // namespace calltest
