// The engine's outgoing-call road over real H.323: a button press goes through the dispatch thread to
// the link thread, which places the call with the terminal's real endpoint to a second terminal's real
// endpoint on 127.0.0.1.
#include "engine/call_road_support.h"
#include "foundation/dispatch_thread.h"
#include "foundation/message_codes.h"
#include "terminal_fixture.h"

namespace calltest {
namespace {

using engine::test::EngineHarness;
using testsupport::waitUntil;

std::unique_ptr<call::CMyEndPoint> RealEndPoint(EngineHarness& h) {
  return std::make_unique<call::CMyEndPoint>(call::EndPointContext{h.linkQueue(), h.config(), h.timers(), nullptr,
                                                                   &h.window().DialogQueue(), &h.notify(), &h.usb()});
}

/// The dispatch thread of the terminal under test, between the panel's events and the engine.
class Dispatch {
public:
  Dispatch(EngineHarness& h) : m_thread(events, h.window().DialogQueue(), h.linkQueue()) {
    m_thread.CreateThread();
    events.SetTarget(m_thread.ThreadId(), nullptr, foundation::QUEUE_WAKE_DISPATCH);
    m_thread.ResumeThread();
  }
  foundation::Queue events;

private:
  foundation::CDispatchThread m_thread;
};

struct Road {
  const char* name;
  std::uint32_t simplex;
  bool farSimplex;
};

TEST(EngineCallRoad, AButtonPressPlacesARealCallThatTheFarTerminalReceives) {
  for (const Road road : {Road{"duplex", 0, false}, Road{"simplex", 1, true}}) {
    SCOPED_TRACE(road.name);
    TestTerminal far;
    const std::string farAddress = far.address();
    engine::test::HarnessOptions options;
    call::CMyEndPoint* endpoint = nullptr;  // the engine owns it
    options.makeEndPoint = [&](EngineHarness& harness) -> std::unique_ptr<engine::EndPointPort> {
      auto real = RealEndPoint(harness);
      endpoint = real.get();
      return real;
    };
    EngineHarness h(options);
    Dispatch dispatch(h);

    foundation::USER_REQUEST_MSG request = Request(farAddress, 7);
    request.property.type = 1;
    request.property.fromButton = 1;
    request.property.simplex = road.simplex;
    dispatch.events.Post(foundation::BUTTON_DOWN, sizeof request, &request);

    ASSERT_TRUE(waitUntil([&] {
      h.sync();
      for (const auto& record : h.windowRecords())
        if (record.code == foundation::CONNECTION_OUTGOING) return true;
      return false;
    }));
    const auto outgoing = engine::test::OfCode(h.windowRecords(), foundation::CONNECTION_OUTGOING).front();
    EXPECT_EQ(outgoing.as<foundation::USER_REQUEST_MSG>().property.buttonId, 7u);

    // The far terminal's link queue gets the incoming call: a simplex call is answered at once, any
    // other waits until its operator answers.
    const auto incoming = far.waitFor(road.farSimplex ? foundation::ENDPOINT_INCOMING_CALL_BEGIN
                                                      : foundation::ENDPOINT_INCOMING_CALL);
    ASSERT_TRUE(incoming);
    const auto offered = incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>();
    EXPECT_EQ(offered.callData.bSimplexCall, road.simplex);
    const std::string farToken(foundation::fieldText(offered.szToken));
    if (!road.farSimplex) {
      const foundation::USER_REQUEST_MSG answer = Request("127.0.0.1", 3);
      ASSERT_TRUE(far.endpoint.AnswerCall(farToken, &answer));
    }

    // The endpoint reports the call established and the engine shows it.
    ASSERT_TRUE(waitUntil([&] {
      h.sync();
      return !engine::test::OfCode(h.windowRecords(), foundation::CONNECTION_ESTABLISHED).empty();
    }));
    const auto codes = h.windowCodes();
    const auto outgoingAt = std::find(codes.begin(), codes.end(), foundation::CONNECTION_OUTGOING);
    EXPECT_LT(outgoingAt, std::find(codes.begin(), codes.end(), foundation::CONNECTION_ESTABLISHED));
    const auto established =
        engine::test::OfCode(h.windowRecords(), foundation::CONNECTION_ESTABLISHED).front()
            .as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>();
    EXPECT_EQ(foundation::fieldText(established.szRemoteName), "127.0.0.1");
    EXPECT_EQ(established.callData.bSimplexCall, road.simplex);

    // The far terminal's call has the kind the button asked for in force.
    engine::ConnectionLock received(far.endpoint.FindConnectionWithLock(farToken));
    ASSERT_TRUE(received);
    EXPECT_TRUE(static_cast<call::CMyConnection*>(received.get())->IsEstablished());
    EXPECT_TRUE(received->IsAnsweringSide());
    EXPECT_EQ(received->IsSimplexCall(), road.farSimplex);
    received.reset();

    // The button's call is registered with the engine's endpoint, and releasing the button clears it.
    std::string token;
    ASSERT_NE(endpoint, nullptr);
    EXPECT_TRUE(endpoint->FindCallByButton(7, token, nullptr));
    dispatch.events.Post(foundation::BUTTON_UP, sizeof request, &request);
    EXPECT_TRUE(waitUntil([&] { return far.endpoint.GetAllConnections().empty(); }));
  }
}

}  // namespace
}  // namespace calltest
