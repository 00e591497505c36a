// Fuzz target of the terminal's own H.450 handlers (hold, transfer, intrusion): the input is one received
// H4501SupplementaryService APDU, handed to a call's dispatcher with the call layer's handlers installed.
//
// Input: byte 0 chooses the call's service state (its low 7 bits, modulo the number of states; bit 7 makes
// the service timers run out after the APDU), byte 1 the message the APDU arrived in (its low 7 bits
// modulo 5; bit 7 makes a Facility or Release Complete arrive on an incoming call), the rest is the APDU.
//
// The terminal (endpoint, link queue, settings, timer service) is built once. Each input gets two fresh
// connections registered with the endpoint that run no signalling thread and have no signalling channel:
// the call, taken as an incoming call (Setup) or an outgoing one, and the other call of a transfer or an
// intrusion, an incoming call waiting for the operator. The call is driven through what its signalling
// thread does around the APDU: the Alerting and Connect that follow a Setup, the service timers, and the
// end of both calls with their Release Complete (unless the far end sent the call's) and their clean-up.
// Every APDU the handlers send or attach must encode and decode again. The fixture dials nobody: a
// transfer the far end asks for fails as a new call to an unreachable party would.
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "call/my_h45011_handler.h"
#include "call/my_h4502_handler.h"
#include "foundation/queue.h"
#include "h323stack/h450_apdu.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "quiet_trace.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using h323::H450Dispatcher;
using h323::H450Message;
using h323::RosComponent;

// What a transfer names; nobody is there.
constexpr const char* kTransferParty = "2001@10.0.0.7:1720";
constexpr const char* kTransferIdentity = "17";
// The far end's invoke that a state answers later (a forced release), as its seeds carry it.
constexpr std::int64_t kFarInvokeId = 1;

enum class State {
  Idle,
  HeldHere,              // our hold notification went out
  HeldByFarEnd,          // the far end's hold notification came
  AwaitingIdentify,      // A on the consultation call, CT-T1
  AwaitingInitiate,      // A on the call to transfer, CT-T3
  AwaitingSetupAnswer,   // B on the new call of a transfer, CT-T4
  IdentityGiven,         // C, CT-T2: a transfer Setup may come for our identity
  AwaitingProtection,    // B on B-C: the protection level was asked for, CI-T5
  IntrusionRequested,    // A: our intrusion request went out, CI-T1
  ForcedReleaseAccepted, // B on A-B: the intrusion was allowed, CI-T6
  ForceReleasePending,   // B on B-C: its Release Complete says "force-released"
  Count
};

enum class Message { Setup, Alerting, Connect, Facility, ReleaseComplete, Count };

H450Dispatcher::Clock::time_point g_now;

/// Aborts unless the components encode as one APDU that decodes again.
void requireEncodes(const std::vector<RosComponent>& components) {
  std::vector<std::uint8_t> wire;
  std::vector<RosComponent> decoded;
  if (!h323::encodeH450(components, wire) || !h323::decodeH450(wire, decoded)) std::abort();
}

class FuzzEndPoint final : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~FuzzEndPoint() override { ShutDown(); }
  bool SetupTransfer(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

/// The terminal's transfer handler, with the state C enters when it gives out an identity.
class TransferHandler final : public call::CMyH4502Handler {
public:
  using CMyH4502Handler::CMyH4502Handler;
  void giveIdentity(h323::H323EndPoint& endpoint, const std::string& token) {
    m_callIdentity = endpoint.RegisterNewCallIdentity(token);
    m_invokeId = kFarInvokeId;
    startTimer(CtAwaitSetup);
  }
};

/// The terminal's intrusion handler, with the states B enters when its level allows an intrusion.
class IntrusionHandler final : public call::CMyH45011Handler {
public:
  using CMyH45011Handler::CMyH45011Handler;
  void acceptForcedRelease(const std::string& ownToken, const std::string& activeToken) {
    m_invokeId = kFarInvokeId;
    m_intrudingCallToken = ownToken;
    m_intrudingCallCICL = 3;
    m_callToClearToken = activeToken;
    m_intrusionState = CiAwaitForcedRelease;
    m_sendState = SendWithConnect;
    m_returnState = ReturnForcedReleaseResult;
    StartIntrusionTimer(6);
  }
  void markForceReleased(const std::string& intrudingToken) {
    m_intrudingCallToken = intrudingToken;
    m_sendState = SendWithReleaseComplete;
    m_returnState = ReturnCallForceReleased;
  }
};

/// A call of the terminal whose service APDUs are checked here instead of being written in a Facility.
class FuzzConnection final : public call::CMyConnection {
public:
  FuzzConnection(FuzzEndPoint& endpoint, unsigned callReference, foundation::Queue& linkQueue)
      : CMyConnection(endpoint, callReference, linkQueue) {
    auto transfer = std::make_unique<TransferHandler>(*this, GetH450Dispatcher());
    auto intrusion = std::make_unique<IntrusionHandler>(*this, GetH450Dispatcher(), linkQueue);
    transferHandler = transfer.get();
    intrusionHandler = intrusion.get();
    SetH4502Handler(std::move(transfer));
    SetH45011Handler(std::move(intrusion));
  }

  TransferHandler* transferHandler;
  IntrusionHandler* intrusionHandler;

private:
  void sendServiceApdu(std::vector<RosComponent> components) override { requireEncodes(components); }
  void serviceTimerStarted() override {}
};

struct Terminal {
  Terminal() {
    fuzzsupport::quietTrace();
    endpoint.SetServiceClock([] { return g_now; });
  }
  platform::ConfigStore config;
  foundation::Queue linkQueue;
  foundation::Queue dialogQueue;
  platform::TimerService timers{platform::steadyClock(), "FuzzTimers"};
  FuzzEndPoint endpoint{call::EndPointContext{linkQueue, config, timers, nullptr, &dialogQueue}};
};

void enter(State state, FuzzConnection& call, const std::string& other, h323::H323EndPoint& endpoint) {
  switch (state) {
    case State::Idle: break;
    case State::HeldHere: call.GetH4504Handler().HoldCall(true); break;
    case State::HeldByFarEnd:
      call.GetH4504Handler().SetHoldState(h323::H4504Handler::HeldByRemote);
      call.SetOnHold(true);
      break;
    case State::AwaitingIdentify: call.transferHandler->ConsultationTransfer(other); break;
    case State::AwaitingInitiate:
      call.transferHandler->SetAssociatedCallToken(other);
      call.transferHandler->TransferCall(kTransferParty, kTransferIdentity);
      break;
    case State::AwaitingSetupAnswer: call.transferHandler->SetupTransferCall(kTransferIdentity, other); break;
    case State::IdentityGiven: call.transferHandler->giveIdentity(endpoint, call.GetCallToken()); break;
    case State::AwaitingProtection: call.intrusionHandler->GetRemoteCallIntrusionProtectionLevel(other, 2); break;
    case State::IntrusionRequested: call.intrusionHandler->SendCallIntrusionRequest(3); break;
    case State::ForcedReleaseAccepted: call.intrusionHandler->acceptForcedRelease(call.GetCallToken(), other); break;
    case State::ForceReleasePending: call.intrusionHandler->markForceReleased(other); break;
    case State::Count: break;
  }
}

void attach(H450Dispatcher& dispatcher, H450Message message) {
  const std::vector<RosComponent> components = dispatcher.Attach(message);
  if (!components.empty()) requireEncodes(components);
}

/// A call of the fixture, registered with the endpoint. It has nothing to clean up: marked so at once, a
/// synchronous clearing of it returns instead of waiting for a thread.
std::shared_ptr<FuzzConnection> startCall(Terminal& terminal, unsigned callReference, bool incoming) {
  auto call = std::make_shared<FuzzConnection>(terminal.endpoint, callReference, terminal.linkQueue);
  if (incoming)
    call->StartIncoming({}, h323::H323SignalPDU::build(h323::Q931::MsgType::Setup, static_cast<std::uint16_t>(callReference), false), {});
  else
    call->StartOutgoing("2001", "10.0.0.9", 1720);
  call->MarkCleanedUp();
  if (!terminal.endpoint.AddDetachedConnection(call)) std::abort();
  return call;
}

/// The call ends as its signalling and clean-up threads end it, with the call locked: the services hear of
/// it, the Release Complete goes (unless the far end sent one), the clean-up runs and the call leaves the
/// endpoint. An ended call keeps no identity for a transfer to it.
void endCall(Terminal& terminal, const std::shared_ptr<FuzzConnection>& ended, bool releaseSent) {
  FuzzConnection& call = *ended;
  call.GetH4502Handler().OnCallClearing();
  call.GetH45011Handler().OnCallClearing();
  if (releaseSent) attach(call.GetH450Dispatcher(), H450Message::ReleaseComplete);
  call.CleanUpOnCallEnd();
  call.OnCleared();
  if (const std::string identity = call.GetTransferCallIdentity(); !identity.empty() && terminal.endpoint.FindCallIdentity(identity))
    std::abort();
  terminal.endpoint.RemoveDetachedConnection(ended);
}

void drain(foundation::Queue& queue) {
  foundation::LINK_MSG record;
  while (queue.Get(record)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Terminal terminal;
  if (size < 2) return 0;
  const auto state = static_cast<State>((data[0] & 0x7F) % static_cast<int>(State::Count));
  const bool timersRunOut = (data[0] & 0x80) != 0;
  const auto message = static_cast<Message>((data[1] & 0x7F) % static_cast<int>(Message::Count));
  const bool incoming = message == Message::Setup ||
                        ((data[1] & 0x80) != 0 && (message == Message::Facility || message == Message::ReleaseComplete));
  const std::span<const std::uint8_t> apdu(data + 2, size - 2);

  g_now = H450Dispatcher::Clock::time_point(std::chrono::hours(1));
  const auto call = startCall(terminal, 1, incoming);
  const auto other = startCall(terminal, 2, true);
  H450Dispatcher& dispatcher = call->GetH450Dispatcher();

  // The call's signalling thread holds its lock; the handlers lock the other call themselves.
  if (!call->Lock()) std::abort();
  enter(state, *call, other->GetCallToken(), terminal.endpoint);
  dispatcher.HandleApdu(apdu);
  if (message == Message::Setup) {
    attach(dispatcher, H450Message::Alerting);
    attach(dispatcher, H450Message::Connect);
  }
  for (int round = 0; timersRunOut && round < 4 && dispatcher.NextDeadline() != H450Dispatcher::Clock::time_point::max();
       ++round) {
    g_now = dispatcher.NextDeadline();
    dispatcher.ExpireTimers();
  }
  endCall(terminal, call, message != Message::ReleaseComplete);
  call->Unlock();
  // A call being cleared refuses its lock to everybody but its own threads: then it ends unlocked here.
  const bool otherLocked = other->Lock();
  endCall(terminal, other, true);
  if (otherLocked) other->Unlock();
  // Nothing of the ended calls stays behind in the endpoint.
  if (terminal.endpoint.GetConnectionCount() != 0 || !terminal.endpoint.IsCallRegistryEmpty()) std::abort();

  drain(terminal.linkQueue);
  drain(terminal.dialogQueue);
  return 0;
}
